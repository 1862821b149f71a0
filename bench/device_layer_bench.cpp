// One 10 ms period of the device layer on the virtual device, 48 kHz with a stereo microphone and
// speaker: the input callback through the shared unit (the platform's floats to 16-bit) into the
// capture node's rings, and the output callback through the render node (a frame pulled through its
// graph every other period) and the unit (16-bit to floats). Only the two callbacks are timed, not
// the virtual device's own work around them (its microphone, channel mapping and speaker). The
// anchor converts the device's samples of the period plainly: 960 floats to int16 and 960 int16 to
// floats. The callbacks must allocate nothing: the allocations made during the timed loop are counted.
#include <benchmark/benchmark.h>

#include <time.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/parser/parser_base.h"
#include "engine/parser/topo.h"
#include "engine/stream/pcm_strm_type.h"
#include "nodes/device/audio_unit_capture.h"
#include "nodes/device/audio_unit_generic_impl.h"
#include "nodes/device/audio_unit_render.h"
#include "platform/audio/virtual_audio_device.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
int64_t g_callbackNs = 0;

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The unit's callbacks, timed.
OSStatus TimedInput(void* ctx, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, uint32_t bus,
                    uint32_t frames, AudioBufferList* data) {
  const int64_t t0 = NowNs();
  const OSStatus r = AudioUnitGenericImpl::RecordingHandler(ctx, flags, ts, bus, frames, data);
  g_callbackNs += NowNs() - t0;
  return r;
}

OSStatus TimedOutput(void* ctx, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, uint32_t bus,
                     uint32_t frames, AudioBufferList* data) {
  const int64_t t0 = NowNs();
  const OSStatus r = AudioUnitGenericImpl::PlayoutHandler(ctx, flags, ts, bus, frames, data);
  g_callbackNs += NowNs() - t0;
  return r;
}

constexpr uint32_t kPeriodFrames = 480;
constexpr int kFrameBytes = 1920;  // 20 ms of 48 kHz mono, the unit's format

