// The room session's whole receive path per remote speaker, per 20 ms frame: each speaker's packet
// enters RoomLogic_OnRecvStream, passes the black list and the bridge (its QoS and rate records and
// the try-locked hand-off) into the real engine's receive chain (FEC decoder, packet decoder, jitter
// buffer with Opus inside), and one frame of the virtual device in manual mode mixes and renders
// every speaker. The packets are recorded once: espeak-ng speech, 16 kHz mono, libopus at
// 24 kbit/s, in the engine's packet format behind the 6-byte media header. The anchor is libopus
// alone decoding the same Opus frames, one decoder per speaker. Printed: the CPU per speaker per
// frame (us_per_speaker_frame) for 1, 4 and 16 speakers.
// What is timed: the CPU of every thread of the process (the packets' hand-off and receive thread,
// the render pull with decoding and the mix, the render device's own periods, the engine's
// speech-break detector and the session's tasks) for each frame. The capture side of the silent
// microphone is not the receive path: as on the device, each of the frame's two periods serves the
// microphone first and then the speaker, but in two steps (the speaker left out of the first, the
// microphone out of the second), and neither the capture steps' CPU on this thread nor the capture
// thread's counts.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <dirent.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/pyxo_log.h"
#include "packet/format/pyxo_fmt_enc.h"
#include "packet/packet_write.h"
#include "platform/audio/virtual_audio_device.h"
#include "session/holder/pyxo_engine_entries.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/session/dwk_session.h"
#include "signalling/framing/stream_packet.h"
#include "support/codec_speech.h"
#include "support/sched_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRate = 16000;
constexpr int kFrame = kRate / 50;
constexpr int kPackets = 1500;  // 30 s
constexpr uint64_t kFirstSpeaker = 1000;

