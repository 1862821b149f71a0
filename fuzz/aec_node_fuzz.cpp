// Drives the echo-canceller node as its vertex would, with buffers of any length, flags and attached
// types on both inputs, switches, output formats, options and device states taken from the input:
// the node must stay within every buffer and never make more output than its buffer holds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "aec/spl/spl_init.h"
#include "aecnode/aecm_aec.h"
#include "engine/device/audio_unit_generic.h"
#include "engineos/pyxo_log.h"
#include "fuzz_input.h"

namespace {

class Unit : public PX::AudioUnitGeneric {
 public:
  int GetScene() override { return scene; }
  const char* GetMode() override { return "fuzz"; }
  uint32_t GetIOsubtype() override { return 0; }
  const char* GetTips() override { return ""; }
  int getDevState(PX::DevStat_t*) override { return 0; }
  int SetPlaybackAudioDeviceID(uint32_t) override { return 0; }
  int SetRecordingAudioDeviceID(uint32_t) override { return 0; }
  int AcquireAudioDevice(bool) override { return 0; }
  bool IsHighQuanlityState() override { return highQuality; }
  bool IsIdleState() override { return idle; }
  int scene = 0;
  bool highQuality = true;
  bool idle = false;
};

// The factory is registered once per process and returns this address, so the object outlives each
// input and is reset by assignment.
Unit g_unit;
PX::AudioUnitGeneric* UnitFactory() { return &g_unit; }

// Eight entries to match the % 8 at the places of use. The final 0 feeds in an invalid rate.
const int kRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 0};

PX::CRefPtr<PX::CPCMStrmType> TypeFrom(kyz_fuzz::Reader& in) {
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, kRates[in.U8() % 8], in.U8() % 4, 16, 200000);
  PX::CRefPtr<PX::CPCMStrmType> held;
  // Attach takes over the reference from Create, so no Release follows.
  held.Attach(t);
  return held;
}

// Returns a buffer of length 0; the caller sets the length after filling it.
PX::CRefPtr<PX::CDatBuf> Buffer(int capacity) {
  PX::CDatBuf* b = nullptr;
  PX::CDatBuf::Create(&b);
  PX::CDatBlk* blk = nullptr;
  PX::CDatBlk::Create(&blk, capacity);
  b->SetBlk(blk, 0, 0);
  // The buffer holds the block from here on, so the creator's own reference is dropped.
  blk->Release();
  PX::CRefPtr<PX::CDatBuf> held;
  held.Attach(b);
  return held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs on the first input only, and before the first node is made.
  static const bool once = [] {
    PyxoLogSetLevel(PYXO_LOG_ERROR - 1);
    PyxoWebRtcSpl_Init();
    PX::AudioUnitGeneric::RegisterSharedInstance(&UnitFactory);
    return true;
  }();
  (void)once;
  kyz_fuzz::Reader in{data, size};
  // Restores the default device state, so a result depends on the current input alone and can be
  // reproduced.
  g_unit = Unit();
  PX::CAecmAec node;
  auto near = TypeFrom(in), far = TypeFrom(in), out = TypeFrom(in);
  node.SetInputType(0, near.get());
  node.SetInputType(1, far.get());
  node.SetOutputType(0, out.get());
  // Otherwise the steps begin on a node that is not started, until a later step starts it.
  if (in.U8() & 1) node.StartParser();
  std::vector<uint8_t> bytes(8192);
  // The cap of 64 steps bounds the time one input can take.
  for (int step = 0; step < 64 && in.n > 0; ++step) {
    switch (in.U8() % 8) {
      case 0:
      case 1: {
        // Pin 2 is beyond the two inputs given a type above.
        const int pin = in.U8() % 3;
        const int len = in.U16() % 8000;
        // One byte extra keeps the capacity above zero when len is 0.
        auto buf = Buffer(len + 1);
        uint8_t* p = nullptr;
        int room = 0;
        buf->GetBuf(&p, &room);
        // The copy is limited to what is left, but the length is still set to len: with 10 bytes
        // left and len 500, 10 are copied and the buffer claims 500.
        const size_t take = in.n < static_cast<size_t>(len) ? in.n : static_cast<size_t>(len);
        std::memcpy(p, in.p, take);
        in.p += take;
        in.n -= take;
        buf->SetLen(len);
        const uint8_t f = in.U8();
        // Flag and type are chosen independently, so a type change may be flagged without a new
        // type, or a type attached without the flag: f = 5 gives EOS and a type only.
        buf->SetFlags((f & 1 ? PX::DATBUF_FLAG_EOS : 0u) | (f & 2 ? PX::DATBUF_FLAG_TYPE_CHANGED : 0u));
        if (f & 4) buf->SetStrmType(TypeFrom(in).get());
        buf->SetTS2(in.U16() * 16);
        if (node.ProcessInput(pin, buf.get()) == 0 && pin == 0) {
          auto outBuf = Buffer(3840);
          node.ProcessOutput(0, outBuf.get());
          // Output may never exceed the buffer's own limit; the fixed 3840 bound is waived when
          // the input carried EOS. The trap ends the process so that the fuzzer keeps the input.
          if (outBuf->GetLen() > outBuf->GetMaxLen() || (outBuf->GetLen() > 3840 && !(f & 1)))
            __builtin_trap();
        }
        break;
      }
      case 2:
        node.SetExSetParam(static_cast<int>(in.U8() % 3) - 1);
        node.EnableANS(in.U8() & 1);
        break;
      case 3:
        node.SetOutputFormat(kRates[in.U8() % 8], in.U8() % 4);
        break;
      case 4:
        g_unit.highQuality = in.U8() & 1;
        g_unit.idle = in.U8() % 5 == 0;
        g_unit.scene = in.U8() % 9;
        break;
      case 5: {
        int32_t value[2] = {static_cast<int32_t>(in.U32()), 0};
        const char* name = in.U8() & 1 ? "OptAecLevel" : "OptAnsLevel";
        // Gives -1 to 7, clipped to 4 at the calls, so the claimed size stays within the 8 bytes
        // of value while negative and short sizes still get through.
        const int sizeArg = static_cast<int>(in.U8() % 9) - 1;
        if (in.U8() & 1) {
          node.SetAecOption(name, value, sizeArg > 4 ? 4 : sizeArg);
        } else {
          node.GetAecOption(name, value, sizeArg > 4 ? 4 : sizeArg);
        }
        break;
      }
      case 6: {
        auto t = TypeFrom(in);
        // Goes up to 3, past the pins set up at the start.
        const int pin = in.U8() % 4;
        if (in.U8() & 1) {
          node.SetInputType(pin, t.get());
        } else {
          node.SetOutputType(pin, t.get());
        }
        break;
      }
      default:
        // Toggling lets a node be stopped and restarted between buffers.
        if (node.IsStarted()) {
          node.StopParser();
        } else {
          node.StartParser();
        }
        break;
    }
  }
  // Called in either state, even if a step has already stopped the node.
  node.StopParser();
  return 0;
}
