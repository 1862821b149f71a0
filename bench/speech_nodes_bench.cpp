// The speech nodes per 20 ms frame.
// - The mixer node pulled through a receive graph with 1, 6 and 20 channels of 48 kHz stereo (track
//   weights 0.7 and the limiter on; no observer, 3D voice, gain control or comfort noise), beside a
//   plain weighted sum with clamping over the same inputs. Target: 50 us for 6 channels, 150 us for
//   20.
// - The capture pre-processing node with gain control and voice activity on (48 and 16 kHz mono),
//   beside SpeexDSP's preprocessor with its gain control and voice activity detector.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/parser/parser_base.h"
#include "engine/parser/rnd_base.h"
#include "engine/parser/topo.h"
#include "foundation/result/av_result_codes.h"
#include "nodes/mix.h"
#include "nodes/prep.h"
#include "preprocess_anchors.h"

namespace {

// Two node benchmarks are set beside simple equivalents fed from the same generator and seeds. For
// the mixer, a sink asks for a frame and the request travels back through the graph to the
// sources, each of which copies out its next 20 ms. The pre-processing node has no graph: every
// turn pushes one frame in and then takes one out. Signals are two seconds long and start over
// when no whole frame is left.
constexpr int kRate = 48000;
// Counts both channels: 96000 / 50 = 1920 values, or 3840 bytes, per frame.
constexpr int kStereoSamples = kRate * 2 / 50;
constexpr float kWeight = 0.7f;

// Speech-like bursts of a few harmonics over noise.
std::vector<int16_t> Signal(int rate, int channels, int seconds, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 60.0);
  std::vector<int16_t> x(static_cast<size_t>(seconds * rate * channels));
  for (size_t i = 0; i < x.size(); ++i) {
    // The integer division gives the samples of one stereo pair the same time: i = 6 and i = 7 are
    // both position 3. Only the noise differs between the channels.
    const double t = static_cast<double>(i / static_cast<size_t>(channels)) / rate;
    // Sound is on for the first 0.2 s of each 0.3 s. The seed shifts the pattern by 0.07 s, so the
    // sources do not all pause together: seed 1 falls silent at t = 0.13 s, seed 2 at 0.06 s.
    const double on = std::fmod(t + seed * 0.07, 0.3) < 0.2 ? 1.0 : 0.0;
    const double v = on * (1800.0 * std::sin(2 * M_PI * 150 * t) + 700.0 * std::sin(2 * M_PI * 450 * t) +
                           400.0 * std::sin(2 * M_PI * 1330 * t)) +
                     noise(rng);
    x[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
  }
  return x;
}

// A receive channel's decoder: each pull copies its next 20 ms frame of a long signal.
class FrameSource : public PX::CParserBase {
 public:
  explicit FrameSource(unsigned seed) : CParserBase("src"), m_vSignal(Signal(kRate, 2, 2, seed)) {
    PX::CPCMStrmType* t = nullptr;
    PX::CPCMStrmType::Create(&t, kRate, 2, 16, PX::CPCMStrmType::kDefaultDuration);
    m_pType.Attach(t);
    // The seed doubles as the stream's UID. OursMix gives its track weights the same numbers, i +
    // 1, so the two must change together.
    m_nUid = seed;
  }
  int HandleProperty(PX::CPropertyParam*) override { return 0; }
  int GetParserFlags() override { return PX::PARSER_FLAG_SOURCE; }
  int GetInputCount(int* n) override {
    *n = 0;
    return 0;
  }
  int GetOutputCount(int* n) override {
    *n = 1;
    return 0;
  }
  int GetInputType(int, int, PX::CParStrmType**) override { return PX::kFWErrInvalidArgument; }
  int SetInputType(int, PX::CParStrmType*) override { return PX::kFWErrInvalidArgument; }
  int GetOutputType(int, int index, PX::CParStrmType** out) override {
    // One type is offered; a higher index ends the enumeration.
    return index == 0 ? m_pType->Clone(out) : PX::kParNoMoreEntries;
  }
  int SetOutputType(int, PX::CParStrmType*) override { return 0; }
  int GetOutputStreamMode(int, int index, int* mode) override {
    if (index != 0) return PX::kParNoMoreEntries;
    *mode = PX::STREAM_MODE_PULL;
    return 0;
  }
  int SetOutputStreamMode(int, int mode) override {
    return mode == PX::STREAM_MODE_PULL || mode == 0 ? 0 : -1;
  }
  int ProcessInput(int, PX::CDatBuf*) override { return PX::kFWErrInvalidArgument; }
  int ProcessOutput(int, PX::CDatBuf* buf) override {
    uint8_t* data = nullptr;
    int room = 0;
    buf->GetBuf(&data, &room);
    // The room is in bytes, so a frame needs 2 * 1920 = 3840. A smaller buffer is refused before
    // the copy could run past its end.
    if (room < 2 * kStereoSamples) return -1;
    memcpy(data, m_vSignal.data() + m_nPos, 2 * kStereoSamples);
    // The position counts samples, not bytes. It advances only if another whole frame follows: of
    // 192000 samples, 188160 moves on to 190080, the last frame, and from there 193920 is too
    // large, so it returns to 0.
    m_nPos = m_nPos + 2 * kStereoSamples <= m_vSignal.size() ? m_nPos + kStereoSamples : 0;
    buf->SetLen(2 * kStereoSamples);
    buf->SetFlags(PX::DATBUF_FLAG_UID_VALID);
    buf->SetUID(0, m_nUid);
    return 0;
  }
  int GetInputBufReq(int, PX::ParBufReq_t*) override { return PX::kFWErrInvalidArgument; }
  // The size of 7680 is twice the 3840 bytes that ProcessOutput insists on.
  int GetOutputBufReq(int, PX::ParBufReq_t* req) override {
    *req = PX::ParBufReq_t{2, 4 * kStereoSamples, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }

 private:
  std::vector<int16_t> m_vSignal;
  PX::CRefPtr<PX::CPCMStrmType> m_pType;
  size_t m_nPos = 0;
  uint32_t m_nUid;
};

// The render side: pulls the mixer through its vertex; takes 48 kHz stereo.
class PullingSink : public PX::CRndBase {
 public:
  PullingSink() : CRndBase("rnd") {}
  // Fetches an input buffer, has it filled through input 0 and drops it without reading the audio.
  // The buffer is released whether or not the pull succeeded, and the pull's result is returned;
  // without a buffer the result is -1.
  int Pull() {
    PX::CDatBuf* buf = nullptr;
    if (GetInputBuffer(0, &buf) != 0 || !buf) return -1;
    const int r = PullInput(0, buf, false);
    buf->Release();
    return r;
  }
  int HandleProperty(PX::CPropertyParam*) override { return 0; }
  int GetInputType(int, int index, PX::CParStrmType** out) override {
    if (index != 0) return PX::kParNoMoreEntries;
    // A new type is made for each call and its reference goes to the caller, so nothing is
    // released here.
    PX::CPCMStrmType* t = nullptr;
    PX::CPCMStrmType::Create(&t, kRate, 2, 16, PX::CPCMStrmType::kDefaultDuration);
    *out = t;
    return 0;
  }
  int SetInputType(int, PX::CParStrmType*) override { return 0; }
  int GetInputStreamMode(int, int index, int* mode) override {
    if (index != 0) return PX::kParNoMoreEntries;
    *mode = PX::STREAM_MODE_PULL;
    return 0;
  }
  int SetInputStreamMode(int, int mode) override {
    return mode == PX::STREAM_MODE_PULL || mode == 0 ? 0 : -1;
  }
  // Data reaches this sink only through Pull, so a pushed buffer is not taken.
  int ProcessInput(int, PX::CDatBuf*) override { return PX::kParInputHold; }
  // The size comes from the mixer's own output constant, which keeps the two in step if that
  // constant changes.
  int GetInputBufReq(int, PX::ParBufReq_t* req) override {
    *req = PX::ParBufReq_t{1, PX::CMix::kOutputBufBytes, 0};
    return 0;
  }
  int StartParser() override { return 0; }
  int StopParser() override { return 0; }
};

void OursMix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  PX::CMix mix;
  // The stream count is set before the links below use mixer inputs 0 to n - 1.
  mix.SetStrmCnt(n);
  mix.EnableMixMute(false);
  std::vector<std::unique_ptr<FrameSource>> sources;
  PullingSink sink;
  // Declared after the mixer, the sources and the sink. Locals are destroyed in reverse order, so
  // the topology goes first, while the parsers it was given still exist.
  PX::CTopo topo;
  topo.Init();
  PX::CTopoNode* m = topo.AddParser(&mix);
  topo.Link(m, 0, topo.AddParser(&sink), 0, nullptr, 0);
  for (int i = 0; i < n; ++i) {
    // The topology receives the raw pointer. Growing the vector moves the unique_ptr but not the
    // source it owns, so that address stays valid.
    sources.push_back(std::make_unique<FrameSource>(static_cast<unsigned>(i + 1)));
    topo.Link(topo.AddParser(sources.back().get()), 0, m, i, nullptr, 0);
  }
  // One untimed pull checks the whole path before the weights are set and the measuring begins.
  if (topo.Start() != 0 || sink.Pull() != 0) {
    state.SkipWithError("the graph did not start");
    return;
  }
  for (int i = 0; i < n; ++i) {
    PX::TrackWeightOption_t w{static_cast<uint32_t>(i + 1), 0, kWeight, 0.0f, 0.0f};
    mix.SetDSPOption("TrackWeightOption", &w, sizeof w);
  }
  for (auto _ : state) {
    // SkipWithError does not leave the loop by itself, hence the break; the graph is still stopped
    // and torn down below.
    if (sink.Pull() != 0) {
      state.SkipWithError("a pull failed");
      break;
    }
  }
  topo.Stop();
  topo.Uninit();
}

void AnchorMix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::vector<int16_t>> inputs;
  // Seeds 1 to n match those of the sources in OursMix, so both sides mix the same samples.
  for (int i = 0; i < n; ++i) inputs.push_back(Signal(kRate, 2, 2, static_cast<unsigned>(i + 1)));
  std::vector<int16_t> out(kStereoSamples);
  size_t pos = 0;
  for (auto _ : state) {
    for (int s = 0; s < kStereoSamples; ++s) {
      float sum = 0.0f;
      for (int i = 0; i < n; ++i)
        sum += kWeight * inputs[static_cast<size_t>(i)][pos + static_cast<size_t>(s)];
      // Many channels can exceed the 16-bit range: 20 inputs at 3000 give 20 * 0.7 * 3000 = 42000,
      // which is held to 32767 before the cast.
      out[static_cast<size_t>(s)] = static_cast<int16_t>(std::max(-32767.0f, std::min(32767.0f, sum)));
    }
    benchmark::DoNotOptimize(out.data());
    // All inputs have the same length, so the first one decides for all when to start over.
    pos = pos + 2 * kStereoSamples <= inputs[0].size() ? pos + kStereoSamples : 0;
  }
}

