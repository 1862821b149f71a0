// ooura_core.h: the split-table radix-4 FFT shared by the double-precision package and its
// single-precision counterparts. Internal to the library.
//
// Tables follow the package's calling conventions: w[0..nw) holds nw/2 complex twiddles
// e^(i*pi*m/nw) (a quarter circle, m < nw/2), built by MakeWt; the cosine table of the real
// transforms follows at w + nw, built by MakeCt. A table built for a length serves every shorter one:
// the complex stages read it with a stride.
// Threads: stateless; the caller's tables and data belong to one thread at a time.
#pragma once

#include <cmath>
#include <utility>

namespace kyz_dsp {
namespace fft {

// Angles of the single-precision tables are formed in float from pi/4 as a float.
template <class T>
struct Angle {
  static T Delta(int parts) { return static_cast<T>(std::atan(1.0) / parts); }
};
template <>
struct Angle<float> {
  static float Delta(int parts) { return static_cast<float>(M_PI / 4) / static_cast<float>(parts); }
};

template <class T>
void MakeWt(int nw, int* ip, T* w) {
  ip[0] = nw;
  ip[1] = 1;
  if (nw <= 2) return;
  const int nwh = nw >> 1;
  const T delta = Angle<T>::Delta(nwh);
  w[0] = 1;
  w[1] = 0;
  w[nwh] = static_cast<T>(std::cos(static_cast<double>(delta * static_cast<T>(nwh))));
  w[nwh + 1] = w[nwh];
  for (int j = 2; j < nwh; j += 2) {
    const double angle = static_cast<double>(delta * static_cast<T>(j));
    const T x = static_cast<T>(std::cos(angle));
    const T y = static_cast<T>(std::sin(angle));
    w[j] = x;
    w[j + 1] = y;
    w[nw - j] = y;
    w[nw - j + 1] = x;
  }
}

template <class T>
void MakeCt(int nc, int* ip, T* c) {
  ip[1] = nc;
  if (nc <= 1) return;
  const int nch = nc >> 1;
  const T delta = Angle<T>::Delta(nch);
  c[0] = static_cast<T>(std::cos(static_cast<double>(delta * static_cast<T>(nch))));
  c[nch] = static_cast<T>(0.5) * c[0];
  for (int j = 1; j < nch; ++j) {
    const double angle = static_cast<double>(delta * static_cast<T>(j));
    c[j] = static_cast<T>(0.5 * std::cos(angle));
    c[nc - j] = static_cast<T>(0.5 * std::sin(angle));
  }
}

// Reverses the low `bits` bits of v.
inline int ReverseBits(int v, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

template <class T>
inline void SwapComplex(T* a, int i, int j) {
  std::swap(a[2 * i], a[2 * j]);
  std::swap(a[2 * i + 1], a[2 * j + 1]);
}

// Bit-reversal permutation of the n/2 complex values in a; conj also negates their imaginary parts.
// An index of L bits splits into a high and a low field of L/2 bits around a middle bit (odd L);
// reversal swaps the fields, each reversed, so the pairs (hi, u) with hi < u are visited once.
template <class T, bool conj>
void BitReverse(int n, T* a) {
  const int points = n >> 1;
  int bits = 0;
  while ((1 << bits) < points) ++bits;
  const int half = bits / 2;
  const int middle = bits - 2 * half;
  constexpr int kMaxTableBits = 8;
  if (half > kMaxTableBits) {
    for (int i = 0; i < points; ++i) {
      const int j = ReverseBits(i, bits);
      if (i < j) SwapComplex(a, i, j);
    }
  } else {
    int table[1 << kMaxTableBits];
    const int size = 1 << half;
    for (int v = 0; v < size; ++v) table[v] = ReverseBits(v, half);
    const int highShift = half + middle;
    for (int c = 0; c < (1 << middle); ++c) {
      const int mid = c << half;
      for (int hi = 0; hi < size; ++hi) {
        const int iHigh = (hi << highShift) | mid;
        const int jLow = mid | table[hi];
        for (int u = hi + 1; u < size; ++u) SwapComplex(a, iHigh | table[u], (u << highShift) | jLow);
      }
    }
  }
  if (conj) {
    for (int i = 1; i < n; i += 2) a[i] = -a[i];
  }
}

// Quarter-circle twiddle table of a complex length: entry m * stride is e^(2 pi i m / points), m < points/4.
template <class T>
struct Twiddles {
  const T* w;
  int stride;
};

// Radix-4 stage of quarter span h: the radix-2 stages of half spans h and 2h in one pass.
template <class T, bool conjOut>
void Radix4StageT(int points, T* a, int h, const Twiddles<T>& tw) {
  const int span = 4 * h;
  // W = e^(2 pi i k / span) lies in the first quadrant for k < h: a direct table read.
  const int step = (points / span) * tw.stride;
  const T sign = conjOut ? T(-1) : T(1);
  for (int k = 0; k < h; ++k) {
    const T w1r = tw.w[2 * k * step], w1i = tw.w[2 * k * step + 1];
    const T w2r = w1r * w1r - w1i * w1i, w2i = 2 * w1r * w1i;
    const T w3r = w2r * w1r - w2i * w1i, w3i = w2r * w1i + w2i * w1r;
    for (int b = k; b < points; b += span) {
      T* p0 = a + 2 * b;
      T* p1 = p0 + 2 * h;
      T* p2 = p1 + 2 * h;
      T* p3 = p2 + 2 * h;
      const T u1r = w2r * p1[0] - w2i * p1[1], u1i = w2r * p1[1] + w2i * p1[0];
      const T u2r = w1r * p2[0] - w1i * p2[1], u2i = w1r * p2[1] + w1i * p2[0];
      const T u3r = w3r * p3[0] - w3i * p3[1], u3i = w3r * p3[1] + w3i * p3[0];
      const T s0r = p0[0] + u1r, s0i = p0[1] + u1i;
      const T d0r = p0[0] - u1r, d0i = p0[1] - u1i;
      const T s1r = u2r + u3r, s1i = u2i + u3i;
      const T d1r = u2r - u3r, d1i = u2i - u3i;
      p0[0] = s0r + s1r;
      p0[1] = sign * (s0i + s1i);
      p2[0] = s0r - s1r;
      p2[1] = sign * (s0i - s1i);
      p1[0] = d0r - d1i;
      p1[1] = sign * (d0i + d1r);
      p3[0] = d0r + d1i;
      p3[1] = sign * (d0i - d1r);
    }
  }
}

// The first radix-4 stage has no twiddles.
template <class T, bool conjOut>
void Radix4FirstT(int points, T* a) {
  const T sign = conjOut ? T(-1) : T(1);
  for (int b = 0; b < points; b += 4) {
    T* p = a + 2 * b;
    const T s0r = p[0] + p[2], s0i = p[1] + p[3];
    const T d0r = p[0] - p[2], d0i = p[1] - p[3];
    const T s1r = p[4] + p[6], s1i = p[5] + p[7];
    const T d1r = p[4] - p[6], d1i = p[5] - p[7];
    p[0] = s0r + s1r;
    p[1] = sign * (s0i + s1i);
    p[4] = s0r - s1r;
    p[5] = sign * (s0i - s1i);
    p[2] = d0r - d1i;
    p[3] = sign * (d0i + d1r);
    p[6] = d0r + d1i;
    p[7] = sign * (d0i - d1r);
  }
}

template <class T>
void Radix4Stage(int points, T* a, int h, const Twiddles<T>& tw, bool conjOut) {
  if (h == 1) {
    conjOut ? Radix4FirstT<T, true>(points, a) : Radix4FirstT<T, false>(points, a);
  } else {
    conjOut ? Radix4StageT<T, true>(points, a, h, tw) : Radix4StageT<T, false>(points, a, h, tw);
  }
}

// First stage over bit-reversed data: radix-2 for an odd power of two, else radix-4. Returns the
// quarter span of the next radix-4 stage.
template <class T, bool conjOut>
void Radix2FirstT(int points, T* a) {
  const T sign = conjOut ? T(-1) : T(1);
  for (int b = 0; b < points; b += 2) {
    T* p = a + 2 * b;
    const T r0 = p[0], i0 = p[1];
    p[0] = r0 + p[2];
    p[1] = sign * (i0 + p[3]);
    p[2] = r0 - p[2];
    p[3] = sign * (i0 - p[3]);
  }
}

template <class T>
int FirstStage(int points, T* a, const Twiddles<T>& tw, bool conjOut) {
  int log2 = 0;
  while ((1 << log2) < points) ++log2;
  if (log2 & 1) {
    const bool last = points == 2 && conjOut;
    last ? Radix2FirstT<T, true>(points, a) : Radix2FirstT<T, false>(points, a);
    return 2;
  }
  Radix4Stage(points, a, 1, tw, points == 4 && conjOut);
  return 4;
}

// The table of nw values (nw/2 entries) read for a transform of `points` complex values.
template <class T>
Twiddles<T> TableFor(int points, const T* w, int nw) {
  return Twiddles<T>{w, nw >= 2 ? 2 * nw / points : 0};
}

// Positive-exponent DFT of n/2 complex values in bit-reversed order, natural order out; conjOut
// conjugates the result. nw is the size of the table w was built for (at least n/4).
template <class T>
void ComplexCore(int n, T* a, const T* w, int nw, bool conjOut) {
  const int points = n >> 1;
  if (points < 2) return;
  const Twiddles<T> tw = TableFor(points, w, nw);
  for (int h = FirstStage(points, a, tw, conjOut); h < points; h *= 4) {
    Radix4Stage(points, a, h, tw, 4 * h == points && conjOut);
  }
}

// The twist between the complex DFT of the even/odd pairs and the packed real spectrum. Forward
// (post-processing): to the packed spectrum (a[1] is left for the caller). Inverse (pre-processing):
// the conjugated complex spectrum of the even/odd pairs, ready for the conjugating butterflies.
template <bool kInverse, class T>
void RealSpectrumTwist(int n, T* a, int nc, const T* c) {
  if (kInverse) a[1] = -a[1];
  const int m = n >> 1;
  const int ks = 2 * nc / m;
  int kk = 0;
  for (int j = 2; j < m; j += 2) {
    const int k = n - j;
    kk += ks;
    const T wkr = T(0.5) - c[nc - kk];
    const T wki = c[kk];
    const T xr = a[j] - a[k];
    const T xi = a[j + 1] + a[k + 1];
    if (kInverse) {
      const T yr = wkr * xr + wki * xi;
      const T yi = wkr * xi - wki * xr;
      a[j] -= yr;
      a[j + 1] = yi - a[j + 1];
      a[k] += yr;
      a[k + 1] = yi - a[k + 1];
    } else {
      const T yr = wkr * xr - wki * xi;
      const T yi = wkr * xi + wki * xr;
      a[j] -= yr;
      a[j + 1] -= yi;
      a[k] += yr;
      a[k + 1] -= yi;
    }
  }
  if (kInverse) a[m + 1] = -a[m + 1];
}

template <class T>
void RealForwardPost(int n, T* a, int nc, const T* c) {
  RealSpectrumTwist<false>(n, a, nc, c);
}

template <class T>
void RealInversePre(int n, T* a, int nc, const T* c) {
  RealSpectrumTwist<true>(n, a, nc, c);
}

// The complex steps of the real forward transform, up to the packed spectrum with a[0], a[1] still
// holding the complex DC pair.
template <class T>
void RealForwardSteps(int n, T* a, int nw, int nc, const T* w) {
  if (n > 4) {
    BitReverse<T, false>(n, a);
    ComplexCore(n, a, w, nw, false);
    RealForwardPost(n, a, nc, w + nw);
  } else if (n == 4) {
    ComplexCore(n, a, w, nw, false);
  }
}

// The complex steps of the real inverse, after the caller has set up a[0] and a[1].
template <class T>
void RealInverseSteps(int n, T* a, int nw, int nc, const T* w) {
  if (n > 4) {
    RealInversePre(n, a, nc, w + nw);
    BitReverse<T, false>(n, a);
    ComplexCore(n, a, w, nw, true);
  } else if (n == 4) {
    ComplexCore(n, a, w, nw, false);
  }
}

// Real DFT in place with tables that are already built (ip[0] = nw, ip[1] = nc): isgn >= 0 forward
// into the packed form, isgn < 0 the inverse returning n/2 times the signal.
template <class T>
void RealTransform(int n, int isgn, T* a, const int* ip, const T* w) {
  if (isgn >= 0) {
    RealForwardSteps(n, a, ip[0], ip[1], w);
    const T xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
  } else {
    a[1] = T(0.5) * (a[0] - a[1]);
    a[0] -= a[1];
    RealInverseSteps(n, a, ip[0], ip[1], w);
  }
}

// Complex DFT of n/2 points in place with a built table: isgn >= 0 positive exponent, else negative.
template <class T>
void ComplexTransform(int n, int isgn, T* a, int nw, const T* w) {
  if (n > 4) {
    if (isgn >= 0) {
      BitReverse<T, false>(n, a);
      ComplexCore(n, a, w, nw, false);
    } else {
      BitReverse<T, true>(n, a);
      ComplexCore(n, a, w, nw, true);
    }
  } else if (n == 4) {
    ComplexCore(n, a, w, nw, false);
  }
}

}  // namespace fft
}  // namespace kyz_dsp
