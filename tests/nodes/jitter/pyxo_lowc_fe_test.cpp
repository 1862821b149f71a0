// Concealment of missing 10 ms blocks by pitch replication at 8, 16 and 48 kHz: real speech passes
// delayed by a quarter of the longest period; the first concealed block is at full level, the
// second to sixth fall by 20 % each (sample by sample), the seventh and later are silent (the
// seventh's output still ends the sixth, as every block leaves delayed), and the first real block
// after a loss fades in over the continued concealment.
#include "nodes/jitter/pyxo_lowc_fe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kAmplitude = 10000.0;

class Sine {
 public:
  Sine(int rate, double hz) : m_nRate(rate), m_fHz(hz) {}
  std::vector<int16_t> Block() {
    std::vector<int16_t> b(static_cast<size_t>(m_nRate / 100));
    for (int16_t& s : b)
      s = static_cast<int16_t>(std::lround(kAmplitude * std::sin(2 * M_PI * m_fHz * m_n++ / m_nRate)));
    return b;
  }

 private:
  int m_nRate;
  double m_fHz;
  long m_n = 0;
};

int PeakOf(const std::vector<int16_t>& b, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < b.size() && i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(b[i])));
  return peak;
}

class LowcFETest : public ::testing::TestWithParam<int> {};

TEST_P(LowcFETest, RealSpeechLeavesDelayedByTheLongestOverlap) {
  const int rate = GetParam();
  const PyxoLowcFE::Params* p = PyxoLowcFE::ParamsFor(rate);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(p->pitchMax / 4, p->pOverlapMax);
  EXPECT_EQ(3 * p->pitchMax + p->pOverlapMax, p->historyLen);
  EXPECT_EQ(rate / 100, p->frameSize);
  PyxoLowcFE fe;
  std::vector<int16_t> all;
  for (int k = 0; k < 4; ++k) {
    std::vector<int16_t> b(static_cast<size_t>(p->frameSize));
    for (int i = 0; i < p->frameSize; ++i)
      b[static_cast<size_t>(i)] = static_cast<int16_t>(k * p->frameSize + i + 1);
    fe.addtohistory(b.data(), rate);
    all.insert(all.end(), b.begin(), b.end());
  }
  for (size_t i = 0; i < all.size(); ++i) {
    const int want = static_cast<int>(i) < p->pOverlapMax ? 0 : static_cast<int>(i) - p->pOverlapMax + 1;
    ASSERT_EQ(want, all[i]) << i;
  }
}

// Gain of internal sample j of concealed block b (1-based) before the output delay.
double Gain(int b, int j, int frame) {
  if (b <= 1) return 1.0;
  if (b >= 7) return 0.0;
  return 1.0 - 0.2 * (b - 2) - 0.2 * j / frame;
}

TEST_P(LowcFETest, ConcealedBlocksFadeByTwentyPercentAndFallSilentAfterSixtyMs) {
  const int rate = GetParam();
  const PyxoLowcFE::Params* p = PyxoLowcFE::ParamsFor(rate);
  const int frame = p->frameSize;
  const int delay = p->pOverlapMax;
  PyxoLowcFE fe;
  Sine sine(rate, 200.0);
  std::vector<int16_t> real;
  for (int k = 0; k < 30; ++k) {
    real = sine.Block();
    fe.addtohistory(real.data(), rate);
  }
  ASSERT_GT(PeakOf(real), 9000);
  for (int k = 1; k <= 8; ++k) {
    std::vector<int16_t> out(static_cast<size_t>(frame), 1234);
    fe.dofe(out.data(), rate);
    EXPECT_EQ(k, fe.ErasedBlocks(rate));
    // The block leaves delayed: its first samples are the previous block's tail.
    for (int i = 0; i < frame; ++i) {
      const double g = i < delay ? Gain(k - 1, frame - delay + i, frame) : Gain(k, i - delay, frame);
      ASSERT_LE(std::abs(out[static_cast<size_t>(i)]), g * kAmplitude * 1.01 + 2)
          << "block " << k << " sample " << i;
    }
    if (k == 1) {
      EXPECT_GT(PeakOf(out), 0.97 * kAmplitude) << "block 1 is not attenuated";
    } else if (k <= 6) {
      const double g = Gain(k, 0, frame);
      EXPECT_GT(PeakOf(out, static_cast<size_t>(delay), static_cast<size_t>(delay + frame / 4)),
                (g - 0.05) * kAmplitude * 0.95)
          << "block " << k << " still carries the replicated pitch";
    } else {
      EXPECT_EQ(0, PeakOf(out, static_cast<size_t>(k == 7 ? delay : 0))) << "block " << k << " is silent";
    }
  }
}