Bytes Wrap(uint16_t seq, uint32_t ts, const uint8_t* frame, int len) {
  pyxo_fmt_param_t p = PX::MakePacketParam(FMT_TYPE_AUDIO, 0x3E, seq, ts);
  p.channels = 1;
  p.mode = 2;    // 16 kHz
  p.codec = 14;  // Opus
  p.duration = 1;
  Bytes out(static_cast<size_t>(len) + 64);
  pyxo_fmt_enc_t st;
  pyxo_fmt_enc_begin_v3(&p, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame, len);
  int n = 0;
  pyxo_fmt_enc_end_v3(&st, &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

struct Recording {
  std::vector<Bytes> opus;    // per packet
  std::vector<Bytes> bodies;  // per packet: media header, then the engine's packet
};

const Recording& TheRecording() {
  static Recording r = [] {
    Recording out;
    const kyz_test::Pcm speech = kyz_test::Speech(kRate, 1);
    int err = 0;
    OpusEncoder* e = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
    opus_encoder_ctl(e, OPUS_SET_BITRATE(24000));
    const size_t frames = speech.size() / kFrame;
    for (int k = 0; k < kPackets; ++k) {
      uint8_t coded[400];
      const int n =
          opus_encode(e, &speech[(static_cast<size_t>(k) % frames) * kFrame], kFrame, coded, sizeof coded);
      out.opus.emplace_back(coded, coded + (n > 0 ? n : 0));
      const Bytes packet =
          Wrap(static_cast<uint16_t>(k + 1), static_cast<uint32_t>((k + 1) * kFrame), coded, n > 0 ? n : 0);
      Bytes body(6);
      const uint32_t stamp = static_cast<uint32_t>(k * 20);
      std::memcpy(body.data(), &stamp, 4);
      body[4] = 1;
      body[5] = 1;
      body.insert(body.end(), packet.begin(), packet.end());
      out.bodies.push_back(std::move(body));
    }
    opus_encoder_destroy(e);
    return out;
  }();
  return r;
}

double CpuMicros(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// The CPU clock of the process's thread whose name starts with prefix (the kernel's per-thread
// clock id), or the process clock's id when there is none.
clockid_t ThreadClock(const char* prefix) {
  DIR* dir = opendir("/proc/self/task");
  clockid_t found = CLOCK_PROCESS_CPUTIME_ID;
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) continue;
    char name[64] = {0};
    const bool match = fgets(name, sizeof name, f) && strncmp(name, prefix, strlen(prefix)) == 0;
    fclose(f);
    if (match) found = static_cast<clockid_t>((~static_cast<clockid_t>(atoi(e->d_name)) << 3) | 6);
  }
  if (dir) closedir(dir);
  return found;
}

// The two devices of the default table.
void DefaultDevices(AudioObjectID* mic, AudioObjectID* speaker) {
  for (AudioObjectID id : vad::DeviceIds()) {
    vad::DeviceInfo info;
    if (!vad::GetDeviceInfo(id, &info)) continue;
    if (info.config.inputChannels > 0 && *mic == 0) *mic = id;
    if (info.config.outputChannels > 0 && *speaker == 0) *speaker = id;
  }
}

class BenchSession : public CDWKSession {
 public:
  explicit BenchSession(nskyz::av::PyxoSingletonHelper* holder) : m_holder(holder) {}

 protected:
  bool CreateMediaEngine(IMultiMediaEngine** out) override {
    return nskyz::av::CreateMultiMediaEngine(nskyz::av::xp::strutf16(), out, 7, 16, 0, 0, m_holder) != 0;
  }

 private:
  nskyz::av::PyxoSingletonHelper* m_holder;
};

// One session over the real engine, started with playback and receive on, for the whole process.
BenchSession* TheSession() {
  static BenchSession* session = [] {
    PyxoLogSetLevel(-1);
    kyz_test::InitSchedTestProcess();
    vad::SetClockMode(vad::ClockMode::kManual);
    auto* holder = new nskyz::av::PyxoSingletonHelper(nskyz::av::RealPyxoEngineEntries());
    holder->AsynInitPyxo();
    for (int i = 0; i < 10000 && holder->GetPyxoInitStatus() != nskyz::av::kPyxoInited; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto* s = new BenchSession(holder);
    s->Open();
    ICoreAudioLogic* logic = nullptr;
    if (s->GetCoreAudioLogic(&logic)) {
      logic->InitAudEngine();
      logic->EnableAudioPlay(true);
      logic->EnableAudioRecv(true);
      logic->StartEngine();
      logic->Release();
    }
    nskyz::av::CXPTaskShared worker(0);
    kyz_test::FlushTask(worker.GetTask());
    return s;
  }();
  return session;
}

void Ours_SessionReceive(benchmark::State& state) {
  const int speakers = static_cast<int>(state.range(0));
  const Recording& rec = TheRecording();
  BenchSession* session = TheSession();
  std::vector<tagStreamPacket*> packets(static_cast<size_t>(speakers));
  for (auto*& p : packets) p = new tagStreamPacket();
  AudioObjectID mic = 0;
  AudioObjectID speaker = 0;
  DefaultDevices(&mic, &speaker);
  const clockid_t capture = ThreadClock("PX::CAudioUnitC");
  // The devices run one 20 ms frame per step pair (480-frame periods at 48 kHz).
  int k = 0;
  double timed = 0;
  int64_t frames = 0;
  double start = CpuMicros();
  double captureStart = CpuMicros(capture);
  for (auto _ : state) {
    for (int s = 0; s < speakers; ++s) {
      tagStreamPacket* p = packets[static_cast<size_t>(s)];
      p->ddwTinyId = kFirstSpeaker + static_cast<uint64_t>(s);
      p->dwSeq = static_cast<uint32_t>(k + 1);
      const Bytes& body = rec.bodies[static_cast<size_t>(k)];
      p->bufBody.assign(body.data(), static_cast<int>(body.size()));
      int out = 0;
      session->RoomLogic_OnRecvStream(nullptr, p, &out);
    }
    double untimed = 0;
    for (int period = 0; period < 2; ++period) {
      const double untimedStart = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
      vad::StallDevice(speaker, 1);
      vad::Step(1);
      untimed += CpuMicros(CLOCK_THREAD_CPUTIME_ID) - untimedStart;
      vad::StallDevice(mic, 1);
      vad::Step(1);
    }
    const double end = CpuMicros();
    const double captureEnd = CpuMicros(capture);
    const double spent = end - start - (captureEnd - captureStart) - untimed;
    start = end;
    captureStart = captureEnd;
    state.SetIterationTime(spent / 1e6);
    timed += spent;
    ++frames;
    k = (k + 1) % kPackets;
  }
  state.counters["us_per_speaker_frame"] = timed / (static_cast<double>(frames) * speakers);
  for (auto* p : packets) p->Release();
  // The engine's own receive rate shows that the packets were taken, not dropped.
  nskyz::av::IMultiMediaEngine* engine = nullptr;
  if (session->GetCoreMediaEngine(&engine)) {
    nskyz::av::tagMEAudioStatDef stat;
    engine->GetAudioStat(&stat, true);
    state.counters["recv_kbps"] = stat.uRecvBitRate;
    engine->Release();
  }
}

void Anchor_SessionReceive(benchmark::State& state) {
  const int speakers = static_cast<int>(state.range(0));
  const Recording& rec = TheRecording();
  std::vector<OpusDecoder*> decoders;
  for (int s = 0; s < speakers; ++s) {
    int err = 0;
    decoders.push_back(opus_decoder_create(kRate, 1, &err));
  }
  std::vector<int16_t> pcm(kFrame);
  int k = 0;
  double timed = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const double start = CpuMicros();
    const Bytes& p = rec.opus[static_cast<size_t>(k)];
    for (OpusDecoder* d : decoders)
      benchmark::DoNotOptimize(
          opus_decode(d, p.data(), static_cast<opus_int32>(p.size()), pcm.data(), kFrame, 0));
    const double spent = CpuMicros() - start;
    state.SetIterationTime(spent / 1e6);
    timed += spent;
    ++frames;
    k = (k + 1) % kPackets;
  }
  state.counters["us_per_speaker_frame"] = timed / (static_cast<double>(frames) * speakers);
  for (OpusDecoder* d : decoders) opus_decoder_destroy(d);
}

BENCHMARK(Ours_SessionReceive)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Anchor_SessionReceive)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