// Hands out the same 20 ms frame on every pull.
class ToneSource : public PX::CParserBase {
 public:
  ToneSource() : CParserBase("tone"), m_pType(Type()) {
    for (int i = 0; i < kFrameBytes / 2; ++i) m_aFrame[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
  }
  static PX::CRefPtr<PX::CPCMStrmType> Type() {
    PX::CPCMStrmType* t = nullptr;
    PX::CPCMStrmType::Create(&t, 48000, 1, 16, 200000);
    PX::CRefPtr<PX::CPCMStrmType> ref;
    ref.Attach(t);
    return ref;
  }
  int GetParserFlags() override { return PX::PARSER_FLAG_SOURCE; }
  int GetInputCount(int* count) override { return *count = 0, 0; }
  int GetOutputCount(int* count) override { return *count = 1, 0; }
  int GetInputType(int, int, PX::CParStrmType**) override { return -1; }
  int SetInputType(int, PX::CParStrmType*) override { return -1; }
  int GetOutputType(int pin, int index, PX::CParStrmType** out) override {
    if (pin != 0 || index != 0) return PX::kParNoMoreEntries;
    m_pType->AddRef();
    *out = m_pType.get();
    return 0;
  }
  int SetOutputType(int, PX::CParStrmType*) override { return 0; }
  int GetOutputStreamMode(int pin, int index, int* mode) override {
    if (pin != 0 || index != 0) return PX::kParNoMoreEntries;
    *mode = PX::STREAM_MODE_PULL;
    return 0;
  }
  int SetOutputStreamMode(int, int mode) override { return mode == PX::STREAM_MODE_PULL ? 0 : -1; }
  int ProcessInput(int, PX::CDatBuf*) override { return -1; }
  int ProcessOutput(int, PX::CDatBuf* buf) override {
    uint8_t* dst = nullptr;
    int room = 0;
    buf->GetBuf(&dst, &room);
    memcpy(dst, m_aFrame, kFrameBytes);
    buf->SetLen(kFrameBytes);
    return PX::kParOutputLast;
  }
  int GetInputBufReq(int, PX::ParBufReq_t*) override { return -1; }
  int GetOutputBufReq(int, PX::ParBufReq_t* req) override {
    *req = PX::ParBufReq_t{2, kFrameBytes, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  int16_t m_aFrame[kFrameBytes / 2];
};

void Ours_DevicePeriod(benchmark::State& state) {
  vad::Reset();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetPeriod(kPeriodFrames, 48000);
  const std::vector<AudioObjectID> ids = vad::DeviceIds();
  vad::RemoveAllDevices();
  vad::DeviceConfig mic;
  mic.name = "Stereo Microphone";
  mic.inputChannels = 2;
  vad::DeviceConfig speaker;
  speaker.name = "Stereo Speaker";
  speaker.outputChannels = 2;
  const AudioObjectID micId = vad::AddDevice(mic);
  vad::AddDevice(speaker);
  vad::SetInputSine(micId, 440, 8000);
  (void)ids;

  AudioUnitGenericImpl* unit = GetSharedAudioUnitGenericInstance();
  unit->ClearAllState();
  PX::CAudioUnitCapture cap;
  cap.BeforeStartParser();
  cap.InitCapture();
  const AURenderCallbackStruct input = {&TimedInput, unit};
  const AURenderCallbackStruct output = {&TimedOutput, unit};
  AudioUnitSetProperty(unit->RecordingUnit(), kAudioUnitPropertySetInputCallback, kAudioUnitScopeGlobal,
                       kAudioUnitBusInput, &input, sizeof input);
  AudioUnitSetProperty(unit->PlaybackUnit(), kAudioUnitPropertySetRenderCallback, kAudioUnitScopeInput,
                       kAudioUnitBusOutput, &output, sizeof output);
  cap.StartCapture();
  ToneSource tone;
  PX::CAudioUnitRender rnd;
  {
    PX::CTopo topo;
    topo.Init();
    topo.Link(topo.AddParser(&tone), topo.AddParser(&rnd), nullptr, 0);
    topo.Start();
    while (rnd.GetState() != PX::AUDRND_STATE_STARTED) {
    }
    std::vector<uint8_t> frame(kFrameBytes);
    uint32_t flags = 0;
    int delay = 0;
    uint64_t t = 0;
    vad::Step(4);  // past the silent first request and the first frame's backlog rule
    while (cap.FillBuffer(frame.data(), kFrameBytes, &flags, &delay, t) == kFrameBytes) {
    }
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
      g_callbackNs = 0;
      vad::Step(1);
      state.SetIterationTime(static_cast<double>(g_callbackNs) * 1e-9);
      // What the capture thread takes meanwhile, so the record ring never overflows.
      cap.FillBuffer(frame.data(), kFrameBytes, &flags, &delay, t);
      benchmark::ClobberMemory();
    }
    g_counting = false;
    state.counters["allocs_per_period"] = benchmark::Counter(static_cast<double>(g_allocations.load()) /
                                                             static_cast<double>(state.iterations()));
    topo.Stop();
    topo.Uninit();
  }
  cap.StopCapture();
  cap.UninitCapture();
  unit->ClearAllState();
  vad::Reset();
}
BENCHMARK(Ours_DevicePeriod)->UseManualTime();

// The same samples converted plainly, both ways: 480 stereo frames captured as floats to int16,
// and 480 stereo frames played from int16 to floats.
void Anchor_DevicePeriod(benchmark::State& state) {
  std::vector<int16_t> pcm(kPeriodFrames * 2);
  std::vector<float> flt(kPeriodFrames * 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
  std::vector<int16_t> out(pcm.size());
  for (auto _ : state) {
    const int64_t t0 = NowNs();
    for (size_t i = 0; i < pcm.size(); ++i) flt[i] = pcm[i] / 32768.0f;
    benchmark::ClobberMemory();
    for (size_t i = 0; i < pcm.size(); ++i) {
      const float s = flt[i] * 32768.0f;
      out[i] = static_cast<int16_t>(s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : std::lrintf(s));
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(static_cast<double>(NowNs() - t0) * 1e-9);
  }
}
BENCHMARK(Anchor_DevicePeriod)->UseManualTime();

}  // namespace

// Counts what the timed loop allocates (every thread; only the benchmark's runs then).
void* operator new(size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

BENCHMARK_MAIN();
