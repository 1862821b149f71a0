/*
 * Splits 16-bit audio into a low and a high band and joins them again, using half the sum and half
 * the difference of two all-pass branches. At 32 kHz the branches take alternate samples, and at
 * 48 kHz both take each sample. Analysis and synthesis keep separate histories in the state, which
 * carry over between calls. Both rates use the same floats with different meanings, so call
 * Split_Init before the first block and when changing rate.
 */
#include "dsp/split/band_split.h"

#include <cstring>

#include "dsp/sample_convert.h"

namespace {

constexpr float kChainA[3] = {0.054237172f, 0.3988274f, 0.86293155f};
constexpr float kChainB[2] = {0.6211261f, 0.19971976f};
constexpr int kBranchBIn = 12;
constexpr int kBranchBOut = 17;
constexpr int kBranchAOut = 6;

// First-order all-pass sections in series: y = xp + (x - yp) * a.
float Chain(float x, const float* a, int sections, float* xp, float* yp) {
  // Each section's output is the next one's input, and xp[s] and yp[s] keep that section's
  // previous input and output.
  for (int s = 0; s < sections; ++s) {
    const float y = xp[s] + (x - yp[s]) * a[s];
    xp[s] = x;
    yp[s] = y;
    x = y;
  }
  return x;
}

// All-pass of a denominator d[0..order] (d[0] = 1, numerator reversed) in direct form:
// y = x(n-order) + sum_k d_k (x(n-order+k) - y(n-k)). xh/yh hold the last `order` values, newest first.
float AllPass(float x, const float* d, int order, float* xh, float* yh) {
  float y = xh[order - 1];
  // For order 2 this gives y = x(n-2) + d1 (x(n-1) - y(n-1)) + d2 (x(n) - y(n-2)). d[0] is not
  // read, as it is taken to be 1.
  for (int k = 1; k <= order; ++k) {
    const float xk = k == order ? x : xh[order - 1 - k];
    y += d[k] * (xk - yh[k - 1]);
  }
  // Shifting from the oldest slot down copies each value before it is overwritten.
  for (int k = order - 1; k > 0; --k) {
    xh[k] = xh[k - 1];
    yh[k] = yh[k - 1];
  }
  xh[0] = x;
  yh[0] = y;
  return y;
}

void AllPassPair(float x, float* part, float* a, float* b) {
  *a = AllPass(x, A0_48k, 6, part, part + kBranchAOut);
  *b = AllPass(x, A1_48k, 5, part + kBranchBIn, part + kBranchBOut);
}

}  // namespace

extern "C" {

// AllPassPair uses these tables above their definition through the header's extern declarations,
// which also give the const arrays external linkage.
const float A0_48k[7] = {1.0f, -2.8662627f, 4.7002592f, -4.5589814f, 2.898684f, -1.0690633f, 0.19608478f};
const float A1_48k[6] = {1.0f, -2.3334537f, 3.0986574f, -2.2617552f, 0.98806876f, -0.18346727f};

int Split_Init(KYZ_Split_memory* state) {
  std::memset(state, 0, sizeof *state);
  return 0;
}

void SplitQMF(const int16_t* in, int n, int16_t* low, int16_t* high, float* chainAIn, float* chainAOut,
              float* chainBIn, float* chainBOut) {
  // An odd n leaves its last sample unread: n = 5 makes two pairs.
  for (int i = 0; i < n / 2; ++i) {
    const float a = Chain(in[2 * i + 1], kChainA, 3, chainAIn, chainAOut);
    const float b = Chain(in[2 * i], kChainB, 2, chainBIn, chainBOut);
    low[i] = kyz_dsp::SatTrunc16((a + b) / 2);
    high[i] = kyz_dsp::SatTrunc16((a - b) / 2);
  }
}

int Split_Process(KYZ_Split_memory* state, const int16_t* in, int n, int sampleRate, int16_t* low,
                  int* lowLength, int16_t* high, int* highLength) {
  if (n < 0) return -1;
  float* part = state->analysis;
  if (sampleRate == 32000) {
    SplitQMF(in, n, low, high, part, part + kBranchAOut, part + kBranchBIn, part + kBranchBOut);
    *lowLength = *highLength = n / 2;
    return 0;
  }
  if (sampleRate != 48000) return -1;
  // Every sample runs through both branches; only whole groups of three give a low-band sample.
  const int lowCount = n / 3;
  for (int i = 0; i < n; ++i) {
    float a, b;
    AllPassPair(in[i], part, &a, &b);
    // The filters advance on each sample even when the low result is dropped. For n = 10, lowCount
    // is 3, so index 9 is skipped rather than written past the reported length. The count by three
    // restarts with each call, so blocks that are multiples of 3 keep the low band evenly spaced.
    if (i % 3 == 0 && i / 3 < lowCount) low[i / 3] = kyz_dsp::SatTrunc16((a + b) / 2);
    high[i] = kyz_dsp::SatTrunc16((a - b) / 2);
  }
  *lowLength = lowCount;
  *highLength = n;
  return 0;
}

int Synth_Process(KYZ_Split_memory* state, const int16_t* low, const int16_t* high, int sampleRate,
                  int16_t* out, int n) {
  if (n < 0) return -1;
  float* part = state->synthesis;
  if (sampleRate == 32000) {
    for (int i = 0; i < n / 2; ++i) {
      // Up to truncation, low - high is the analysis chain B output and low + high the chain A
      // output. Each now passes through the other chain, so even and odd samples have both been
      // through A and B and their phase responses match.
      const float d = static_cast<float>(low[i]) - high[i];
      const float s = static_cast<float>(low[i]) + high[i];
      out[2 * i] = kyz_dsp::SatTrunc16(Chain(d, kChainA, 3, part, part + kBranchAOut));
      out[2 * i + 1] = kyz_dsp::SatTrunc16(Chain(s, kChainB, 2, part + kBranchBIn, part + kBranchBOut));
    }
    return 0;
  }
  if (sampleRate != 48000) return -1;
  // The low band up-sampled by 3 with zero insertion (gain 3), through the same pair.
  const int lowCount = n / 3;
  for (int i = 0; i < n; ++i) {
    // The factor 3 makes up for the two zeros inserted after each low-band sample. The high band
    // is already at the output rate and is added unfiltered below.
    const float x = i % 3 == 0 && i / 3 < lowCount ? 3.0f * low[i / 3] : 0.0f;
    float a, b;
    AllPassPair(x, part, &a, &b);
    out[i] = kyz_dsp::SatTrunc16((a + b) / 2 + high[i]);
  }
  return 0;
}

}  // extern "C"
