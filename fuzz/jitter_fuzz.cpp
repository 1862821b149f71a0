// Feeds a jitter node and the decoder node behind it with what a peer controls: coded frames with
// arbitrary sequence numbers, time stamps, formats, durations, FEC and retransmission fields and
// Opus payloads, mixed with pulls, ends of stream and time steps on a clock the input moves. Every
// pulled frame must fit the buffer it was pulled into.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/stat/pyxo_engine_stat.h"
#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"
#include "fuzz_input.h"
#include "nodes/auto_dec.h"
#include "nodes/jitter/jitter.h"

namespace {

// Each input first configures a fresh jitter node and decoder node, then is read as a list of
// operations that push a frame, pull one and decode it, move the clock or push an end of stream.
// Frames enter the jitter node, and what it gives back goes on to the decoder. Both nodes run on
// the simulated time kept in g_nowUs, which carries over between inputs and only moves forward.
constexpr int kOutBytes = 3840;
constexpr int kMaxOps = 400;

int64_t g_nowUs = 1000000;
// Wall and monotonic time read the same counter, and a sleep advances it instead of blocking, so
// waits cost no real time.
PX::PyxoTimeSource g_clock = [] {
  PX::PyxoTimeSource s;
  s.wallUs = [](void*) { return g_nowUs; };
  s.monotonicUs = [](void*) { return g_nowUs; };
  s.sleepMs = [](void*, uint32_t ms) { g_nowUs += static_cast<int64_t>(ms) * 1000; };
  return s;
}();

struct Format {
  int codec;
  int rate;
  int channels;
};
// The decoder rows' Opus formats, an AAC one without its plug-in, and formats no row has.
const Format kFormats[] = {{4129, 48000, 1}, {4129, 16000, 1}, {4129, 48000, 2}, {4129, 16000, 2},
                           {4108, 48000, 1}, {4129, 44100, 1}, {4097, 8000, 1},  {4129, 0, 0}};

class Delegate : public PX::IJitterNackDelegate {
 public:
  // The result stays within 0 to 299: a uid of 301 gives 1.
  int JitterUpdateVolume(uint64_t uid) override { return static_cast<int>(uid % 300); }
  int JitterBufferEmptyCallBack(uint32_t, uint32_t) override { return 0; }
  int UpdateLastDecodedPacketCallBack(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
};

// Builds one coded frame from the next input bytes; the caller must release it. Input that runs
// out midway still gives a complete frame, its remaining fields read as 0.
PX::CDatBuf* Frame(kyz_fuzz::Reader& in) {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  const Format& f = kFormats[in.U8() % (sizeof kFormats / sizeof kFormats[0])];
  const int len = in.U8();
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, len);
  for (int i = 0; i < len; ++i) blk->GetData()[i] = in.U8();
  b->SetBlk(blk, 0, len);
  blk->Release();
  PX::CParStrmType* type = nullptr;
  PX::CParStrmType::CreateAudio(&type, f.codec, f.rate, f.channels, 16, 200000, 0);
  b->SetStrmType(type);
  type->Release();
  b->SetFlags(in.U16());
  b->SetUID(in.U8() % 3, in.U8() % 3);
  const int frames = in.U8();
  b->SetFramenum(frames, in.U16());
  const uint32_t ts = in.U32();
  b->SetEncTS(ts);
  // Widened to 64 bits before multiplying, so a large ts does not wrap. With ts 1000 and a byte of
  // 14, this is 208000 + 2 * 200000 = 608000.
  b->SetTS0(static_cast<int64_t>(ts) * 208 + static_cast<int64_t>(in.U8() % 12) * 200000);
  b->SetTS2(in.U32());
  b->SetArqDelayParam(static_cast<int>(in.U16()) - 1000);
  b->SetUdtSeq(in.U16());
  b->SetRSFecParam(in.U8() % 24, in.U8() % 24);
  b->SetBitRate(in.U32());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, installing the clock before any node exists.
  static const bool quiet = (PyxoLogSetLevel(-1), PX::PyxoSetTimeSource(&g_clock), true);
  (void)quiet;
  kyz_fuzz::Reader in{data, size};
  PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
  Delegate delegate;
  PX::CJitter jitter;
  PX::CAutoDec dec;
  jitter.SetNackSink(&delegate);
  const uint8_t setup = in.U8();
  jitter.EnablePyxoArq(setup & 1);
  jitter.JSetJitterMinDelay(in.U16() % 3000);
  jitter.JSetJitterMaxDelayThreshold(in.U16(), in.U16(), in.U16());
  PX::stArqParam arq = PX::kDefaultArqParam;
  arq.ulArqJitterListATh = in.U32();
  jitter.SetPyxoArqParam(&arq);
  jitter.StartParser();
  dec.StartParser();
  PX::CDatBuf* out = nullptr;
  PX::CDatBuf::Create(&out);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, kOutBytes);
  for (int op = 0; op < kMaxOps && in.n > 0; ++op) {
    // Half of the kinds push frames and a quarter pull: a byte of 13 gives 5, a pull.
    const uint8_t kind = in.U8() % 8;
    if (kind < 4) {
      PX::CDatBuf* f = Frame(in);
      jitter.ProcessInput(0, f);
      f->Release();
    } else if (kind < 6) {
      // The same buffer serves every pull, so the full block is attached again each time.
      out->SetBlk(blk, 0, kOutBytes);
      if (jitter.ProcessOutput(0, out) == 0) {
        if (out->GetLen() < 0 || out->GetLen() > kOutBytes) __builtin_trap();
        dec.ProcessInput(0, out);
        PX::CDatBuf* mixed = nullptr;
        PX::CDatBuf::Create(&mixed);
        PX::CDatBlk* mb = nullptr;
        PX::CDatBlk::Create(&mb, kOutBytes);
        mixed->SetBlk(mb, 0, kOutBytes);
        mb->Release();
        dec.ProcessOutput(0, mixed);
        if (mixed->GetLen() > kOutBytes) __builtin_trap();
        mixed->Release();
      }
    } else if (kind == 6) {
      g_nowUs += static_cast<int64_t>(in.U16()) * 1000;
    } else {
      // The loop goes on after an end of stream, so later frames and pulls meet a node that has
      // already seen one.
      PX::CDatBuf* eos = nullptr;
      PX::CDatBuf::Create(&eos);
      eos->SetFlags(PX::DATBUF_FLAG_EOS);
      jitter.ProcessInput(0, eos);
      eos->Release();
    }
    // Every operation costs a millisecond, so time passes even without a clock step.
    g_nowUs += 1000;
  }
  blk->Release();
  out->Release();
  dec.StopParser();
  jitter.StopParser();
  return 0;
}
