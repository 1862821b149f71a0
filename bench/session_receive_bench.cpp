// The room session's receive path per remote speaker, per 20 ms frame: each speaker's packet
// enters RoomLogic_OnRecvStream, passes the black list and the bridge (its QoS and rate records and
// the try-locked hand-off) into the real engine's receive chain (FEC decoder, packet decoder, jitter
// buffer with Opus inside), and one frame of the virtual device in manual mode mixes every speaker.
// The packets are recorded once: espeak-ng speech, 16 kHz mono, libopus at 24 kbit/s, in the
// engine's packet format behind the 6-byte media header. The anchor is libopus alone decoding the
// same Opus frames, one decoder per speaker.
// Printed: the CPU per speaker per frame from RoomLogic_OnRecvStream to the mix
// (us_per_speaker_frame), and beside it the same with everything after the mix as well
// (us_per_speaker_frame_wide), for 1, 4 and 16 speakers.
// What is timed, per frame: the CPU of the threads on the way from the packet to the mix - this
// thread's hand-off of the packets (session, bridge, engine), the engine's packet receive thread,
// and on this thread the mixer's cycle with each channel's jitter buffer,
// decoding and conversion, from its first channel pull to the end of the mix (where the post-mix
// chain's voice-activity meter starts; the two ends are found by wrapping two calls at link time,
// see session_receive_bench.cmake). As on the device, each of the frame's two periods serves the
// microphone first and then the speaker, but in two steps (the speaker left out of the first, the
// microphone out of the second), so that this thread's share of each can be told apart.
// The wide figure is the CPU of every thread of the process but the capture side (its device
// thread and this thread's capture steps): on top of the above, what follows the mix on the
// device's request (the render node, the tee, the post-mix chain, the device's own copies), the
// speech-break detector that each served request wakes, the other engine threads and the task
// threads. The task threads (the session's, the engine control's, the shared worker) take no work
// per packet on this path: in a run the only calls queued to them are the engine's speaking-state
// checks, about one in twenty frames; their CPU is their idle loops' (an IO task passes its select
// loop every millisecond), the same share of a core with packets as without, so it grows with the
// run's wall-clock time, not with the speakers. It is printed beside as thread_<process name>.
#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dsp/vad/level_vad.h"
#include "engineos/pyxo_log.h"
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

// The mixer's cycle on the thread that steps the device: its first channel pull starts it and the
// post-mix voice-activity meter ends it. Only a cycle of a speaker step of this benchmark counts.
struct MixCycleProbe {
  std::atomic<bool> armed{false};
  pthread_t thread{};
  double start = -1;
  double end = -1;

  bool Mine() const { return armed.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), thread); }
  void OnChannelPull() {
    if (Mine() && start < 0) start = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
  }
  void OnMixEnd() {
    if (Mine() && start >= 0 && end < 0) end = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
  }
  void Arm() {
    start = end = -1;
    thread = pthread_self();
    armed.store(true, std::memory_order_relaxed);
  }
  // The cycle's CPU since Arm; false when no whole cycle ran.
  bool Disarm(double* cycle) {
    armed.store(false, std::memory_order_relaxed);
    if (start < 0 || end < 0) return false;
    *cycle = end - start;
    return true;
  }
};

MixCycleProbe g_mixProbe;

// The CPU clock (the kernel's per-thread clock id) of the process's one thread whose name starts
// with prefix; false when there is none or more than one.
bool FindThreadClock(const char* prefix, clockid_t* clock) {
  DIR* dir = opendir("/proc/self/task");
  int found = 0;
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) continue;
    char name[64] = {0};
    const bool match = fgets(name, sizeof name, f) && strncmp(name, prefix, strlen(prefix)) == 0;
    fclose(f);
    if (!match) continue;
    *clock = static_cast<clockid_t>((~static_cast<clockid_t>(atoi(e->d_name)) << 3) | 6);
    ++found;
  }
  if (dir) closedir(dir);
  return found == 1;
}

// Every thread's name and CPU so far, by thread id.
struct ThreadCpu {
  std::string name;
  double cpu;
};

