// The sample-rate converter: block counts, the FIR arithmetic against a direct evaluation of its
// formula, the Speex back end against SpeexDSP driven directly the same way, latencies, copies,
// rate changes and the large up-sampling frames that once overran the staging area.
#include <gtest/gtest.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/src_converter.h"

namespace {

// Ties one handle to a scope, so it is freed even when an ASSERT leaves the test early. A copy
// would free the same handle twice; pass c.h on instead.
struct Converter {
  SRC_memory* h = SRC_Create();
  ~Converter() { SRC_Free(h); }
};

// The same n, seed and amp give the same block again. Values run from -amp to amp - 1, by default
// -20000 to 19999.
std::vector<short> Noise(int n, unsigned seed, int amp = 20000) {
  std::vector<short> v(n);
  srand(seed);
  for (auto& s : v) s = static_cast<short>(rand() % (2 * amp) - amp);
  return v;
}

std::vector<short> Convert(SRC_memory* h, const std::vector<short>& in, int inRate, int outRate) {
  // The exact length rounded down, plus 8 spare samples for a converter that returns slightly
  // more: 441 samples from 44100 to 48000 Hz get 480 + 8.
  std::vector<short> out(in.size() * outRate / inRate + 8);
  // If the call fails without setting a count, the result is an empty block and not one of
  // arbitrary size. EXPECT is used because ASSERT cannot return from a function with a result.
  int count = -1;
  EXPECT_EQ(SRC_Process(h, in.data(), inRate, static_cast<int>(in.size()), out.data(), outRate, &count), 0);
  out.resize(count < 0 ? 0 : count);
  return out;
}

const short* Table(int ratio, int* length) {
  switch (ratio) {
    case 2:
      *length = 86;
      return SRC_Params1_2;
    case 3:
      *length = 132;
      return SRC_Params1_3;
    case 4:
      *length = 128;
      return SRC_Params1_4;
    default:
      *length = 144;
      return SRC_Params1_6;
  }
}

// The FIR written straight from its description: up-sampling repeats each input R times and
// filters at the output rate; down-sampling filters and keeps every R-th sample; each output is
// floor(sum / 32768) clamped to 16 bits.
std::vector<short> ReferenceFir(const std::vector<short>& in, int R, bool up) {
  int L;
  const short* c = Table(R, &L);
  std::vector<int> x;
  if (up) {
    for (short s : in)
      for (int r = 0; r < R; r++) x.push_back(s);
  } else {
    x.assign(in.begin(), in.end());
  }
  std::vector<short> y;
  const int step = up ? 1 : R;
  // Down-sampling evaluates only the outputs that are kept, at t = 0, R, 2R and so on, so the
  // first input always yields an output.
  for (size_t t = 0; t < x.size(); t += step) {
    // A single product can reach about 2^30, so a sum over up to 144 taps needs more than 32 bits.
    long long acc = 0;
    for (int k = 0; k < L; k++) {
      const long long idx = static_cast<long long>(t) - k;
      // Skipping indices before the start equals a history of zeros, so the result is comparable
      // only with a converter that has just been set up.
      if (idx >= 0) acc += static_cast<long long>(c[k]) * x[idx];
    }
    // Integer division would round negative sums toward zero: for acc = -1 it gives 0, while floor
    // gives -1.
    long long v = static_cast<long long>(std::floor(acc / 32768.0));
    y.push_back(static_cast<short>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)));
  }
  return y;
}

// One handle serves all four rate pairs, so each call also has to switch from the previous one.
TEST(SrcConverter, BlockCountsFollowTheRatio) {
  Converter c;
  ASSERT_NE(c.h, nullptr);
  EXPECT_EQ(Convert(c.h, Noise(320, 1), 16000, 32000).size(), 640u);
  EXPECT_EQ(Convert(c.h, Noise(960, 2), 48000, 16000).size(), 320u);
  EXPECT_EQ(Convert(c.h, Noise(160, 3), 8000, 48000).size(), 960u);
  EXPECT_EQ(Convert(c.h, Noise(640, 4), 32000, 8000).size(), 160u);
}

