// silk_signals.h: small synthetic signals the SILK tests share.
// Threads: pure functions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace silk_test {

// An AR(2) resonance at hz, driven by white noise.
inline std::vector<int16_t> Resonance(double hz, int rate, int n, unsigned seed) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd(0, 300);
  const double r = 0.97, th = 2 * M_PI * hz / rate;
  double y1 = 0, y2 = 0;
  std::vector<int16_t> x(n);
  for (int i = 0; i < n; i++) {
    const double v = nd(g) + 2 * r * std::cos(th) * y1 - r * r * y2;
    y2 = y1;
    y1 = v;
    x[i] = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
  }
  return x;
}

}  // namespace silk_test
