// jdsp_radix2_core.h: the radix-2 stage count and bit reversal, and the bodies of the real-valued FFT
// pair with the source of their twiddles left open, so that the on-the-fly routines and the
// table-driven ones run the very same butterflies. Internal to the library.
#pragma once

#include <utility>

namespace kyz_dsp {

constexpr float kJdspTwoPi = 6.28318530718f;
constexpr int kJdspRealMaxStages = 19;
constexpr int kJdspComplexMaxStages = 15;

// log2 n by counting doublings from 1 up to the limit; -1 when n is not such a power of two (>= 2).
inline int JdspStages(int n, int limit) {
  long long c = 1;
  for (int count = 1; count <= limit; ++count) {
    c *= 2;
    if (c == n) return count;
  }
  return -1;
}

template <class T>
void JdspBitReverse(T* x, int n) {
  for (int i = 0, j = 0; i < n - 1; ++i) {
    if (i < j) std::swap(x[i], x[j]);
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
}

// Forward real FFT, half-complex result. twiddle(stage, j, angle, &c, &s) gives the rotation of
// position j in the stage of quarter length 2^(stage-2), the angle accumulated as the routine does.
template <class Twiddle>
void JdspRealForward(float* x, int n, Twiddle twiddle) {
  JdspBitReverse(x, n);
  for (int i = 0; i < n; i += 2) {
    const float t = x[i];
    x[i] = t + x[i + 1];
    x[i + 1] = t - x[i + 1];
  }
  for (int q = 1, stage = 2; 4 * q <= n; q *= 2, ++stage) {
    const float e = kJdspTwoPi / static_cast<float>(4 * q);
    for (int i = 0; i < n; i += 4 * q) {
      const float t = x[i];
      x[i] = t + x[i + 2 * q];
      x[i + 2 * q] = t - x[i + 2 * q];
      x[i + 3 * q] = -x[i + 3 * q];
      float a = 0.0f;
      for (int j = 1; j < q; ++j) {
        a += e;
        float c, s;
        twiddle(stage, j, a, &c, &s);
        const int p1 = i + j, p2 = i + 2 * q - j, p3 = i + 2 * q + j, p4 = i + 4 * q - j;
        const float t1 = x[p3] * c + x[p4] * s;
        const float t2 = x[p3] * s - x[p4] * c;
        x[p4] = x[p2] - t2;
        x[p3] = -x[p2] - t2;
        x[p2] = x[p1] - t1;
        x[p1] = x[p1] + t1;
      }
    }
  }
}

// Split-radix index sets: starts b and steps d, the first b0/d0, each next b = 2d - span, d = 4d.
template <class Body>
void JdspIndexSets(int n, int b, int d, int span, Body body) {
  while (b < n - 1) {
    for (int i = b; i < n; i += d) body(i);
    b = 2 * d - span;
    d *= 4;
  }
}

// Inverse real FFT of a half-complex input, divided by n. twiddle(stage, j, N, &c1, &s1, &c3, &s3);
// overR(v) is v / sqrt(2) as the routine forms it.
template <class Twiddle, class OverR>
void JdspRealInverse(float* x, int n, int m, Twiddle twiddle, OverR overR) {
  for (int stage = 1; stage < m; ++stage) {
    const int N = n >> (stage - 1);
    const int q = N / 4;
    const int e8 = N / 8;
    JdspIndexSets(n, 0, 2 * N, N, [&](int i) {
      const float h = x[i] - x[i + 2 * q];
      x[i] = x[i] + x[i + 2 * q];
      x[i + q] = 2.0f * x[i + q];
      const float x3 = x[i + 3 * q];
      x[i + 2 * q] = h - 2.0f * x3;
      x[i + 3 * q] = h + 2.0f * x3;
      if (q > 1) {
        const int a = i + e8, b = i + e8 + q, c = i + 2 * q + e8, d = i + 3 * q + e8;
        const float t1 = overR(x[b] - x[a]);
        const float t2 = -overR(x[d] + x[c]);
        x[a] = x[a] + x[b];
        x[b] = x[d] - x[c];
        x[c] = 2.0f * (t2 - t1);
        x[d] = 2.0f * (t1 + t2);
      }
    });
    if (N < 16) continue;
    for (int j = 1; j < e8; ++j) {
      float c1, s1, c3, s3;
      twiddle(stage, j, N, &c1, &s1, &c3, &s3);
      JdspIndexSets(n, 0, 2 * N, N, [&](int i) {
        const int p1 = i + j, p2 = i + q - j, p3 = i + 2 * q - j, p4 = i + 4 * q - j;
        const int m2 = i + q + j, m3 = i + 2 * q + j, m4 = i + 3 * q + j, m5 = i + 3 * q - j;
        const float u1 = x[p1] - x[p3];
        x[p1] = x[p1] + x[p3];
        const float u2 = x[p2] - x[m2];
        x[p2] = x[p2] + x[m2];
        const float g1 = x[p4] + x[m3];
        x[p3] = x[p4] - x[m3];
        const float g2 = x[m4] + x[m5];
        x[m2] = x[m4] - x[m5];
        x[m3] = (u2 - g1) * s1 + (u1 - g2) * c1;
        x[m5] = (u1 - g2) * s1 - (u2 - g1) * c1;
        x[m4] = (u1 + g2) * c3 - (u2 + g1) * s3;
        x[p4] = (u2 + g1) * c3 + (u1 + g2) * s3;
      });
    }
  }
  JdspIndexSets(n, 0, 4, 2, [&](int i) {
    const float t = x[i];
    x[i] = t + x[i + 1];
    x[i + 1] = t - x[i + 1];
  });
  JdspBitReverse(x, n);
  const float scale = static_cast<float>(n);
  for (int i = 0; i < n; ++i) x[i] /= scale;
}

}  // namespace kyz_dsp