TEST(SrcConverter, FirMatchesItsFormulaOverManyBlocks) {
  const struct {
    int in, out;
  } pairs[] = {{16000, 32000}, {32000, 16000}, {16000, 48000}, {48000, 16000}, {8000, 32000},
               {32000, 8000},  {8000, 48000},  {48000, 8000},  {48000, 96000}, {96000, 16000}};
  for (auto p : pairs) {
    SCOPED_TRACE(std::to_string(p.in) + " -> " + std::to_string(p.out));
    Converter c;
    const bool up = p.out > p.in;
    const int R = up ? p.out / p.in : p.in / p.out;
    // Six blocks of 10 ms. The converter gets them one by one and the reference gets them joined,
    // so equality requires the filter history to survive every block boundary.
    const auto in = Noise(p.in / 100 * 6, 11);
    std::vector<short> got;
    for (size_t at = 0; at < in.size(); at += p.in / 100) {
      const std::vector<short> block(in.begin() + at, in.begin() + at + p.in / 100);
      const auto o = Convert(c.h, block, p.in, p.out);
      got.insert(got.end(), o.begin(), o.end());
    }
    EXPECT_EQ(got, ReferenceFir(in, R, up));
  }
}

TEST(SrcConverter, TwentyMillisecondFramesTo96kStayInsideTheStagingArea) {
  // 1920 staged samples per frame: staged in pieces of at most 1000, same result as 10 ms frames.
  for (int inRate : {16000, 48000}) {
    SCOPED_TRACE(inRate);
    const auto in = Noise(inRate / 50 * 3, 5);
    Converter whole, halves;
    std::vector<short> a, b;
    for (size_t at = 0; at < in.size(); at += inRate / 50) {
      const std::vector<short> frame(in.begin() + at, in.begin() + at + inRate / 50);
      const auto o = Convert(whole.h, frame, inRate, 96000);
      a.insert(a.end(), o.begin(), o.end());
      for (int half = 0; half < 2; half++) {
        const std::vector<short> part(frame.begin() + half * inRate / 100,
                                      frame.begin() + (half + 1) * inRate / 100);
        const auto p = Convert(halves.h, part, inRate, 96000);
        b.insert(b.end(), p.begin(), p.end());
      }
    }
    // Checked apart from a == b, which would also hold if both converters lost the same samples.
    // Three frames at 16000 Hz are 960 samples and become 5760.
    EXPECT_EQ(a.size(), in.size() * 96000 / inRate);
    EXPECT_EQ(a, b);
  }
}

TEST(SrcConverter, ConstantInputSettlesToTheSameConstant) {
  for (auto p : {std::pair<int, int>{16000, 32000},
                 {32000, 16000},
                 {16000, 48000},
                 {48000, 16000},
                 {8000, 32000},
                 {32000, 8000},
                 {8000, 48000},
                 {48000, 8000}}) {
    SCOPED_TRACE(std::to_string(p.first) + " -> " + std::to_string(p.second));
    Converter c;
    const std::vector<short> dc(p.first / 100, 12345);
    std::vector<short> out;
    // Only the last block is kept, as the first contains the rise from an empty history. A block
    // has at least 320 samples at the filter's rate, more than the longest table's 144 taps.
    for (int i = 0; i < 4; i++) out = Convert(c.h, dc, p.first, p.second);
    // One unit is allowed for the floor: taps that sum to 32767 turn 12345 into 12344.6, which
    // becomes 12344.
    for (short s : out) EXPECT_NEAR(s, 12345, 1);
  }
}

TEST(SrcConverter, RatioOneGoesThroughSpeexDrivenAsItsFractionalInterface) {
  Converter c;
  int err = 0;
  // Created at one ratio and then switched to 32000:48000, with the history cleared last. The
  // outputs are compared sample for sample, so quality and call order matter here.
  SpeexResamplerState* ref = speex_resampler_init_frac(1, 44100, 16000, 44100, 16000, 2, &err);
  ASSERT_NE(ref, nullptr);
  speex_resampler_set_rate_frac(ref, 32000, 48000, 32000, 48000);
  speex_resampler_reset_mem(ref);
  for (int block = 0; block < 4; block++) {
    const auto in = Noise(320, 20 + block);
    const auto got = Convert(c.h, in, 32000, 48000);
    std::vector<short> want(600);
    // Speex overwrites both lengths with the samples consumed and written, so they are set anew
    // for each block; outLen then trims want.
    spx_uint32_t inLen = 320, outLen = 600;
    speex_resampler_process_int(ref, 0, in.data(), &inLen, want.data(), &outLen);
    want.resize(outLen);
    EXPECT_EQ(got, want) << "block " << block;
    EXPECT_NEAR(static_cast<double>(got.size()), 480.0, 1.0);
  }
  speex_resampler_destroy(ref);
}

