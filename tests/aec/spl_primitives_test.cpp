// The echo canceller's signal-processing primitives: the ring buffer, extreme values, vector
// operations, the integer square root, and the fixed-point transforms against numpy's FFT within
// their rounding bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "aec/spl/spl_extremes.h"
#include "aec/spl/spl_fft.h"
#include "aec/spl/spl_init.h"
#include "aec/spl/spl_ring_buffer.h"
#include "aec/spl/spl_tables.h"
#include "aec/spl/spl_vector.h"
#include "aec/support/aec_test_support.h"

using namespace aec_test;

namespace {

struct Ring {
  PyxoRingBuffer* r = nullptr;
  // The ASSERT macros cannot be used in a constructor, so a failed create is only recorded and the
  // test goes on with a null ring.
  Ring(size_t count, size_t size) {
    EXPECT_EQ(PyxoWebRtc_CreateBuffer(&r, count, size), 0);
    EXPECT_EQ(PyxoWebRtc_InitBuffer(r), 0);
  }
  ~Ring() { PyxoWebRtc_FreeBuffer(r); }
};

std::vector<int16_t> Iota(int n, int start) {
  std::vector<int16_t> v(n);
  std::iota(v.begin(), v.end(), static_cast<int16_t>(start));
  return v;
}

// numpy's FFT of interleaved complex 16-bit values, divided by n.
std::vector<std::complex<double>> NumpyFftOverN(const std::vector<int16_t>& data) {
  TempDir dir;
  std::vector<double> in(data.begin(), data.end());
  EXPECT_TRUE(WriteDoubles(dir.File("in"), in));
  EXPECT_TRUE(RunOracle("fft", {dir.File("in"), dir.File("out")}));
  const auto out = ReadDoubles(dir.File("out"));
  // No scaling happens here: the spectrum is taken as the oracle wrote it, real and imaginary
  // parts interleaved.
  std::vector<std::complex<double>> z(out.size() / 2);
  for (size_t k = 0; k < z.size(); ++k) z[k] = {out[2 * k], out[2 * k + 1]};
  return z;
}

}  // namespace

TEST(SplRingBuffer, ReadAcrossTheEndCopiesBothPieces) {
  Ring ring(144, sizeof(int16_t));
  const auto first = Iota(100, 0), second = Iota(100, 1000);
  EXPECT_EQ(PyxoWebRtc_WriteBuffer(ring.r, first.data(), 100), 100u);
  int16_t copy[144];
  void* p = nullptr;
  EXPECT_EQ(PyxoWebRtc_ReadBuffer(ring.r, &p, copy, 100), 100u);
  EXPECT_NE(p, static_cast<void*>(copy)) << "one piece: a pointer into the ring";
  EXPECT_EQ(static_cast<int16_t*>(p)[99], 99);
  // The first write and read left both positions at 100, so 44 of these samples go to the end of
  // the ring and 56 wrap round to its start.
  EXPECT_EQ(PyxoWebRtc_WriteBuffer(ring.r, second.data(), 100), 100u);
  EXPECT_EQ(PyxoWebRtc_available_read(ring.r), 100u);
  EXPECT_EQ(PyxoWebRtc_ReadBuffer(ring.r, &p, copy, 60), 60u);
  ASSERT_EQ(p, static_cast<void*>(copy)) << "44 from the end and 16 from the start, through the copy";
  for (int i = 0; i < 60; ++i) EXPECT_EQ(copy[i], 1000 + i);
  EXPECT_EQ(PyxoWebRtc_available_read(ring.r), 40u);
}

TEST(SplRingBuffer, MovesAreClampedToWhatTheRingHolds) {
  Ring ring(144, sizeof(int16_t));
  const auto data = Iota(94, 0);
  PyxoWebRtc_WriteBuffer(ring.r, data.data(), 94);  // 50 free
  // A move back is limited by the free room, 144 - 94 = 50, and makes those old slots readable
  // again. A move forward is limited by what is readable, now 144.
  EXPECT_EQ(PyxoWebRtc_MoveReadPtr(ring.r, -200), -50);
  EXPECT_EQ(PyxoWebRtc_available_read(ring.r), 144u);
  EXPECT_EQ(PyxoWebRtc_MoveReadPtr(ring.r, 500), 144);
  EXPECT_EQ(PyxoWebRtc_available_read(ring.r), 0u);
  // A write beyond the free room is cut short.
  const auto big = Iota(200, 0);
  EXPECT_EQ(PyxoWebRtc_WriteBuffer(ring.r, big.data(), 200), 144u);
}