TEST_P(LowcFETest, TheFirstRealBlockFadesInOverTheConcealment) {
  const int rate = GetParam();
  const PyxoLowcFE::Params* p = PyxoLowcFE::ParamsFor(rate);
  PyxoLowcFE fe;
  // 100 Hz has one period between the pitch limits at every rate, so the overlap is known.
  Sine sine(rate, 100.0);
  for (int k = 0; k < 30; ++k) {
    std::vector<int16_t> b = sine.Block();
    fe.addtohistory(b.data(), rate);
  }
  std::vector<int16_t> out(static_cast<size_t>(p->frameSize));
  fe.dofe(out.data(), rate);
  // Silence arrives: without a fade the junction would fall to 0 at once.
  std::vector<int16_t> real(static_cast<size_t>(p->frameSize), 0);
  fe.addtohistory(real.data(), rate);
  EXPECT_EQ(0, fe.ErasedBlocks(rate));
  const size_t junction = static_cast<size_t>(p->pOverlapMax);  // the block leaves delayed by this much
  const size_t fade = static_cast<size_t>(rate / 100 / 4);      // a quarter period after one lost block
  EXPECT_GT(PeakOf(real, 0, junction), 0.3 * kAmplitude) << "the delayed concealment tail plays first";
  EXPECT_GT(PeakOf(real, junction, junction + fade / 2), 0.1 * kAmplitude) << "the concealment fades out";
  EXPECT_GT(PeakOf(real, junction + fade / 2, junction + fade), 0) << "over the whole overlap";
  EXPECT_EQ(0, PeakOf(real, junction + fade)) << "after the fade only the real block";
}

INSTANTIATE_TEST_SUITE_P(Rates, LowcFETest, ::testing::Values(8000, 16000, 48000));

TEST(LowcFE, OtherRatesPassUnchangedAndConcealAsSilence) {
  PyxoLowcFE fe;
  std::vector<int16_t> b(441, 77);
  fe.addtohistory(b.data(), 44100);
  EXPECT_EQ(std::vector<int16_t>(441, 77), b);
  std::vector<int16_t> out(441, 5);
  fe.dofe(out.data(), 44100);
  EXPECT_EQ(std::vector<int16_t>(441, 0), out);
  EXPECT_EQ(nullptr, PyxoLowcFE::ParamsFor(44100));
}

TEST(LowcFE, TheTableScalesWithTheRate) {
  const PyxoLowcFE::Params* p8 = PyxoLowcFE::ParamsFor(8000);
  const PyxoLowcFE::Params* p16 = PyxoLowcFE::ParamsFor(16000);
  const PyxoLowcFE::Params* p48 = PyxoLowcFE::ParamsFor(48000);
  const int want[3][10] = {{40, 120, 80, 30, 390, 160, 280, 250, 32, 80},
                           {80, 240, 160, 60, 780, 320, 560, 500, 64, 160},
                           {240, 720, 480, 180, 2340, 960, 1680, 1500, 192, 480}};
  const PyxoLowcFE::Params* ps[3] = {p8, p16, p48};
  for (int r = 0; r < 3; ++r) {
    const PyxoLowcFE::Params& p = *ps[r];
    const int got[10] = {p.pitchMin,     p.pitchMax, p.pitchDiff,  p.pOverlapMax,
                         p.historyLen,   p.corrLen,  p.corrBufLen, static_cast<int>(p.corrMinPower),
                         p.eOverlapIncr, p.frameSize};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(want[r][i], got[i]) << r << " " << i;
  }
  EXPECT_FLOAT_EQ(0.0025f, p8->attenIncr);
  EXPECT_FLOAT_EQ(0.00125f, p16->attenIncr);
  EXPECT_NEAR(0.000416675, p48->attenIncr, 1e-8);
}

}  // namespace