void OursPrep(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  // 20 ms of mono: 320 samples at 16000 Hz, 960 at 48000 Hz.
  const int samples = rate / 50;
  const std::vector<int16_t> x = Signal(rate, 1, 2, 3);
  PX::CPrep prep;
  PX::CPCMStrmType* t = nullptr;
  PX::CPCMStrmType::Create(&t, rate, 1, 16, PX::CPCMStrmType::kDefaultDuration);
  prep.SetInputType(0, t);
  // Gives up the reference obtained from Create once the node has been told its input type.
  t->Release();
  prep.StartParser();
  prep.EnableOutput(true);
  prep.EnableAGC(true);
  prep.EnableVAD(true);
  PX::CDatBuf *in = nullptr, *out = nullptr;
  PX::CDatBuf::Create(&in);
  PX::CDatBuf::Create(&out);
  PX::CDatBlk *inBlk = nullptr, *outBlk = nullptr;
  PX::CDatBlk::Create(&inBlk, 2 * samples);
  PX::CDatBlk::Create(&outBlk, 2 * samples);
  size_t pos = 0;
  for (auto _ : state) {
    memcpy(inBlk->GetData(), x.data() + pos, static_cast<size_t>(2 * samples));
    // Both buffers get their block and full length again on every turn, so a turn does not depend
    // on the length the previous one left behind. This and the copy above are measured too.
    in->SetBlk(inBlk, 0, 2 * samples);
    prep.ProcessInput(0, in);
    out->SetBlk(outBlk, 0, 2 * samples);
    benchmark::DoNotOptimize(prep.ProcessOutput(0, out));
    pos = pos + 2 * static_cast<size_t>(samples) <= x.size() ? pos + static_cast<size_t>(samples) : 0;
  }
  prep.StopParser();
  in->Release();
  out->Release();
  inBlk->Release();
  outBlk->Release();
}

void AnchorPrep(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  // The same rate, length and seed 3 as in OursPrep, so both preprocessors hear identical samples.
  preprocess_bench::SpeexFrames(state, Signal(rate, 1, 2, 3), rate, false, true, true);
}

}  // namespace

// The argument is the channel count here and the sample rate for the pre-processing pair. Each
// pair needs equal argument lists for its rows to be comparable.
BENCHMARK(OursMix)->Name("Ours_MixFrame20ms_48kStereo")->Arg(1)->Arg(6)->Arg(20);
BENCHMARK(AnchorMix)->Name("Anchor_MixFrame20ms_48kStereo")->Arg(1)->Arg(6)->Arg(20);
BENCHMARK(OursPrep)->Name("Ours_PrepFrame20ms_AgcVad_vs_speexdsp")->Arg(16000)->Arg(48000);
BENCHMARK(AnchorPrep)->Name("Anchor_PrepFrame20ms_AgcVad_vs_speexdsp")->Arg(16000)->Arg(48000);
BENCHMARK_MAIN();