std::map<int, ThreadCpu> ThreadCpus() {
  std::map<int, ThreadCpu> out;
  DIR* dir = opendir("/proc/self/task");
  while (dirent* e = dir ? readdir(dir) : nullptr) {
    if (e->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) continue;
    char name[64] = {0};
    const bool named = fgets(name, sizeof name, f) != nullptr;
    fclose(f);
    if (!named) continue;
    name[strcspn(name, "\n")] = 0;
    const int tid = atoi(e->d_name);
    const clockid_t clock = static_cast<clockid_t>((~static_cast<clockid_t>(tid) << 3) | 6);
    out[tid] = ThreadCpu{name, CpuMicros(clock)};
  }
  if (dir) closedir(dir);
  return out;
}

// Threads whose work is not the receive path to the mix: the capture side (its device thread and
// the send path's sink), the render node's own thread (idle while the device pulls), the
// speech-break detector (woken by each served device request, it reads the jitter nodes' records
// for the quality reports), the data observer's tick, and the task threads, which keep the
// process's own name.
bool BesideTheReceivePath(const std::string& name, const std::string& process) {
  if (name == process) return true;
  for (const char* prefix :
       {"PX::CAudioUnitC", "PX::CNetSink", "PX::CAudioUnitR", "SpeechBreakDete", "PX::CPYXODataOb"}) {
    if (name.compare(0, strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

// The capture thread's clock; the engine starts the thread on its own, so it may come a little later.
bool CaptureThreadClock(clockid_t* clock) {
  for (int i = 0; i < 5000; ++i) {
    if (FindThreadClock("PX::CAudioUnitC", clock)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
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
  clockid_t capture = CLOCK_THREAD_CPUTIME_ID;
  if (!CaptureThreadClock(&capture)) {
    state.SkipWithError("no capture thread to leave out of the timing");
    for (auto* p : packets) p->Release();
    return;
  }
  // One 20 ms frame is two device periods (480 frames at 48 kHz).
  // The process and capture clocks are read once around the whole run (each read walks every
  // thread); only the capture and speaker steps' CPU on this thread is read frame by frame. The
  // run's time is given to its last iteration, so the mean per iteration is the run's.
  int k = 0;
  double captureSteps = 0;
  double speakerSteps = 0;
  double mixCycles = 0;
  int64_t cycles = 0;
  int64_t frames = 0;
  const int64_t iterations = state.max_iterations;
  const int self = static_cast<int>(gettid());
  const std::map<int, ThreadCpu> threadsStart = ThreadCpus();
  // This thread keeps the process's name; so do the task threads.
  const auto selfRecord = threadsStart.find(self);
  const std::string process = selfRecord != threadsStart.end() ? selfRecord->second.name : std::string();
  const double start = CpuMicros();
  const double captureStart = CpuMicros(capture);
  const double selfStart = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
  std::map<int, ThreadCpu> threadsEnd;
  double timed = 0;
  double wide = 0;
  double onThisThread = 0;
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
    for (int period = 0; period < 2; ++period) {
      const double captureStepStart = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
      vad::StallDevice(speaker, 1);
      vad::Step(1);
      const double speakerStepStart = CpuMicros(CLOCK_THREAD_CPUTIME_ID);
      captureSteps += speakerStepStart - captureStepStart;
      vad::StallDevice(mic, 1);
      g_mixProbe.Arm();
      vad::Step(1);
      double cycle = 0;
      if (g_mixProbe.Disarm(&cycle)) {
        mixCycles += cycle;
        ++cycles;
      }
      speakerSteps += CpuMicros(CLOCK_THREAD_CPUTIME_ID) - speakerStepStart;
    }
    ++frames;
    k = (k + 1) % kPackets;
    if (frames < iterations) {
      state.SetIterationTime(0);
      continue;
    }
    onThisThread = CpuMicros(CLOCK_THREAD_CPUTIME_ID) - selfStart - captureSteps - speakerSteps + mixCycles;
    wide = CpuMicros() - start - (CpuMicros(capture) - captureStart) - captureSteps;
    threadsEnd = ThreadCpus();
    timed = onThisThread;
    for (const auto& t : threadsEnd) {
      if (t.first == self || BesideTheReceivePath(t.second.name, process)) continue;
      const auto before = threadsStart.find(t.first);
      timed += t.second.cpu - (before != threadsStart.end() ? before->second.cpu : 0);
    }
    state.SetIterationTime(timed / 1e6);
  }
  if (cycles == 0) {
    state.SkipWithError("the mixer's cycle was not seen: its two ends are no longer wrapped calls");
    for (auto* p : packets) p->Release();
    return;
  }
  const double perFrame = 1.0 / static_cast<double>(frames);
  // Where the CPU went, per frame: each thread by name, the mixer's cycle, the speaker steps outside
  // it, and how many frames had a mixer cycle.
  std::map<std::string, double> byName;
  for (const auto& t : threadsEnd) {
    const auto before = threadsStart.find(t.first);
    byName[t.first == self ? "this" : t.second.name] +=
        t.second.cpu - (before != threadsStart.end() ? before->second.cpu : 0);
  }
  for (const auto& t : byName) {
    std::string name = "thread_" + t.first;
    for (char& c : name) c = c == ' ' || c == ':' ? '_' : c;
    if (t.second > 0) state.counters[name] = t.second * perFrame;
  }
  state.counters["this_thread_to_the_mix"] = onThisThread * perFrame;
  state.counters["mix_cycle"] = mixCycles * perFrame;
  state.counters["after_mix_on_device_thread"] = (speakerSteps - mixCycles) * perFrame;
  state.counters["mix_cycle_frames"] = static_cast<double>(cycles) * perFrame;
  state.counters["us_per_speaker_frame_wide"] = wide * perFrame / speakers;
  state.counters["us_per_speaker_frame"] = timed * perFrame / speakers;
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
  // Timed as ours: the run as a whole, its time given to the last iteration.
  int k = 0;
  int64_t frames = 0;
  const int64_t iterations = state.max_iterations;
  const double start = CpuMicros();
  double timed = 0;
  for (auto _ : state) {
    const Bytes& p = rec.opus[static_cast<size_t>(k)];
    for (OpusDecoder* d : decoders)
      benchmark::DoNotOptimize(
          opus_decode(d, p.data(), static_cast<opus_int32>(p.size()), pcm.data(), kFrame, 0));
    ++frames;
    k = (k + 1) % kPackets;
    if (frames < iterations) {
      state.SetIterationTime(0);
      continue;
    }
    timed = CpuMicros() - start;
    state.SetIterationTime(timed / 1e6);
  }
  state.counters["us_per_speaker_frame"] = timed / (static_cast<double>(frames) * speakers);
  // Decoding is all the anchor does: its wide figure is the same.
  state.counters["us_per_speaker_frame_wide"] = state.counters["us_per_speaker_frame"];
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

// The link-time wraps of the mixer cycle's two ends (see session_receive_bench.cmake).
namespace PX {
class CMixChannel;
}
extern "C" {
int __real__ZN2PX11CMixChannel13PullNextFrameEPbll(PX::CMixChannel* self, bool* changed, int64_t ts0,
                                                   int64_t ts1);
int __wrap__ZN2PX11CMixChannel13PullNextFrameEPbll(PX::CMixChannel* self, bool* changed, int64_t ts0,
                                                   int64_t ts1) {
  g_mixProbe.OnChannelPull();
  return __real__ZN2PX11CMixChannel13PullNextFrameEPbll(self, changed, ts0, ts1);
}
int __real_KYZ_VADRun_API(KYZ_VAD_memory* vad, const int16_t* x, int n);
int __wrap_KYZ_VADRun_API(KYZ_VAD_memory* vad, const int16_t* x, int n) {
  g_mixProbe.OnMixEnd();
  return __real_KYZ_VADRun_API(vad, x, n);
}
}

BENCHMARK_MAIN();
