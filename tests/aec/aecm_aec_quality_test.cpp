// The echo-canceller node on a call made at test time (support/echo_scene.h with the echo 60 ms
// late in every segment), fed from WAV files through the harness of support/aec_node_harness.h at
// 48 kHz mono. Measures and thresholds, in the fake high-quality state with echo cancellation and
// noise suppression on:
//   echo return loss enhancement (microphone energy over output energy) over each far-only
//     segment, after 3 s to settle: at least 20 dB;
//   segmental SNR of the output against the clean near talker (20 ms frames where the talker is
//     active, each clamped to [-10, 35] dB, at the lag where they match best) while the talker is
//     alone: at least 10 dB; in double talk: above the microphone's own.
// Outside the high-quality state (noise suppression off) the output is the near end itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "aec/spl/spl_init.h"
#include "aec/support/aec_node_harness.h"
#include "aec/support/echo_scene.h"
#include "engine/stat/pyxo_engine_stat.h"

using namespace aec_test;

namespace {

constexpr int kRate = 48000;
constexpr int kEchoDelayMs = 60;
constexpr double kSettleSeconds = 3.0;
constexpr double kMinErleDb = 20.0;
constexpr double kMinSegSnrDb = 10.0;

// 10 log10(clean energy / error energy) per 20 ms frame where the clean talker is active, clamped
// to [-10, 35] dB, averaged; out is compared lag samples late.
double SegmentalSnrDb(const std::vector<int16_t>& clean, const std::vector<int16_t>& out, Segment s,
                      size_t lag, int rate) {
  const size_t frame = static_cast<size_t>(rate / 50);
  double peak = 0;
  for (size_t i = s.begin; i + frame <= s.end; i += frame) {
    double e = 0;
    for (size_t k = 0; k < frame; ++k) e += static_cast<double>(clean[i + k]) * clean[i + k];
    peak = std::max(peak, e);
  }
  double sum = 0;
  int n = 0;
  for (size_t i = s.begin; i + frame <= s.end && i + frame + lag <= out.size(); i += frame) {
    double e = 0, err = 0;
    for (size_t k = 0; k < frame; ++k) {
      const double c = clean[i + k];
      const double d = c - out[i + k + lag];
      e += c * c;
      err += d * d;
    }
    if (e < peak * 1e-4) continue;  // 40 dB below the loudest frame: a pause
    sum += std::max(-10.0, std::min(35.0, 10.0 * std::log10((e + 1) / (err + 1))));
    ++n;
  }
  return n ? sum / n : -100.0;
}

// The lag (0 ... maxLag) at which out matches clean best over the first second of the segment
// (every other sample is enough to place the peak).
size_t BestLag(const std::vector<int16_t>& clean, const std::vector<int16_t>& out, Segment s, size_t maxLag) {
  size_t best = 0;
  double bestC = -1e300;
  const size_t end = std::min(s.end, s.begin + static_cast<size_t>(kRate));
  for (size_t lag = 0; lag <= maxLag; ++lag) {
    double c = 0;
    for (size_t i = s.begin; i < end && i + lag < out.size(); i += 2)
      c += static_cast<double>(clean[i]) * out[i + lag];
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  return best;
}

// The scene's far and near ends as WAV files written and read back by sox.
bool SceneFromWavs(EchoScene* sc) {
  if (!MakeEchoScene(kRate, sc, kEchoDelayMs)) return false;
  sc->far = ThroughWav(sc->far, kRate, kRate, 1, "quality_far");
  sc->near = ThroughWav(sc->near, kRate, kRate, 1, "quality_near");
  return sc->far.size() == sc->voice.size() && sc->near.size() == sc->voice.size();
}

// Every frame of the scene through the node: far end first, then the near end, as the receive and
// send graphs interleave them.
std::vector<int16_t> RunNode(const EchoScene& sc, bool highQuality, bool ansOn, size_t frames) {
  FakeAudioUnit::Get().highQuality = highQuality;
  AecGraph g(kRate, 1, kRate, 1);
  g.nearSrc.SetSamples(sc.near);
  g.farSrc.SetSamples(sc.far);
  if (g.Build() != 0) return {};
  g.aec.SetExSetParam(1);
  g.aec.EnableANS(ansOn);
  for (size_t i = 0; i < frames && g.nearSrc.FramesLeft() > 0; ++i) g.Step();
  return g.sink.Samples();
}

class AecmAecQualityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PyxoWebRtcSpl_Init();
    PX::CPYXOEngineStat::GetInstance()->LoadDefaultConfig();
    FakeAudioUnit::Install();
  }
  void TearDown() override { FakeAudioUnit::Uninstall(); }
};

TEST_F(AecmAecQualityTest, HighQualityStateCancelsTheEchoAndKeepsTheNearTalker) {
  EchoScene sc;
  ASSERT_TRUE(SceneFromWavs(&sc));
  const auto out = RunNode(sc, true, true, SIZE_MAX);
  ASSERT_GE(out.size() + kRate / 50, sc.near.size());
  const size_t settle = static_cast<size_t>(kSettleSeconds * kRate);
  const Segment farOnlyA{sc.farOnlyA.begin + settle, sc.farOnlyA.end};
  const Segment farOnlyB{sc.farOnlyB.begin + settle, sc.farOnlyB.end};
  const double erleA = EnergyRatioDb(sc.near, out, farOnlyA), erleB = EnergyRatioDb(sc.near, out, farOnlyB);
  const size_t lag = BestLag(sc.voice, out, sc.nearOnly, kRate / 25);
  const double nearOnly = SegmentalSnrDb(sc.voice, out, sc.nearOnly, lag, kRate);
  const double doubleTalk = SegmentalSnrDb(sc.voice, out, sc.doubleTalk, lag, kRate);
  const double doubleTalkIn = SegmentalSnrDb(sc.voice, sc.near, sc.doubleTalk, 0, kRate);
  printf(
      "ERLE over far-only talk %.1f / %.1f dB; near talker segmental SNR %.1f dB alone, %.1f dB in double "
      "talk (microphone %.1f dB); node latency %zu samples\n",
      erleA, erleB, nearOnly, doubleTalk, doubleTalkIn, lag);
  EXPECT_GE(erleA, kMinErleDb);
  EXPECT_GE(erleB, kMinErleDb);
  EXPECT_GE(nearOnly, kMinSegSnrDb);
  EXPECT_GT(doubleTalk, doubleTalkIn) << "double talk comes out cleaner than the microphone took it";
}

TEST_F(AecmAecQualityTest, OutsideHighQualityTheNodeOnlyConverts) {
  EchoScene sc;
  ASSERT_TRUE(SceneFromWavs(&sc));
  const size_t frames = 250;  // 5 s of far-only talk: what a canceller would change most
  const auto out = RunNode(sc, false, false, frames);
  ASSERT_EQ(out.size(), frames * kRate / 50);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), sc.near.begin())) << "48 kHz mono in and out: a copy";
}

}  // namespace
