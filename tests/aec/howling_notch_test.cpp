// Howling control: a strong stationary peak gets one notch within a frame, the notch stays wide
// while the peak lasts and is released about 0.97 s after it goes; low peaks with their harmonic get
// none; at most 20 notches; the notch filter itself.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "aec/ns/howling_notch.h"
#include "aec/ns/noise_suppression.h"
#include "aec/support/ns_holder.h"

using namespace aec_test;

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 320;  // 20 ms
constexpr int kFade = 128;

// Sines (Hz) of the given amplitude over flat noise of +-noise. In howling mode the analysis buffer
// is not advanced, so the detector sees each frame after zeros; sines that fade in at the start of
// every frame keep that onset from smearing them over the spectrum.
class Source {
 public:
  Source(std::vector<double> freqs, double amplitude, int noise, bool restart = false)
      : freqs_(std::move(freqs)), amp_(amplitude), restart_(restart), rng_(1), dist_(-noise, noise) {}
  std::vector<int16_t> Frame(bool withSines) {
    std::vector<int16_t> v(kFrame);
    if (restart_) t_ = 0;
    for (int i = 0; i < kFrame; ++i, ++t_) {
      double x = dist_(rng_);
      if (withSines) {
        const double fade = restart_ && i < kFade ? 0.5 - 0.5 * std::cos(M_PI * i / kFade) : 1.0;
        for (double f : freqs_) x += fade * amp_ * std::sin(2.0 * M_PI * f * t_ / kRate);
      }
      v[i] = static_cast<int16_t>(std::lrint(x));
    }
    return v;
  }

 private:
  std::vector<double> freqs_;
  double amp_;
  bool restart_;
  std::mt19937 rng_;
  std::uniform_int_distribution<int> dist_;
  long t_ = 0;
};

void Detect(NsHolder& ns, const std::vector<int16_t>& frame) {
  std::vector<int16_t> out(kFrame);
  ASSERT_EQ(KYZ_PYXO_Ns_Process(ns.inst, frame.data(), out.data(), kFrame), 0);
}

double PeakLevelDb(const NsHolder& ns, int bin) { return ns->afc.specDb[bin]; }

}  // namespace

TEST(HowlingNotch, SinePeakGetsOneNotchAndIsReleasedAfterAboutASecond) {
  NsHolder ns(kRate, 20);
  KYZ_PYXO_Ns_Set_Howling(ns.inst, 1);
  Source src({1000.0}, 3000.0, 8);
  Detect(ns, src.Frame(false));
  ASSERT_EQ(ns->afc.activeCount, 0);
  Detect(ns, src.Frame(true));
  // The sine's bin (32 at 31.25 Hz per bin) stands at least 40 dB above the flat noise.
  EXPECT_GT(PeakLevelDb(ns, 32) - PeakLevelDb(ns, 100), 40.0);
  ASSERT_EQ(ns->afc.activeCount, 1);
  int slot = -1;
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    if (ns->afc.notchFreq[i] > 0) slot = i;
  }
  ASSERT_GE(slot, 0);
  EXPECT_NEAR(ns->afc.notchFreq[slot], 32.0, 0.5);
  for (int f = 0; f < 30; ++f) {
    Detect(ns, src.Frame(true));
    ASSERT_EQ(ns->afc.activeCount, 1);
    EXPECT_LT(ns->afc.notches[slot].r, 0.9511f);  // refreshed every frame: one narrowing step from 0.95
  }
  int frames = 0;
  while (ns->afc.activeCount > 0 && frames < 200) {
    Detect(ns, src.Frame(false));
    ++frames;
  }
  EXPECT_NEAR(frames, 49, 2);  // 0.97 s of 20 ms frames
  EXPECT_EQ(ns->afc.notchFreq[slot], 0.0f);
}

TEST(HowlingNotch, LowPeakWithItsHarmonicGetsNone) {
  NsHolder ns(kRate, 20);
  KYZ_PYXO_Ns_Set_Howling(ns.inst, 1);
  Source pair({250.0, 500.0}, 3000.0, 8, true);
  for (int f = 0; f < 5; ++f) Detect(ns, pair.Frame(true));
  for (int i = 0; i < kAfcMaxNotches; ++i) {
    if (ns->afc.notchFreq[i] > 0) {
      EXPECT_GT(std::fabs(ns->afc.notchFreq[i] - 8.0f), 2.0f);
    }
  }
  // Alone, the same low peak does get one.
  NsHolder alone(kRate, 20);
  KYZ_PYXO_Ns_Set_Howling(alone.inst, 1);
  Source single({250.0}, 3000.0, 8, true);
  Detect(alone, single.Frame(true));
  Detect(alone, single.Frame(true));
  EXPECT_EQ(alone->afc.activeCount, 1);
}