TEST(SplRingBuffer, NullArgumentsAreRefused) {
  PyxoRingBuffer* r = nullptr;
  // Functions that report a status answer -1, those that report a count answer 0, and a refused
  // create leaves r null.
  EXPECT_EQ(PyxoWebRtc_CreateBuffer(nullptr, 10, 2), -1);
  EXPECT_EQ(PyxoWebRtc_CreateBuffer(&r, 0, 2), -1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(PyxoWebRtc_InitBuffer(nullptr), -1);
  EXPECT_EQ(PyxoWebRtc_FreeBuffer(nullptr), -1);
  int16_t x[4] = {};
  void* p = nullptr;
  EXPECT_EQ(PyxoWebRtc_ReadBuffer(nullptr, &p, x, 4), 0u);
  EXPECT_EQ(PyxoWebRtc_WriteBuffer(nullptr, x, 4), 0u);
  EXPECT_EQ(PyxoWebRtc_MoveReadPtr(nullptr, 4), 0);
}

TEST(SplExtremes, ValuesIndicesAndEmptyInputs) {
  // The magnitude of the lowest value does not fit its own type (32768 in 16 bits), so it is
  // clamped to the highest.
  const int16_t minus[] = {-32768};
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsValueW16C(minus, 1), 32767);
  const int32_t minus32[] = {INT32_MIN, 5};
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsValueW32C(minus32, 2), INT32_MAX);
  const int16_t v[] = {3, -9, 7, 9, -9, 1};
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsValueW16C(v, 6), 9);
  // On a tie the first index wins: the values at 1, 3 and 4 share the magnitude 9, and the answer
  // is 1.
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsIndexW16(v, 6), 1);
  EXPECT_EQ(PyxoWebRtcSpl_MaxValueW16C(v, 6), 9);
  EXPECT_EQ(PyxoWebRtcSpl_MaxIndexW16(v, 6), 3);
  EXPECT_EQ(PyxoWebRtcSpl_MinValueW16C(v, 6), -9);
  EXPECT_EQ(PyxoWebRtcSpl_MinIndexW16(v, 6), 1);
  const int32_t w[] = {4, 70000, -70000, 70000};
  EXPECT_EQ(PyxoWebRtcSpl_MaxValueW32C(w, 4), 70000);
  EXPECT_EQ(PyxoWebRtcSpl_MaxIndexW32(w, 4), 1);
  EXPECT_EQ(PyxoWebRtcSpl_MinValueW32C(w, 4), -70000);
  EXPECT_EQ(PyxoWebRtcSpl_MinIndexW32(w, 4), 2);
  // Null or a length of zero or less gives a fixed answer: -1 for magnitudes and indices, the
  // type's lowest value for a maximum, its highest for a minimum. The last two can also be true
  // results, so a caller cannot detect a refusal from them alone.
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsValueW16C(nullptr, 3), -1);
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsValueW32C(w, 0), -1);
  EXPECT_EQ(PyxoWebRtcSpl_MaxValueW16C(v, 0), -32768);
  EXPECT_EQ(PyxoWebRtcSpl_MaxValueW32C(nullptr, 1), INT32_MIN);
  EXPECT_EQ(PyxoWebRtcSpl_MinValueW16C(v, -1), 32767);
  EXPECT_EQ(PyxoWebRtcSpl_MinValueW32C(nullptr, 1), INT32_MAX);
  EXPECT_EQ(PyxoWebRtcSpl_MaxIndexW16(nullptr, 1), -1);
}

