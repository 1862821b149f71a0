#include "agefft/hjt_web_fft.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Ooura's fft4g in single precision, in the published form: the twiddle table of makewt is kept in
// bit-reversed order, the first radix-4 stage (cft1st) and the middle ones (cftmdl) walk the
// bit-reversed data with it, the last stage is radix 4 or 2 depending on the size, and the real
// transform's post- and pre-processing pair each bin with its mirror.
//
// The butterflies run on two complex values at a time (re, im, re, im in one vector), in the
// package's own order of operations; a group of one complex value uses the lower half.

namespace {

constexpr float kQuarterPi = 0.7853982f;

typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

#if defined(__clang__)
#define HJT_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector((a), (b), i, j, k, l)
#else
#define HJT_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle((a), (b), I4{i, j, k, l})
#endif

constexpr V4 kNegRe = {-1.0f, 1.0f, -1.0f, 1.0f};
constexpr V4 kNegIm = {1.0f, -1.0f, 1.0f, -1.0f};

// Two complex values from a[j], or (with `one`) the single value a[j] in the lower half.
template <bool one>
inline V4 Load(const float* a, int j) {
  V4 v = {0.0f, 0.0f, 0.0f, 0.0f};
  std::memcpy(&v, a + j, one ? 2 * sizeof(float) : sizeof v);
  return v;
}

template <bool one>
inline void Store(float* a, int j, V4 v) {
  std::memcpy(a + j, &v, one ? 2 * sizeof(float) : sizeof v);
}

inline V4 Splat(float v) { return V4{v, v, v, v}; }
inline V4 Pair(float lo, float hi) { return V4{lo, lo, hi, hi}; }
inline V4 TimesI(V4 v) { return HJT_SHUFFLE(v, v, 1, 0, 3, 2) * kNegRe; }  // (-im, re)
// (wr + i wi) x, lane by lane.
inline V4 Mul(V4 wr, V4 wi, V4 x) { return wr * x + wi * TimesI(x); }

struct Twiddles {
  V4 w1r, w1i, w2r, w2i, w3r, w3i;
};

// The radix-4 butterfly: p0 ... p3 from the values at j, j + l, j + 2l, j + 3l.
inline void Radix4(V4& p0, V4& p1, V4& p2, V4& p3) {
  const V4 s01 = p0 + p1, d01 = p0 - p1, s23 = p2 + p3, d23 = p2 - p3;
  p0 = s01 + s23;
  p2 = s01 - s23;
  p1 = d01 + TimesI(d23);
  p3 = d01 - TimesI(d23);
}

enum class Kind { kPlain, kEighth, kTwiddled };

// One group of butterflies at j with spacing l: plain, with the eighth-turn twiddles
// (1, i, e^(i pi/4), e^(3i pi/4)) written out, or with twiddles.
template <Kind kind, bool one>
inline void Group(float* a, int j, int l, float wk1r, const Twiddles* t) {
  V4 p0 = Load<one>(a, j), p1 = Load<one>(a, j + l), p2 = Load<one>(a, j + 2 * l),
     p3 = Load<one>(a, j + 3 * l);
  Radix4(p0, p1, p2, p3);
  if constexpr (kind == Kind::kEighth) {
    const V4 w = Splat(wk1r);
    p2 = TimesI(p2);
    p1 = w * (p1 + TimesI(p1));
    p3 = w * (TimesI(p3) - p3);
  } else if constexpr (kind == Kind::kTwiddled) {
    p1 = Mul(t->w1r, t->w1i, p1);
    p2 = Mul(t->w2r, t->w2i, p2);
    p3 = Mul(t->w3r, t->w3i, p3);
  }
  Store<one>(a, j, p0);
  Store<one>(a, j + l, p1);
  Store<one>(a, j + 2 * l, p2);
  Store<one>(a, j + 3 * l, p3);
}

template <Kind kind>
inline void Groups(float* a, int from, int l, float wk1r, const Twiddles* t) {
  if (l % 4 == 0) {
    for (int j = from; j < from + l; j += 4) Group<kind, false>(a, j, l, wk1r, t);
  } else {
    for (int j = from; j < from + l; j += 2) Group<kind, true>(a, j, l, wk1r, t);
  }
}

// The twiddles of the two blocks of a pair from the bit-reversed table: w2 at k1, w1 at 2 k1 for
// the first block and at 2 k1 + 2 for the second, which takes i w2; w3 from w1 and w2.
struct PairTwiddles {
  float w1r[2], w1i[2], w2r[2], w2i[2], w3r[2], w3i[2];
  PairTwiddles(const float* w, int k1) {
    const int k2 = 2 * k1;
    const float wk2r = w[k1], wk2i = w[k1 + 1];
    w2r[0] = wk2r;
    w2i[0] = wk2i;
    w2r[1] = -wk2i;
    w2i[1] = wk2r;
    for (int b = 0; b < 2; ++b) {
      w1r[b] = w[k2 + 2 * b];
      w1i[b] = w[k2 + 2 * b + 1];
      const float c = b == 0 ? wk2i : wk2r;
      w3r[b] = w1r[b] - 2 * c * w1i[b];
      w3i[b] = 2 * c * w1r[b] - w1i[b];
    }
  }
  Twiddles Block(int b) const {
    return {Splat(w1r[b]), Splat(w1i[b]), Splat(w2r[b]), Splat(w2i[b]), Splat(w3r[b]), Splat(w3i[b])};
  }
  // Block 0 in the lower half of each vector, block 1 in the upper.
  Twiddles Both() const {
    return {Pair(w1r[0], w1r[1]), Pair(w1i[0], w1i[1]), Pair(w2r[0], w2r[1]),
            Pair(w2i[0], w2i[1]), Pair(w3r[0], w3r[1]), Pair(w3i[0], w3i[1])};
  }
};

// cft1st's blocks of four values (spacing one value) two at a time: block j in the lower halves,
// block j + 8 in the upper.
inline void FirstStagePair(float* a, int j, const Twiddles& t) {
  const V4 a01 = Load<false>(a, j), a23 = Load<false>(a, j + 4);
  const V4 b01 = Load<false>(a, j + 8), b23 = Load<false>(a, j + 12);
  V4 p0 = HJT_SHUFFLE(a01, b01, 0, 1, 4, 5), p1 = HJT_SHUFFLE(a01, b01, 2, 3, 6, 7);
  V4 p2 = HJT_SHUFFLE(a23, b23, 0, 1, 4, 5), p3 = HJT_SHUFFLE(a23, b23, 2, 3, 6, 7);
  Radix4(p0, p1, p2, p3);
  p1 = Mul(t.w1r, t.w1i, p1);
  p2 = Mul(t.w2r, t.w2i, p2);
  p3 = Mul(t.w3r, t.w3i, p3);
  Store<false>(a, j, HJT_SHUFFLE(p0, p1, 0, 1, 4, 5));
  Store<false>(a, j + 4, HJT_SHUFFLE(p2, p3, 0, 1, 4, 5));
  Store<false>(a, j + 8, HJT_SHUFFLE(p0, p1, 2, 3, 6, 7));
  Store<false>(a, j + 12, HJT_SHUFFLE(p2, p3, 2, 3, 6, 7));
}

// The last stage: radix 4 when 4l = n, else radix 2; `conj` conjugates its output.
template <bool conj, bool one>
void LastGroups(int n, int l, float* a) {
  const int step = one ? 2 : 4;
  if ((l << 2) == n) {
    for (int j = 0; j < l; j += step) {
      V4 p0 = Load<one>(a, j), p1 = Load<one>(a, j + l), p2 = Load<one>(a, j + 2 * l),
         p3 = Load<one>(a, j + 3 * l);
      Radix4(p0, p1, p2, p3);
      if constexpr (conj) {
        p0 *= kNegIm;
        p1 *= kNegIm;
        p2 *= kNegIm;
        p3 *= kNegIm;
      }
      Store<one>(a, j, p0);
      Store<one>(a, j + l, p1);
      Store<one>(a, j + 2 * l, p2);
      Store<one>(a, j + 3 * l, p3);
    }
  } else {
    for (int j = 0; j < l; j += step) {
      const V4 p0 = Load<one>(a, j), p1 = Load<one>(a, j + l);
      V4 s = p0 + p1, d = p0 - p1;
      if constexpr (conj) {
        s *= kNegIm;
        d *= kNegIm;
      }
      Store<one>(a, j, s);
      Store<one>(a, j + l, d);
    }
  }
}

template <bool conj>
void ComplexSub(int n, float* a, float* w) {
  int l = 2;
  if (n > 8) {
    HJT_KYZ_web_cft1st(n, a, w);
    l = 8;
    while ((l << 2) < n) {
      HJT_KYZ_web_cftmdl(n, l, a, w);
      l <<= 2;
    }
  }
  if (l % 4 == 0) {
    LastGroups<conj, false>(n, l, a);
  } else {
    LastGroups<conj, true>(n, l, a);
  }
}

inline void Conj(float* a, int j) { a[j + 1] = -a[j + 1]; }

// Exchanges the complex values at a[j] and a[k], conjugating both when `conj`.
template <bool conj>
inline void Swap(float* a, int j, int k) {
  const float s = conj ? -1.0f : 1.0f;
  const float xr = a[j], xi = a[j + 1];
  a[j] = a[k];
  a[j + 1] = s * a[k + 1];
  a[k] = xr;
  a[k + 1] = s * xi;
}

// The bit reversal of the package, with or without conjugating: ip is the work area of the
// offsets of the first m bit-reversed positions.
template <bool conj>
void BitReverse(int n, int* ip, float* a) {
  auto swap = Swap<conj>;
  ip[0] = 0;
  int l = n, m = 1;
  while ((m << 3) < l) {
    l >>= 1;
    for (int j = 0; j < m; ++j) ip[m + j] = ip[j] + l;
    m <<= 1;
  }
  const int m2 = 2 * m;
  if ((m << 3) == l) {
    for (int k = 0; k < m; ++k) {
      for (int j = 0; j < k; ++j) {
        int j1 = 2 * j + ip[k], k1 = 2 * k + ip[j];
        swap(a, j1, k1);
        j1 += m2;
        k1 += 2 * m2;
        swap(a, j1, k1);
        j1 += m2;
        k1 -= m2;
        swap(a, j1, k1);
        j1 += m2;
        k1 += 2 * m2;
        swap(a, j1, k1);
      }
      const int k1 = 2 * k + ip[k];
      if (conj) Conj(a, k1);
      swap(a, k1 + m2, k1 + 2 * m2);
      if (conj) Conj(a, k1 + 3 * m2);
    }
  } else {
    if constexpr (conj) {
      Conj(a, 0);
      Conj(a, m2);
    }
    for (int k = 1; k < m; ++k) {
      for (int j = 0; j < k; ++j) {
        const int j1 = 2 * j + ip[k], k1 = 2 * k + ip[j];
        swap(a, j1, k1);
        swap(a, j1 + m2, k1 + m2);
      }
      const int k1 = 2 * k + ip[k];
      if constexpr (conj) {
        Conj(a, k1);
        Conj(a, k1 + m2);
      }
    }
  }
}

// One step of the real transform's post-processing (forward) or pre-processing (inverse) on the
// bin pairs (j, n - j), two of them at a time when `one` is false: bin j + 2 in the upper halves,
// its mirror n - j - 2 with it.
template <bool inverse, bool one>
inline void RealStep(int n, float* a, int j, int nc, int kk, int ks, const float* c) {
  const int k = n - j;
  const int kk1 = one ? kk : kk + ks;
  const V4 wkr = Pair(0.5f - c[nc - kk], 0.5f - c[nc - kk1]);
  const V4 wki = inverse ? -Pair(c[kk], c[kk1]) : Pair(c[kk], c[kk1]);
  const V4 aj = Load<one>(a, j);
  V4 ak;
  if constexpr (one) {
    ak = Load<true>(a, k);
  } else {
    const V4 raw = Load<false>(a, k - 2);
    ak = HJT_SHUFFLE(raw, raw, 2, 3, 0, 1);
  }
  const V4 y = Mul(wkr, wki, aj + ak * kNegRe);
  V4 newJ, newK;
  if constexpr (inverse) {
    newJ = aj * kNegIm + y * kNegRe;
    newK = ak * kNegIm + y;
  } else {
    newJ = aj - y;
    newK = ak + y * kNegIm;
  }
  Store<one>(a, j, newJ);
  if constexpr (one) {
    Store<true>(a, k, newK);
  } else {
    Store<false>(a, k - 2, HJT_SHUFFLE(newK, newK, 2, 3, 0, 1));
  }
}

template <bool inverse>
void RealSteps(int n, float* a, int nc, const float* c) {
  const int m = n >> 1, ks = 2 * nc / m;
  int j = 2, kk = ks;
  for (; j + 2 < m; j += 4, kk += 2 * ks) RealStep<inverse, false>(n, a, j, nc, kk, ks, c);
  for (; j < m; j += 2, kk += ks) RealStep<inverse, true>(n, a, j, nc, kk, ks, c);
}

// The inverse's pre-processing negates a[1] and a[n/2 + 1] around the steps, for the conjugating
// butterflies that follow.
void RealInversePre(int n, float* a, int nc, const float* c) {
  a[1] = -a[1];
  RealSteps<true>(n, a, nc, c);
  a[(n >> 1) + 1] = -a[(n >> 1) + 1];
}

// The cosine table of the real transforms: nc entries of halved cosines and sines.
void MakeCosineTable(int nc, float* c) {
  if (nc <= 1) return;
  const int nch = nc >> 1;
  const float delta = kQuarterPi / static_cast<float>(nch);
  c[0] = static_cast<float>(std::cos(static_cast<double>(delta * static_cast<float>(nch))));
  c[nch] = 0.5f * c[0];
  for (int j = 1; j < nch; ++j) {
    const double angle = static_cast<double>(delta * static_cast<float>(j));
    c[j] = static_cast<float>(0.5 * std::cos(angle));
    c[nc - j] = static_cast<float>(0.5 * std::sin(angle));
  }
}

}  // namespace