TEST(SrcConverter, RatesWith44100AndNonIntegerRatiosGoThroughSpeex) {
  Converter c;
  size_t total = 0;
  for (int block = 0; block < 10; block++) total += Convert(c.h, Noise(441, block), 44100, 48000).size();
  EXPECT_NEAR(static_cast<double>(total), 4800.0, 40.0);
  // 22050 to 8000 has integer part 2 but is no multiple: resampled, not decimated by two.
  total = 0;
  // 22050 samples in all should give about 8000. Decimation by two would give 11025, far outside
  // the tolerance.
  for (int block = 0; block < 10; block++) total += Convert(c.h, Noise(2205, block), 22050, 8000).size();
  EXPECT_NEAR(static_cast<double>(total), 8000.0, 40.0);
  // Ratios the FIR has no table for (8000 to 96000 is 12) are converted too.
  total = 0;
  for (int block = 0; block < 10; block++) total += Convert(c.h, Noise(80, block), 8000, 96000).size();
  EXPECT_NEAR(static_cast<double>(total), 9600.0, 60.0);
}

TEST(SrcConverter, LatencyFollowsTheTableOrSpeex) {
  Converter c;
  ASSERT_EQ(SRC_Init(c.h, 16000, 48000), 0);
  EXPECT_EQ(SRC_GetInputLatency(c.h), 132);
  ASSERT_EQ(SRC_Init(c.h, 8000, 22050), 0);
  EXPECT_EQ(SRC_GetInputLatency(c.h), 0);
  ASSERT_EQ(SRC_Init(c.h, 48000, 8000), 0);
  EXPECT_EQ(SRC_GetInputLatency(c.h), 144);
  ASSERT_EQ(SRC_Init(c.h, 48000, 32000), 0);
  const int speex = SRC_GetInputLatency(c.h);
  EXPECT_GT(speex, 0);
  EXPECT_EQ(speex % 2, 0);
  // Holds only while the handle is still set up for the same rates as when the latency was read
  // above.
  EXPECT_EQ(speex, 2 * speex_resampler_get_input_latency(c.h->speex));
  EXPECT_EQ(SRC_GetInputLatency(nullptr), 0);
}

TEST(SrcConverter, EqualRatesCopyTheBlock) {
  Converter c;
  const auto in = Noise(480, 9);
  EXPECT_EQ(Convert(c.h, in, 48000, 48000), in);
  // Equal rates have a result of their own: 1, next to 0 for a converter that was set up and 2 for
  // refused arguments.
  EXPECT_EQ(SRC_Init(c.h, 16000, 16000), 1);
}

TEST(SrcConverter, MissingArgumentsAreRefused) {
  Converter c;
  short in[4] = {}, out[16];
  int n = 0;
  // Each call has exactly one bad argument, so a failing line points to the check concerned.
  EXPECT_EQ(SRC_Init(nullptr, 16000, 32000), 2);
  EXPECT_EQ(SRC_Init(c.h, 0, 32000), 2);
  EXPECT_EQ(SRC_Process(nullptr, in, 16000, 4, out, 32000, &n), 2);
  EXPECT_EQ(SRC_Process(c.h, nullptr, 16000, 4, out, 32000, &n), 2);
  EXPECT_EQ(SRC_Process(c.h, in, 16000, 4, nullptr, 32000, &n), 2);
  EXPECT_EQ(SRC_Process(c.h, in, 16000, 4, out, 32000, nullptr), 2);
  EXPECT_EQ(SRC_Process(c.h, in, 16000, -1, out, 32000, &n), 2);
  EXPECT_EQ(SRC_Process(c.h, in, -16000, 4, out, 32000, &n), 2);
  EXPECT_EQ(SRC_Free(nullptr), -1);
}

TEST(SrcConverter, RateChangeStartsFromACleanHistory) {
  Converter a, b;
  Convert(a.h, Noise(320, 1), 16000, 32000);
  Convert(a.h, Noise(480, 2), 48000, 16000);  // re-initialised: the old history is gone
  const auto in = Noise(320, 3);
  // Going back to the first rate pair is another change for a, so it must match b, which has never
  // processed anything.
  EXPECT_EQ(Convert(a.h, in, 16000, 32000), Convert(b.h, in, 16000, 32000));
}

TEST(SrcConverter, TablesAreSymmetricWithUnitGain) {
  for (int R : {2, 3, 4, 6}) {
    int L;
    const short* t = Table(R, &L);
    // The length divides evenly by the ratio: 86 / 2 = 43, 132 / 3 = 44, 128 / 4 = 32 and 144 / 6
    // = 24.
    EXPECT_EQ(L % R, 0);
    long sum = 0;
    for (int k = 0; k < L; k++) {
      EXPECT_EQ(t[k], t[L - 1 - k]);
      sum += t[k];
    }
    // 32768 stands for a gain of 1, because each filter sum is divided by 32768.
    EXPECT_NEAR(sum, 32768, 1) << "ratio " << R;
  }
}

}  // namespace