TEST(SplVector, ShiftsScalesAndSums) {
  const int16_t a[] = {1000, -1000, 32767, -32768};
  int16_t out[4];
  // A positive shift goes right and a negative one left: 1000 >> 2 = 250, while a shift of -3
  // gives 1000 * 8 = 8000.
  PyxoWebRtcSpl_VectorBitShiftW16(out, 4, a, 2);
  EXPECT_EQ(out[0], 250);
  EXPECT_EQ(out[1], -250);
  PyxoWebRtcSpl_VectorBitShiftW16(out, 2, a, -3);
  EXPECT_EQ(out[0], 8000);
  EXPECT_EQ(out[1], -8000);
  // 100000 >> 1 = 50000 still exceeds 16 bits, so the narrowing version clamps it. The 32-bit
  // version further down doubles it to 200000 unclamped.
  const int32_t big[] = {100000, -100000, 5 << 20};
  PyxoWebRtcSpl_VectorBitShiftW32ToW16(out, 3, big, 1);
  EXPECT_EQ(out[0], 32767) << "saturated";
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 32767);
  int32_t out32[2];
  PyxoWebRtcSpl_VectorBitShiftW32(out32, 2, big, -1);
  EXPECT_EQ(out32[0], 200000);
  PyxoWebRtcSpl_ScaleVector(a, out, 16384, 2, 15);
  EXPECT_EQ(out[0], 500);
  EXPECT_EQ(out[1], -500);
  // The gain is 32767 / 2^13, just under 4: 1000 becomes 3999.9, cut to 3999, and the two extremes
  // hit the clamp.
  PyxoWebRtcSpl_ScaleVectorWithSat(a, out, 32767, 4, 13);
  EXPECT_EQ(out[0], 3999);
  EXPECT_EQ(out[2], 32767);
  EXPECT_EQ(out[3], -32768);
  // The gains are 16384 / 2^14 = 1 and 8192 / 2^14 = 0.5, so 1000 + 500 = 1500.
  PyxoWebRtcSpl_ScaleAndAddVectors(a, 16384, 14, a, 8192, 14, out, 2);
  EXPECT_EQ(out[0], 1500);
  const int16_t b[] = {3, 5};
  EXPECT_EQ(PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC(b, 3, b, 2, 2, out, 2), 0);
  EXPECT_EQ(out[0], 4);  // (9 + 6 + 2) >> 2
  EXPECT_EQ(out[1], 6);  // (15 + 10 + 2) >> 2
  EXPECT_EQ(PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC(b, 3, nullptr, 2, 2, out, 2), -1);
  EXPECT_EQ(PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC(b, 3, b, 2, -1, out, 2), -1);
  EXPECT_EQ(PyxoWebRtcSpl_ScaleAndAddVectorsWithRoundC(b, 3, b, 2, 1, out, 0), -1);
}

TEST(SplVector, CrossCorrelationShiftsEachProduct) {
  const int16_t s1[] = {3, 3, 3};
  const int16_t s2[] = {1, 1, 1, 3, 3, 3, 5};
  int32_t out[3];
  // s2 advances by 2 for each of the three sums, so 3 + 2 * 2 = 7 of its values are read. Shifting
  // the sum instead of each product would give 9 >> 1 = 4 at the first lag, not 3.
  PyxoWebRtcSpl_CrossCorrelationC(out, s1, s2, 3, 3, 1, 2);
  // Lags 0, 2, 4: products 3, 3, 3 -> 1 each; 3, 9, 9 -> 1 + 4 + 4; 9, 9, 15 -> 4 + 4 + 7.
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], 15);
}

TEST(SplVector, SquareRootFloorMatchesTheTruth) {
  EXPECT_EQ(PyxoWebRtcSpl_SqrtFloor(99), 9);
  EXPECT_EQ(PyxoWebRtcSpl_SqrtFloor(100), 10);
  EXPECT_EQ(PyxoWebRtcSpl_SqrtFloor(0), 0);
  EXPECT_EQ(PyxoWebRtcSpl_SqrtFloor(-5), 0);
  // 46340 squared is 2147395600, but 46341 squared exceeds INT32_MAX, which is why r below is 64
  // bits wide.
  EXPECT_EQ(PyxoWebRtcSpl_SqrtFloor(INT32_MAX), 46340);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> d(0, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const int32_t x = i < 5000 ? i : d(rng);
    const int64_t r = PyxoWebRtcSpl_SqrtFloor(x);
    ASSERT_LE(r * r, x) << x;
    ASSERT_GT((r + 1) * (r + 1), x) << x;
  }
}