extern "C" {

void HJT_KYZ_web_makewt(int nw, int* ip, float* w) {
  ip[0] = nw;
  ip[1] = 1;
  if (nw <= 2) return;
  const int nwh = nw >> 1;
  const float delta = kQuarterPi / static_cast<float>(nwh);
  w[0] = 1.0f;
  w[1] = 0.0f;
  w[nwh] = static_cast<float>(std::cos(static_cast<double>(delta * static_cast<float>(nwh))));
  w[nwh + 1] = w[nwh];
  if (nwh <= 2) return;
  for (int j = 2; j < nwh; j += 2) {
    const double angle = static_cast<double>(delta * static_cast<float>(j));
    const float x = static_cast<float>(std::cos(angle)), y = static_cast<float>(std::sin(angle));
    w[j] = x;
    w[j + 1] = y;
    w[nw - j] = y;
    w[nw - j + 1] = x;
  }
  HJT_KYZ_web_bitrv2(nw, ip + 2, w);
}

void HJT_KYZ_web_rdft_init(int n, int* ip, float* w) {
  const int quarter = n >> 2;
  HJT_KYZ_web_makewt(quarter, ip, w);
  ip[1] = quarter;
  if (n >= 8) MakeCosineTable(quarter, w + quarter);
}

void HJT_KYZ_web_rdft(int n, int isgn, float* a, int* ip, float* w) {
  const int nw = ip[0], nc = ip[1];
  if (isgn >= 0) {
    if (n > 4) {
      HJT_KYZ_web_bitrv2(n, ip + 2, a);
      HJT_KYZ_web_cftfsub(n, a, w);
      RealSteps<false>(n, a, nc, w + nw);
    } else if (n == 4) {
      HJT_KYZ_web_cftfsub(n, a, w);
    }
    const float xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4) {
      RealInversePre(n, a, nc, w + nw);
      HJT_KYZ_web_bitrv2(n, ip + 2, a);
      HJT_KYZ_web_cftbsub(n, a, w);
    } else if (n == 4) {
      HJT_KYZ_web_cftfsub(n, a, w);
    }
  }
}

