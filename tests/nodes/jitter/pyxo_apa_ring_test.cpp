// The output history kept as a ring gives every frame exactly what the flat, shifted history gave:
// the previous code runs beside it on the same input (speech-like tones, noise, silence, full-scale
// squares) while the scale moves between 75, 100 and 150, at every rate the jitter node uses, mono
// and stereo, long enough for the history to wrap many times and after resets and rate changes.
#include "nodes/jitter/pyxo_apa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "nodes/jitter/apa_linear_history_oracle.h"

namespace {

using Pcm = std::vector<int16_t>;

struct Case {
  int rate;
  int channels;
  int window;
  int corr;
  bool quality;
  int maxChangeMs;
};

// One 20 ms frame k of a signal that changes character every few frames.
Pcm Frame(const Case& c, int k, std::mt19937* rng) {
  const int n = c.rate / 50;
  Pcm out(static_cast<size_t>(n * c.channels));
  std::normal_distribution<double> noise(0.0, 3000.0);
  const int kind = (k / 7) % 5;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(k * n + i) / c.rate;
    double v = 0;
    switch (kind) {
      case 0:  // voiced: a pitch that glides, with harmonics
        v = 9000 * std::sin(2 * M_PI * (140 + 30 * std::sin(t * 3)) * t) +
            4000 * std::sin(2 * M_PI * 2 * (140 + 30 * std::sin(t * 3)) * t);
        break;
      case 1:
        v = noise(*rng);
        break;
      case 2:
        v = 0;
        break;
      case 3:  // full-scale square at 200 Hz
        v = std::fmod(t * 200, 1.0) < 0.5 ? 32767 : -32768;
        break;
      default:
        v = 20 * std::sin(2 * M_PI * 300 * t);  // very quiet
        break;
    }
    const int16_t s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    for (int ch = 0; ch < c.channels; ++ch)
      out[static_cast<size_t>(i * c.channels + ch)] = static_cast<int16_t>(ch == 0 ? s : s / 2);
  }
  return out;
}

TEST(ApaRingHistory, EveryFrameMatchesTheShiftedHistory) {
  const Case cases[] = {
      {8000, 1, 1, 1, true, 20},  {16000, 1, 2, 1, true, 20},  {16000, 2, 2, 1, true, 20},
      {32000, 1, 4, 2, true, 20}, {48000, 1, 6, 3, false, 20}, {48000, 2, 6, 3, false, 0},
      {16000, 1, 1, 1, false, 0}, {44100, 2, 1, 1, true, 5},
  };
  const int scales[] = {100, 75, 150, 75, 75, 150, 100, 150, 150, 75};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels << " window " << c.window << " corr "
                                    << c.corr << " maxChangeMs " << c.maxChangeMs);
    PYXO_APA_HANDLE ours = nullptr;
    apa_linear_oracle::pyxo_apa_state_t* theirs = nullptr;
    ASSERT_EQ(0, pyxo_apa_init(&ours));
    ASSERT_EQ(0, apa_linear_oracle::linear_apa_init(&theirs));
    ASSERT_EQ(0, pyxo_apa_set_rate(ours, c.rate, c.channels));
    ASSERT_EQ(0, apa_linear_oracle::linear_apa_set_rate(theirs, c.rate, c.channels));
    pyxo_apa_set_complexity_options(ours, c.window, c.corr);
    apa_linear_oracle::linear_apa_set_complexity_options(theirs, c.window, c.corr);
    if (c.quality) {
      pyxo_apa_set_quality(ours, 0.0f, 4, 4);
      apa_linear_oracle::linear_apa_set_quality(theirs, 0.0f, 4, 4);
    }
    const int maxChange = c.maxChangeMs * c.channels * c.rate / 1000;
    std::mt19937 rngA(c.rate + c.channels);
    int changed = 0;
    // 600 frames of up to 30 ms each pass the 12288-sample history many times over.
    for (int k = 0; k < 600; ++k) {
      if (k == 300) {  // a reset and a rate set again start both histories over
        pyxo_apa_reset(ours);
        apa_linear_oracle::linear_apa_reset(theirs);
        ASSERT_EQ(0, pyxo_apa_set_rate(ours, c.rate, c.channels));
        ASSERT_EQ(0, apa_linear_oracle::linear_apa_set_rate(theirs, c.rate, c.channels));
      }
      const int scale = scales[(k / 3) % 10];
      pyxo_apa_set_scale(ours, scale);
      apa_linear_oracle::linear_apa_set_scale(theirs, scale);
      const Pcm in = Frame(c, k, &rngA);
      Pcm a(in.size() * 2, 0x5A5A);
      Pcm b(in.size() * 2, 0x5A5A);
      int na = -1;
      int nb = -1;
      const int ra = pyxo_apa_exec(ours, in.data(), static_cast<int>(in.size()), maxChange, a.data(), &na);
      const int rb = apa_linear_oracle::linear_apa_exec(theirs, in.data(), static_cast<int>(in.size()),
                                                        maxChange, b.data(), &nb);
      ASSERT_EQ(rb, ra) << "frame " << k;
      ASSERT_EQ(nb, na) << "frame " << k;
      ASSERT_EQ(b, a) << "frame " << k;
      if (na != static_cast<int>(in.size())) ++changed;
    }
    // The comparison covered frames that were really cut or stretched.
    EXPECT_GT(changed, 50);
    pyxo_apa_exit(&ours);
    apa_linear_oracle::linear_apa_exit(&theirs);
  }
}

}  // namespace