TEST(SplTables, SineTableAndSwapPairs) {
  const int listed[][2] = {{0, 0}, {1, 201}, {2, 402}, {3, 603}, {4, 804}, {5, 1005}, {256, 32767}};
  for (const auto& e : listed) EXPECT_EQ(kSinTable1024[e[0]], e[1]) << e[0];
  for (int k = 0; k < kSinTableSize; ++k) {
    // floor(v + 0.5) rounds to nearest: entry 1 is 32767 * 0.006136 = 201.06, stored as 201.
    ASSERT_EQ(kSinTable1024[k], static_cast<int>(std::floor(32767.0 * std::sin(2 * M_PI * k / 1024) + 0.5)))
        << k;
  }
  // Mirrors the lowest `bits` bits: with 7 bits, 1 becomes 64. Each table pair must hold an index
  // followed by its mirror.
  auto reverse = [](int i, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
  };
  for (int p = 0; p < kIndex7Pairs; ++p) EXPECT_EQ(index_7[2 * p + 1], reverse(index_7[2 * p], 7));
  for (int p = 0; p < kIndex8Pairs; ++p) EXPECT_EQ(index_8[2 * p + 1], reverse(index_8[2 * p], 8));
}

TEST(SplInit, SlotsAreFilledOnce) {
  // A second call must leave the slots usable, as callers may each run Init before they call
  // through a slot.
  PyxoWebRtcSpl_Init();
  PyxoWebRtcSpl_Init();
  EXPECT_EQ(PyxoWebRtcSpl_MaxAbsValueW16, &PyxoWebRtcSpl_MaxAbsValueW16C);
  EXPECT_EQ(PyxoWebRtcSpl_CrossCorrelation, &PyxoWebRtcSpl_CrossCorrelationC);
  EXPECT_EQ(PyxoWebRtcSpl_RealForwardFFT, &PyxoWebRtcSpl_RealForwardFFTC);
  ASSERT_NE(PyxoWebRtcSpl_DownsampleFast, nullptr);
  const int16_t x[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // 4096 is 1.0 with 12 fractional bits, so this single tap copies samples. A step of 2 with no
  // delay then picks 1, 3, 5 and 7.
  const int16_t taps[] = {4096};
  int16_t y[4];
  EXPECT_EQ(PyxoWebRtcSpl_DownsampleFast(x, 8, y, 4, taps, 1, 2, 0), 0);
  EXPECT_EQ(y[1], 3);
}

TEST(SplFft, OrderElevenIsRefusedAndLeavesTheData) {
  // These are 2048 interleaved complex points, the size order 11 would need. The 7s show that a
  // refusal writes nothing.
  std::vector<int16_t> data(4096, 7);
  EXPECT_EQ(PyxoWebRtcSpl_ComplexFFT(data.data(), 11, 1), -1);
  EXPECT_EQ(PyxoWebRtcSpl_ComplexIFFT(data.data(), 11, 1), -1);
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](int16_t v) { return v == 7; }));
  EXPECT_EQ(PyxoWebRtcSpl_CreateRealFFTC(11), nullptr);
}

