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

// Bit-reversal permutation of the n/2 complex values in a; conj also negates their imaginary parts.
template <class T, bool conj>
void BitReverse(int n, T* a) {
  const int points = n >> 1;
  int j = 0;
  for (int i = 0; i < points; ++i) {
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
    int bit = points >> 1;
    while (bit > 0 && (j & bit)) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  if (conj) {
    for (int i = 1; i < n; i += 2) a[i] = -a[i];
  }
}

// Twiddle e^(2*pi*i*k/points) from a quarter-circle table of `entries` complex values.
template <class T>
struct Twiddles {
  const T* w;
  int entries;
  int stride;  // table steps per unit of k
  void At(int k, T* re, T* im) const {
    const int idx = k * stride;
    const int quadrant = idx / entries;
    const int r = idx - quadrant * entries;
    const T c = w[2 * r];
    const T s = w[2 * r + 1];
    switch (quadrant) {
      case 0: *re = c; *im = s; break;
      case 1: *re = -s; *im = c; break;
      case 2: *re = -c; *im = -s; break;
      default: *re = s; *im = -c; break;
    }
  }
};

// Radix-2 decimation-in-time stage of half span h (complex) over bit-reversed data.
template <class T>
void Radix2Stage(int points, T* a, int h, const Twiddles<T>& tw, bool conjOut) {
  const int span = 2 * h;
  for (int k = 0; k < h; ++k) {
    T wr = 1, wi = 0;
    if (k) tw.At(k * (points / span), &wr, &wi);
    for (int b = k; b < points; b += span) {
      T* x0 = a + 2 * b;
      T* x1 = a + 2 * (b + h);
      const T tr = wr * x1[0] - wi * x1[1];
      const T ti = wr * x1[1] + wi * x1[0];
      const T r0 = x0[0], i0 = x0[1];
      x0[0] = r0 + tr;
      x0[1] = i0 + ti;
      x1[0] = r0 - tr;
      x1[1] = i0 - ti;
      if (conjOut) {
        x0[1] = -x0[1];
        x1[1] = -x1[1];
      }
    }
  }
}

// Radix-4 stage of quarter span h: the radix-2 stages of half spans h and 2h in one pass.
template <class T>
void Radix4Stage(int points, T* a, int h, const Twiddles<T>& tw, bool conjOut) {
  const int span = 4 * h;
  const int unit = points / span;
  for (int k = 0; k < h; ++k) {
    T w1r = 1, w1i = 0, w2r = 1, w2i = 0, w3r = 1, w3i = 0;
    if (k) {
      tw.At(k * unit, &w1r, &w1i);
      tw.At(2 * k * unit, &w2r, &w2i);
      tw.At(3 * k * unit, &w3r, &w3i);
    }
    for (int b = k; b < points; b += span) {
      T* p0 = a + 2 * b;
      T* p1 = a + 2 * (b + h);
      T* p2 = a + 2 * (b + 2 * h);
      T* p3 = a + 2 * (b + 3 * h);
      T u1r = p1[0], u1i = p1[1], u2r = p2[0], u2i = p2[1], u3r = p3[0], u3i = p3[1];
      if (k) {
        T t = w2r * u1r - w2i * u1i;
        u1i = w2r * u1i + w2i * u1r;
        u1r = t;
        t = w1r * u2r - w1i * u2i;
        u2i = w1r * u2i + w1i * u2r;
        u2r = t;
        t = w3r * u3r - w3i * u3i;
        u3i = w3r * u3i + w3i * u3r;
        u3r = t;
      }
      const T s0r = p0[0] + u1r, s0i = p0[1] + u1i;
      const T d0r = p0[0] - u1r, d0i = p0[1] - u1i;
      const T s1r = u2r + u3r, s1i = u2i + u3i;
      const T d1r = u2r - u3r, d1i = u2i - u3i;
      const T sign = conjOut ? T(-1) : T(1);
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

// First stage over bit-reversed data: radix-2 for an odd power of two, else radix-4. Returns the
// quarter span of the next radix-4 stage.
template <class T>
int FirstStage(int points, T* a, const Twiddles<T>& tw, bool conjOut) {
  int log2 = 0;
  while ((1 << log2) < points) ++log2;
  if (log2 & 1) {
    Radix2Stage(points, a, 1, tw, points == 2 && conjOut);
    return 2;
  }
  Radix4Stage(points, a, 1, tw, points == 4 && conjOut);
  return 4;
}

template <class T>
Twiddles<T> TableFor(int points, const T* w, int nw) {
  const int entries = nw >> 1;
  return Twiddles<T>{w, entries > 0 ? entries : 1, entries > 0 ? 4 * entries / points : 0};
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

// Post-processing of the real forward transform: from the complex DFT of the even/odd pairs to the
// packed spectrum (a[1] is left for the caller).
template <class T>
void RealForwardPost(int n, T* a, int nc, const T* c) {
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
    const T yr = wkr * xr - wki * xi;
    const T yi = wkr * xi + wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

// Pre-processing of the real inverse: the conjugated complex spectrum of the even/odd pairs, ready
// for the conjugating butterflies.
template <class T>
void RealInversePre(int n, T* a, int nc, const T* c) {
  a[1] = -a[1];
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
    const T yr = wkr * xr + wki * xi;
    const T yi = wkr * xi - wki * xr;
    a[j] -= yr;
    a[j + 1] = yi - a[j + 1];
    a[k] += yr;
    a[k + 1] = yi - a[k + 1];
  }
  a[m + 1] = -a[m + 1];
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