// Notches live about a second, so four frames of seven new peaks each run into the cap.
TEST(HowlingNotch, TwentyNotchesAtMost) {
  NsHolder ns(kRate, 20);
  KYZ_PYXO_Ns_Set_Howling(ns.inst, 1);
  const int expected[] = {7, 14, 20, 20};
  for (int set = 0; set < 4; ++set) {
    std::vector<double> freqs;
    for (int m = 0; m < 7; ++m) freqs.push_back(31.25 * (16 + 8 * set + 32 * m));
    Source src(freqs, 4000.0, 1, true);
    Detect(ns, src.Frame(true));
    EXPECT_EQ(ns->afc.activeCount, expected[set]) << "frame " << set;
  }
  int active = 0;
  for (float f : ns->afc.notchFreq) active += f > 0;
  EXPECT_EQ(active, 20);
}

TEST(HowlingNotch, NotchRemovesItsFrequency) {
  MpAnf f;
  MpAnf_Init(&f, kRate, 20, 32768.0f);
  EXPECT_FLOAT_EQ(f.c, 2.0f);
  EXPECT_FLOAT_EQ(f.r, 0.95f);
  EXPECT_FLOAT_EQ(f.a2, -0.9025f);
  EXPECT_NEAR(f.powerThreshold, 10737.418f, 0.01f);
  const double w = 2.0 * M_PI * 1000.0 / kRate;
  MpAnf_SetCoef(&f, 0.95f, static_cast<float>(-2.0 * std::cos(w)));
  std::vector<float> x(16000), y(16000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(10000.0 * std::sin(w * i));
  MpAnf_Process(&f, y.data(), x.data(), static_cast<int>(x.size()));
  double in = 0, out = 0;
  for (size_t i = 8000; i < x.size(); ++i) {
    in += x[i] * x[i];
    out += y[i] * y[i];
  }
  EXPECT_LT(10.0 * std::log10(out / in), -40.0);
  // Away from the notch the filter passes the signal (about 0 dB).
  const double w2 = 2.0 * M_PI * 3000.0 / kRate;
  MpAnf_Reset(&f);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(10000.0 * std::sin(w2 * i));
  MpAnf_Process(&f, y.data(), x.data(), static_cast<int>(x.size()));
  in = out = 0;
  for (size_t i = 8000; i < x.size(); ++i) {
    in += x[i] * x[i];
    out += y[i] * y[i];
  }
  EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 1.0);
  // Narrowing reaches 1 and says so.
  int steps = 0;
  while (!MpAnf_UpdateCoefR(&f)) ++steps;
  EXPECT_NEAR(steps, 48, 1);
  EXPECT_EQ(f.r, 1.0f);
}

TEST(HowlingNotch, FilteringRefusesFramesAbove978Samples) {
  NsHolder ns(48000, 20);
  std::vector<int16_t> x(979, 100);
  EXPECT_EQ(KYZ_PYXO_Ns_AfcProcess(ns.inst, x.data(), 979), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_AfcProcess(ns.inst, x.data(), -1), -1);
  EXPECT_EQ(KYZ_PYXO_Ns_AfcProcess(ns.inst, x.data(), 978), 0);
  EXPECT_EQ(x, std::vector<int16_t>(979, 100));  // no active notch: unchanged
}

TEST(HowlingNotch, DetectedNotchFiltersTheFramesOfTheCaller) {
  NsHolder ns(kRate, 20);
  KYZ_PYXO_Ns_Set_Howling(ns.inst, 1);
  Source src({1000.0}, 3000.0, 8);
  Detect(ns, src.Frame(true));
  ASSERT_EQ(ns->afc.activeCount, 1);
  double in = 0, out = 0;
  for (int f = 0; f < 20; ++f) {
    auto frame = src.Frame(true);
    const auto orig = frame;
    ASSERT_EQ(KYZ_PYXO_Ns_AfcProcess(ns.inst, frame.data(), kFrame), 0);
    if (f < 10) continue;
    for (int i = 0; i < kFrame; ++i) {
      in += static_cast<double>(orig[i]) * orig[i];
      out += static_cast<double>(frame[i]) * frame[i];
    }
  }
  EXPECT_LT(10.0 * std::log10(out / in), -20.0);
}
