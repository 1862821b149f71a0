#include "session/qos/audio_quality.h"

#include <algorithm>
#include <cmath>

namespace nskyz {
namespace av {

namespace {

constexpr int kMaxScore = 45;

// k * polynomial(br) * 10, truncated.
int Poly(double k, double br, double c0, double c1, double c2, double c3, double c4) {
  const double v = c0 + c1 * br + c2 * br * br + c3 * br * br * br + c4 * br * br * br * br;
  return static_cast<int>(k * v * 10);
}

int ClampScore(int v) { return std::min(std::max(v, 0), kMaxScore); }

}  // namespace

int32_t BitrateNomalized(uint32_t codec, int32_t sampleRate, int32_t bitRate) {
  if (sampleRate < 1 || bitRate < 1) return 0;
  static const int32_t kAac[] = {16000, 24000, 32000, 48000, 64000};
  static const int32_t kSilk[] = {10000, 13000, 16000, 20000, 25000, 30000};
  static const int32_t kOpus[] = {10000, 12000, 13000, 15000, 18000, 20000};
  const int32_t target = bitRate + 500;
  const int32_t* steps;
  int count;
  int32_t cap;
  if (sampleRate == 48000) {
    steps = kAac;
    count = 5;
    cap = 64000;
  } else {
    steps = codec == kQualityCodecSilk ? kSilk : kOpus;
    count = sampleRate < 16000 ? 3 : 6;
    cap = codec == kQualityCodecSilk ? (sampleRate < 16000 ? 16000 : 30000) : 20000;
  }
  int32_t result = target;
  for (int i = 0; i < count; ++i) {
    if (steps[i] >= target) {
      result = steps[i];
      break;
    }
  }
  return std::min(result, cap);
}

double CalSmallBreak(int32_t n) { return (250.1736 * std::log10(n + 8.0048) - 228.0361) * 0.5; }

double CalLargeBreak(int32_t n) {
  const double x = n;
  return 431.9825 + 21.3218 * std::sqrt(x) - 92.9072 * x + 53.1527 * std::pow(x, 1.5) - 14.4042 * x * x +
         1.847 * std::pow(x, 2.5) - 0.0899 * x * x * x;
}

uint16_t GetAvgAudioQuality(uint32_t codec, int32_t rate, uint32_t, int32_t bitRate, uint32_t,
                            uint32_t largeBreaks, uint32_t smallBreaks, uint32_t* lowFlags) {
  uint32_t flags = lowFlags ? *lowFlags : 0;
  const double br = BitrateNomalized(codec, rate, bitRate) / 1000.0;
  const int32_t L = static_cast<int32_t>(std::min<uint64_t>(3ull * largeBreaks, 60));
  const int32_t S = static_cast<int32_t>(std::min<uint64_t>(3ull * smallBreaks, 60));
  double q = (CalLargeBreak(L) - CalSmallBreak(S)) / 100;
  q = std::min(std::max(q, 0.0), 4.5);
  if (q * 10 < 33 && br > 0) flags ^= 1u;
  const double k = q >= 4.34 ? 1.0 : q / 4.33;
  const int qs = static_cast<int>(q * 10);
  int a = 0;
  int b = 0;
  if (rate > 16000) {
    b = qs;
    if (codec == kQualityCodecAac || rate == 48000) {
      a = rate == 48000 && br > 0 ? Poly(k, br, 2.093, 0.09133, -0.001563, 9.311e-6, 0) : b;
      if (br < 24 && br > 0) flags ^= 4u;
    } else {
      a = b;
    }
  } else if (codec == kQualityCodecOpus) {
    b = qs;
    a = rate == 16000 && br > 0 ? Poly(k, br, -6.219, 2.257, -0.1929, 0.007448, -0.0001077) : 0;
    if (br < 13 && br > 0) flags ^= 4u;
  } else if (codec == kQualityCodecSilk) {
    if ((rate == 8000 || rate == 12000) && br > 0) {
      a = Poly(k, br, 2.787, 0.085, -0.002457, 0, 0);
      b = Poly(k, br, 1.2479 - 0.3306, 0.3322, -0.0144, 0.00027059, -1.8545e-6);
      flags ^= 2u;
    } else if (rate == 16000 && br > 0) {
      a = Poly(k, br, 1.558, 0.3438, -0.01369, 0.0001841, 0);
      b = Poly(k, br, 3.0029, 0.069, -0.000848, 0, 0);
    }
    if (br < 16 && br > 0) flags ^= 4u;
  } else {
    a = b = qs;
  }
  if (lowFlags) *lowFlags = std::min(flags, 7u);
  return static_cast<uint16_t>(ClampScore(a) | (ClampScore(b) << 8));
}

uint16_t GetMultiAudioQuality(int32_t count, const uint32_t* weights, const uint32_t* words, uint8_t* valid) {
  uint64_t low = 0;
  uint64_t high = 0;
  uint64_t total = 0;
  for (int32_t i = 0; weights && words && i < count; ++i) {
    low += static_cast<uint64_t>(weights[i]) * (words[i] & 255u);
    high += static_cast<uint64_t>(weights[i]) * (words[i] >> 8);
    total += weights[i];
  }
  if (total < 1) {
    if (valid) *valid = 0;
    return 0;
  }
  if (valid) *valid = 1;
  const uint64_t a = std::min<uint64_t>(low / total, kMaxScore);
  const uint64_t b = std::min<uint64_t>(high / total, kMaxScore);
  return static_cast<uint16_t>(a | (b << 8));
}

uint32_t GetMultiQualityLow(const uint32_t* flags, int32_t count) {
  if (count < 1 || !flags) return 0;
  uint32_t out = 0;
  for (uint32_t bit = 0; bit < 3; ++bit) {
    int set = 0;
    for (int32_t i = 0; i < count; ++i) set += (flags[i] >> bit) & 1u;
    if (2 * set >= count) out |= 1u << bit;
  }
  return out;
}

}  // namespace av
}  // namespace nskyz
