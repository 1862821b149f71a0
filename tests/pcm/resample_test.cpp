// The table-driven polyphase resampler: look-ahead and consumption arithmetic, refusals, the
// linear-phase delay of 128 input samples, stereo against mono, and the committed tables against
// their design script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "pcm/resample.h"
#include "pcm/resample_filters.h"

namespace {

// A window spans 256 input samples, so 255 must be there before the next new one can yield output,
// and 255 are left over when a block is used up.
constexpr int kLookahead = 255;
// The first window covers samples 0 to 255. After 255 samples of silence the signal starts at
// index 255, so the window's centre at 127 lies 128 samples before it.
constexpr int kDelayIn = 128;  // the filters' centre, 127, seen from the newest sample of a window

struct Ratio {
  int in, out;
};
const Ratio kRatios[] = {{8000, 16000}, {16000, 48000}, {8000, 48000},
                         {16000, 8000}, {48000, 16000}, {48000, 8000}};

// The zeros come first and are added to n, so the result has n + silence samples. The sine starts
// at phase zero right after them, which lets a test compute the expected output from the time
// alone.
std::vector<int16_t> Sine(int rate, double hz, int n, double amplitude, int silence = 0) {
  std::vector<int16_t> v(static_cast<size_t>(n + silence), 0);
  for (int i = 0; i < n; ++i)
    v[silence + i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

TEST(PolyphaseResample, LookaheadAndConsumptionFollowTheRatio) {
  resample_context_t ctx;
  ASSERT_EQ(resample_init(&ctx, 1, 16000, 48000, 16, 16), 0);
  // L is the input step and M the number of output phases: 16000 to 48000 reduces to 1:3, so three
  // outputs are made for each input sample.
  EXPECT_EQ(ctx.L, 1);
  EXPECT_EQ(ctx.M, 3);
  EXPECT_EQ(resample_src_size(&ctx, 0), 510);
  // 1920 bytes are 960 output samples, which use up 320 inputs on top of the 255 of look-ahead.
  // Sizes are in bytes throughout.
  EXPECT_EQ(resample_src_size(&ctx, 1920), 2 * (255 + 320));
  // 320 samples after 255 of silence: 960 out, 255 kept for the next block.
  std::vector<int16_t> in(kLookahead + 320, 1000);
  std::vector<int16_t> out(2000, 0);
  int remaining = -1;
  EXPECT_EQ(resample_process(&ctx, in.data(), static_cast<int>(in.size() * 2), &remaining, out.data(), 4000),
            1920);
  EXPECT_EQ(remaining, kLookahead * 2);
  EXPECT_EQ(ctx.phase, 0);
  // Output room limits the output; the phase carries over.
  ASSERT_EQ(resample_reset(&ctx), 0);
  EXPECT_EQ(
      resample_process(&ctx, in.data(), static_cast<int>(in.size() * 2), &remaining, out.data(), 2 * 100),
      200);
  // 100 outputs are 33 full rounds of three phases and one more: 33 input samples are consumed and
  // the next output starts at phase 1.
  EXPECT_EQ(ctx.phase, 1);
  EXPECT_EQ(remaining, static_cast<int>(in.size() * 2) - 33 * 2);
  // Too little input or no room: nothing, all kept.
  EXPECT_EQ(resample_process(&ctx, in.data(), 2 * 255, &remaining, out.data(), 4000), 0);
  EXPECT_EQ(remaining, 510);
  // One byte of room cannot hold a 16-bit sample.
  EXPECT_EQ(resample_process(&ctx, in.data(), 2000, &remaining, out.data(), 1), 0);
  EXPECT_EQ(remaining, 2000);
  // A null source or a null remaining pointer gives 0 on a live context; -1 is what a released one
  // answers.
  EXPECT_EQ(resample_process(&ctx, nullptr, 2000, &remaining, out.data(), 100), 0);
  EXPECT_EQ(resample_process(&ctx, in.data(), 2000, nullptr, out.data(), 100), 0);

  // Down by 3 in stereo: each output consumes three frames.
  resample_context_t down;
  ASSERT_EQ(resample_init(&down, 2, 48000, 16000, 16, 16), 0);
  EXPECT_EQ(resample_src_size(&down, 0), 2 * 255 * 2);
  std::vector<int16_t> st(2 * (kLookahead + 960), 0);
  std::vector<int16_t> so(2 * 400);
  // 1215 frames hold 320 steps of three beyond the look-ahead, and 320 stereo frames are 1280
  // bytes, within the 1600 allowed.
  EXPECT_EQ(resample_process(&down, st.data(), static_cast<int>(st.size() * 2), &remaining, so.data(), 1600),
            1280);
  EXPECT_EQ(remaining, 2 * 2 * kLookahead);
}

TEST(PolyphaseResample, RefusesOtherRatiosFormatsAndReleasedContexts) {
  resample_context_t ctx;
  const int16_t in[600] = {};
  int16_t out[600];
  int remaining = 0;
  EXPECT_EQ(resample_init(nullptr, 1, 16000, 48000, 16, 16), -1);
  const struct {
    int ch, in, out, bits;
  } refused[] = {{1, 44100, 48000, 16}, {1, 16000, 16000, 16}, {1, 8000, 32000, 16}, {3, 16000, 48000, 16},
                 {0, 16000, 48000, 16}, {1, 16000, 48000, 8},  {1, 0, 48000, 16},    {1, -16000, 48000, 16}};
  for (const auto& r : refused) {
    EXPECT_EQ(resample_init(&ctx, r.ch, r.in, r.out, r.bits, r.bits), -1)
        << r.ch << " " << r.in << " " << r.out;
    // A failed init still writes the mark. The context is an uninitialised local, so this is what
    // lets the calls below refuse it instead of working on stray values.
    EXPECT_EQ(ctx.mark, kPcmContextReleased);
    EXPECT_EQ(resample_process(&ctx, in, sizeof in, &remaining, out, sizeof out), -1);
    EXPECT_EQ(resample_src_size(&ctx, 0), -1);
    EXPECT_EQ(resample_reset(&ctx), -1);
  }
  // 24000 <-> 48000 reduce to the same tables as 8000 <-> 16000.
  ASSERT_EQ(resample_init(&ctx, 1, 24000, 48000, 16, 16), 0);
  EXPECT_EQ(ctx.filter, FILTER_I1O2B12N256);
  ASSERT_EQ(resample_uninit(&ctx), 0);
  // The first uninit releases the context, so a second one is refused like any other call on it.
  EXPECT_EQ(resample_uninit(&ctx), -1);
  EXPECT_EQ(resample_process(&ctx, in, sizeof in, &remaining, out, sizeof out), -1);
}

// A passband tone comes out at full level, delayed by 128 input samples, with everything else at
// least 65 dB down (the 1:6 down-sampler's design); a constant comes out as itself (each phase sums to one).
TEST(PolyphaseResample, PassbandToneComesThroughLinearPhaseWithTheStatedDelay) {
  for (const Ratio& r : kRatios) {
    SCOPED_TRACE(std::to_string(r.in) + " -> " + std::to_string(r.out));
    resample_context_t ctx;
    ASSERT_EQ(resample_init(&ctx, 1, r.in, r.out, 16, 16), 0);
    // Inside the passband of both rates: 2400 Hz for 8000 to 48000.
    const double hz = 0.3 * std::min(r.in, r.out);
    const int n = r.in / 4;
    const auto x = Sine(r.in, hz, n, 20000.0, kLookahead);
    std::vector<int16_t> y(static_cast<size_t>(n) * r.out / r.in + 16);
    int remaining = 0;
    const int bytes = resample_process(&ctx, x.data(), static_cast<int>(x.size() * 2), &remaining, y.data(),
                                       static_cast<int>(y.size() * 2));
    y.resize(static_cast<size_t>(bytes / 2));
    // The leading silence supplies the whole look-ahead, so the n signal samples give exactly
    // their share of output: 2000 at 8000 Hz become 12000 at 48000 Hz.
    ASSERT_EQ(static_cast<int>(y.size()), n * r.out / r.in);
    // Output j stands for input time j * in / out - 128.
    double err = 0, sig = 0;
    // The first half is skipped because windows that still reach into the silence give the tone's
    // onset, not its steady level.
    for (size_t j = y.size() / 2; j < y.size(); ++j) {
      // For 8000 to 48000, output 6000 stands for input time 6000 / 6 - 128 = 872.
      const double t = static_cast<double>(j) * r.in / r.out - kDelayIn;
      const double want = 20000.0 * std::sin(2 * M_PI * hz * t / r.in);
      err += (y[j] - want) * (y[j] - want);
      sig += want * want;
    }
    // The error is taken against the ideal delayed sine, so a wrong gain, a wrong delay and
    // distortion all lower this one figure.
    EXPECT_GT(10 * std::log10(sig / err), 65.0);

    ASSERT_EQ(resample_init(&ctx, 1, r.in, r.out, 16, 16), 0);
    // The constant fills the look-ahead as well, so the first output is already at full level and
    // no ramp has to be skipped.
    std::vector<int16_t> dc(static_cast<size_t>(kLookahead + r.in / 50), 12345);
    std::vector<int16_t> z(static_cast<size_t>(r.out / 50) + 8);
    const int got = resample_process(&ctx, dc.data(), static_cast<int>(dc.size() * 2), &remaining, z.data(),
                                     static_cast<int>(z.size() * 2));
    ASSERT_GT(got, 0);
    for (int j = 0; j < got / 2; ++j) ASSERT_NEAR(z[j], 12345, 1) << j;
  }
}

TEST(PolyphaseResample, StereoFiltersEachChannelAsMono) {
  for (const Ratio& r : kRatios) {
    SCOPED_TRACE(std::to_string(r.in) + " -> " + std::to_string(r.out));
    // The channels differ in frequency, level and sign, so a leak or a swap between them breaks
    // the exact comparison.
    const auto left = Sine(r.in, 0.11 * r.in, 2000, 15000.0);
    const auto right = Sine(r.in, 0.07 * r.in, 2000, -9000.0);
    std::vector<int16_t> both(4000);
    for (int i = 0; i < 2000; ++i) both[2 * i] = left[i], both[2 * i + 1] = right[i];
    resample_context_t m, s;
    // The largest case is 1:6: 2000 - 255 = 1745 steps give 10470 samples, which fit in 13000, so
    // room never cuts a run short.
    std::vector<int16_t> yl(13000), yr(13000), ys(26000);
    int rem = 0;
    ASSERT_EQ(resample_init(&m, 1, r.in, r.out, 16, 16), 0);
    const int nl = resample_process(&m, left.data(), 4000, &rem, yl.data(), 26000);
    // A fresh init starts the right channel at phase 0, as the stereo run starts.
    ASSERT_EQ(resample_init(&m, 1, r.in, r.out, 16, 16), 0);
    const int nr = resample_process(&m, right.data(), 4000, &rem, yr.data(), 26000);
    ASSERT_EQ(resample_init(&s, 2, r.in, r.out, 16, 16), 0);
    const int ns = resample_process(&s, both.data(), 8000, &rem, ys.data(), 52000);
    ASSERT_EQ(nl, nr);
    ASSERT_EQ(ns, 2 * nl);
    for (int j = 0; j < nl / 2; ++j) {
      ASSERT_EQ(ys[2 * j], yl[j]) << j;
      ASSERT_EQ(ys[2 * j + 1], yr[j]) << j;
    }
  }
}

TEST(PolyphaseResample, FullScaleClampsInsteadOfWrapping) {
  resample_context_t ctx;
  ASSERT_EQ(resample_init(&ctx, 1, 8000, 16000, 16, 16), 0);
  // A full-scale square wave overshoots (Gibbs); the overshoot must clamp, never wrap.
  std::vector<int16_t> x(2000);
  // The level flips every 20 samples, a 200 Hz square wave at 8000 Hz.
  for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 20) % 2 ? -32768 : 32767;
  std::vector<int16_t> y(4000);
  int rem = 0;
  const int n = resample_process(&ctx, x.data(), 4000, &rem, y.data(), 8000) / 2;
  int clamped = 0;
  for (int j = 1; j < n; ++j) {
    // A wrapped overshoot would jump by nearly 65536 between neighbours, while the filter spreads
    // a real edge over several outputs. The subtraction is done in int, so it cannot overflow
    // itself.
    ASSERT_LT(std::abs(y[j] - y[j - 1]), 40000) << j;
    clamped += y[j] == 32767 || y[j] == -32768;
  }
  // Without a sample at either limit the clamp would not have been exercised and the loop above
  // would prove little.
  EXPECT_GT(clamped, 0);
}

TEST(PolyphaseResample, CommittedTablesMatchTheirDesignScript) {
  const std::string cmd =
      "/usr/bin/python3 " KYZ_SOURCE_DIR "/src/pcm/design/design_resample_filters.py --check";
  // Zero needs the interpreter to start and the script to exit with success, so a machine without
  // python3 at this path fails here too.
  EXPECT_EQ(system(cmd.c_str()), 0);
  for (const RESAMPLE_TABLE_ROW& row : RESAMPLE_TABLE_LONG) {
    for (int p = 0; p < row.M; ++p) {
      // The phases lie one after another in a flat array, each row.taps long.
      const float* h = row.filter + p * row.taps;
      // The 0.0 makes accumulate add in double; an integer start value would cut every partial sum
      // to a whole number.
      EXPECT_NEAR(std::accumulate(h, h + row.taps, 0.0), 1.0, 1e-6)
          << row.L << ":" << row.M << " phase " << p;
    }
  }
}

}  // namespace