// The forward transform is the DFT over n. Each of the `order` stages rounds once per component
// (mode 1: at most half a unit; mode 0 truncates: at most one unit), and a stage's halving of the sum
// of two inputs keeps earlier errors from growing, so the error of a bin stays within
// order * sqrt(2) * (0.5 or 1) units.
TEST(SplFft, ComplexPairAgreesWithNumpy) {
  PyxoWebRtcSpl_Init();
  for (int order : {7, 8, 10}) {
    const int n = 1 << order;
    const auto x = RandomSamples(2 * n, 11 + order, 20000);
    const auto expected = NumpyFftOverN(x);
    ASSERT_EQ(expected.size(), static_cast<size_t>(n));
    for (int mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "order " << order << " mode " << mode);
      auto y = x;
      // The transform works in place on points already in bit-reversed order, so this call must
      // come first, and each mode needs its own copy of x.
      PyxoWebRtcSpl_ComplexBitReverse(y.data(), order);
      ASSERT_EQ(PyxoWebRtcSpl_ComplexFFT(y.data(), order, mode), 0);
      double worst = 0;
      for (int k = 0; k < n; ++k) {
        worst = std::max(worst, std::abs(std::complex<double>(y[2 * k], y[2 * k + 1]) - expected[k]));
      }
      // For order 10 this allows 7.07 units when rounding and 14.1 when truncating.
      EXPECT_LE(worst, order * std::sqrt(2.0) * (mode == 1 ? 0.5 : 1.0));
    }
    // The inverse of the spectrum n X / 2^order back to the signal, its result shifted by the scale.
    for (int mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "inverse order " << order << " mode " << mode);
      // The inverse starts from numpy's spectrum, not from the forward result, so errors of the
      // forward transform do not count here.
      std::vector<int16_t> spectrum(2 * n);
      for (int k = 0; k < n; ++k) {
        spectrum[2 * k] = static_cast<int16_t>(std::lround(expected[k].real()));
        spectrum[2 * k + 1] = static_cast<int16_t>(std::lround(expected[k].imag()));
      }
      PyxoWebRtcSpl_ComplexBitReverse(spectrum.data(), order);
      // A negative result is a refusal. Otherwise the output has been halved that many times to
      // stay within 16 bits: 1250 at scale 4 stands for 1250 * 16 = 20000.
      const int scale = PyxoWebRtcSpl_ComplexIFFT(spectrum.data(), order, mode);
      ASSERT_GE(scale, 0);
      double worst = 0, peak = 0;
      for (int i = 0; i < 2 * n; ++i) {
        worst = std::max(worst, std::fabs(spectrum[i] * std::ldexp(1.0, scale) - x[i]));
        peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
      }
      // The spectrum was rounded to half a unit per bin, which the n-point sum turns into about
      // 0.3 sqrt(n) units per sample; each stage's own rounding (mode 1) adds at most one unit at the
      // output scale. Truncation (mode 0) biases every stage, so only a relative bound holds there.
      if (mode == 1) {
        EXPECT_LE(worst, std::ldexp(1.0, scale) * order + 2.0 * std::sqrt(static_cast<double>(n)));
      }
      EXPECT_LT(worst, (mode == 1 ? 0.01 : 0.05) * peak);
    }
  }
}

TEST(SplFft, RealPairRoundTrips) {
  // Init must come first, since the forward transform below is called through a slot that Init
  // fills.
  PyxoWebRtcSpl_Init();
  PyxoRealFFT* rec = PyxoWebRtcSpl_CreateRealFFT(7);
  ASSERT_NE(rec, nullptr);
  const auto x = RandomSamples(128, 5, 12000);
  std::vector<int16_t> complexIn(256);
  for (int i = 0; i < 128; ++i) complexIn[2 * i] = x[i];
  const auto expected = NumpyFftOverN(complexIn);
  // For real input the bins above 64 are conjugates of those below, so only bins 0 to 64 are
  // stored: 65 pairs, 130 values.
  std::vector<int16_t> spectrum(130);
  EXPECT_EQ(PyxoWebRtcSpl_RealForwardFFT(rec, x.data(), spectrum.data()), 0);
  for (int k = 0; k <= 64; ++k) {
    EXPECT_NEAR(spectrum[2 * k], expected[k].real(), 2.0) << k;
    EXPECT_NEAR(spectrum[2 * k + 1], expected[k].imag(), 2.0) << k;
  }
  std::vector<int16_t> back(128);
  const int scale = PyxoWebRtcSpl_RealInverseFFT(rec, spectrum.data(), back.data());
  ASSERT_GE(scale, 0);
  // The inverse reads a spectrum that the forward transform has already rounded, so the errors of
  // both add up. The allowance of 150 is 1.25% of 12000.
  for (int i = 0; i < 128; ++i) EXPECT_NEAR(back[i] * std::ldexp(1.0, scale), x[i], 150.0) << i;
  EXPECT_EQ(PyxoWebRtcSpl_RealForwardFFT(nullptr, x.data(), spectrum.data()), -1);
  PyxoWebRtcSpl_FreeRealFFT(rec);
}
