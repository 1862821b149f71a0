// signals.h: deterministic test signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dsp_test {

inline std::vector<double> RandomDoubles(size_t n, uint32_t seed, double scale = 1.0) {
  // A fixed seed gives the same engine sequence on each run, so a failing test can be repeated.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-scale, scale);
  std::vector<double> v(n);
  for (double& x : v) x = dist(rng);
  return v;
}

inline std::vector<int16_t> RandomSamples(size_t n, uint32_t seed, int amplitude = 20000) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  std::vector<int16_t> v(n);
  // The cast is lossless only while amplitude is at most 32767.
  for (int16_t& x : v) x = static_cast<int16_t>(dist(rng));
  return v;
}

inline std::vector<int16_t> Tone(size_t n, double freqHz, double rateHz, double amplitude,
                                 double phase = 0.0) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    // Rounds to the nearest integer instead of cutting toward zero. Keep the amplitude at or below
    // 32767, or the cast no longer holds the value.
    v[i] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2.0 * M_PI * freqHz * i / rateHz + phase)));
  }
  return v;
}

template <class T>
std::vector<double> ToDoubles(const std::vector<T>& v) {
  // Each element is widened by the range constructor; int16_t values convert exactly.
  return std::vector<double>(v.begin(), v.end());
}

}  // namespace dsp_test