void HJT_KYZ_web_cdft(int n, int isgn, float* a, int* ip, float* w) {
  if (n > (ip[0] << 2)) HJT_KYZ_web_makewt(n >> 2, ip, w);
  if (n > 4) {
    if (isgn >= 0) {
      HJT_KYZ_web_bitrv2(n, ip + 2, a);
      HJT_KYZ_web_cftfsub(n, a, w);
    } else {
      BitReverse<true>(n, ip + 2, a);
      HJT_KYZ_web_cftbsub(n, a, w);
    }
  } else if (n == 4) {
    HJT_KYZ_web_cftfsub(n, a, w);
  }
}

void HJT_KYZ_web_bitrv2(int n, int* ip, float* a) { BitReverse<false>(n, ip, a); }
void HJT_KYZ_web_cftfsub(int n, float* a, float* w) { ComplexSub<false>(n, a, w); }
void HJT_KYZ_web_cftbsub(int n, float* a, float* w) { ComplexSub<true>(n, a, w); }

void HJT_KYZ_web_cft1st(int n, float* a, float* w) {
  Group<Kind::kPlain, true>(a, 0, 2, 0.0f, nullptr);
  Group<Kind::kEighth, true>(a, 8, 2, w[2], nullptr);
  for (int j = 16, k1 = 2; j < n; j += 16, k1 += 2) FirstStagePair(a, j, PairTwiddles(w, k1).Both());
}

void HJT_KYZ_web_cftmdl(int n, int l, float* a, float* w) {
  const int m = l << 2;
  Groups<Kind::kPlain>(a, 0, l, 0.0f, nullptr);
  Groups<Kind::kEighth>(a, m, l, w[2], nullptr);
  for (int k = 2 * m, k1 = 2; k < n; k += 2 * m, k1 += 2) {
    const PairTwiddles pair(w, k1);
    const Twiddles first = pair.Block(0), second = pair.Block(1);
    Groups<Kind::kTwiddled>(a, k, l, 0.0f, &first);
    Groups<Kind::kTwiddled>(a, k + m, l, 0.0f, &second);
  }
}

}  // extern "C"
