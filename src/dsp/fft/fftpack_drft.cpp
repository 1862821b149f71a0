/*
 * Computes the DFT of n real values, and its unscaled inverse, as a chain of mixed-radix passes.
 * kiss_drft_init must run first: it factorises n and stores the twiddles behind the scratch space
 * in trigcache. Forward and backward calls both go to Transform, which alternates between the
 * caller's data and the scratch, taking the factor list from its end for forward and from its
 * start for backward. Each pass is a direct p-point DFT that uses the Hermitian symmetry of real
 * signals to store half of each spectrum. The exported pass functions run the same two routines on
 * twiddle rows given by the caller.
 */
#include "dsp/fft/fftpack_drft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The passes keep the published form's single-precision constants, so results agree with an exact
// DFT to about single-precision accuracy.
constexpr double kHalfSqrt2 = static_cast<float>(0.70710678118654752440);
constexpr double kSqrt3Half = static_cast<float>(0.86602540378443864676);
// Largest radix whose roots and per-bin inputs are kept in stack arrays. Above it they are
// computed again at each use, which costs time but gives the same values.
constexpr int kStackRoots = 64;

struct Cx {
  double re, im;
};

inline Cx Mul(Cx a, Cx b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cx Conj(Cx a) { return {a.re, -a.im}; }

// e^(-2*pi*i*r/p) for the radix of a pass, and e^(-i*pi*j/p) for the Nyquist terms of an even ido.
class Roots {
 public:
  // The forward form takes radix 3 through the general pass; the backward one has its own constants.
  Roots(int p, bool radix3Constants)
      : p_(p),
        three_(p == 3 && radix3Constants),
        angle_(static_cast<double>(static_cast<float>(2.0 * M_PI / p))) {
    // table_ stays unset for radices 2 and 4, the constant form of 3 and anything above
    // kStackRoots, so Forward has to sort out the same cases before it reads the table.
    if (p_ <= kStackRoots && p_ != 2 && p_ != 4 && !three_) {
      for (int r = 0; r < p_; ++r) table_[r] = Compute(r);
    }
  }
  Cx Forward(int jq) const {
    // The roots repeat with period p: for p = 5, j = 3 and q = 4 the product 12 selects root 2.
    const int r = jq % p_;
    if (three_) return r == 0 ? Cx{1, 0} : r == 1 ? Cx{-0.5, -kSqrt3Half} : Cx{-0.5, kSqrt3Half};
    switch (p_) {
      case 2:
        return r ? Cx{-1, 0} : Cx{1, 0};
      case 4:
        return r == 0 ? Cx{1, 0} : r == 1 ? Cx{0, -1} : r == 2 ? Cx{-1, 0} : Cx{0, 1};
      default:
        return p_ <= kStackRoots ? table_[r] : Compute(r);
    }
  }
  // j must lie in 0 .. p-1; the radix-2 case relies on it, returning -i for any non-zero j.
  Cx Half(int j) const {
    if (p_ == 2) return j ? Cx{0, -1} : Cx{1, 0};
    if (p_ == 4) {
      switch (j & 3) {
        case 0:
          return {1, 0};
        case 1:
          return {kHalfSqrt2, -kHalfSqrt2};
        case 2:
          return {0, -1};
        default:
          return {-kHalfSqrt2, -kHalfSqrt2};
      }
    }
    return {std::cos(0.5 * angle_ * j), -std::sin(0.5 * angle_ * j)};
  }

 private:
  Cx Compute(int r) const { return {std::cos(angle_ * r), -std::sin(angle_ * r)}; }
  int p_;
  bool three_;
  double angle_;  // the single-precision value of 2*pi/p
  Cx table_[kStackRoots];
};

// Twiddle row of index j (1 .. p-1) of a pass.
struct Rows {
  // Row 0 would be all ones and is not stored, so row j starts (j-1)*ido doubles in. When list is
  // set, base and ido are not read.
  const double* base;
  int ido;
  const double* const* list;  // explicit rows of the fixed-radix forms, or null
  const double* Row(int j) const { return list ? list[j - 1] : base + static_cast<size_t>(j - 1) * ido; }
};

// Forward pass: p spectra of length ido per k (packed) into one of length p*ido.
void RadixForward(int ido, int p, int l1, const double* cc, double* ch, const Rows& wa) {
  const Roots roots(p, false);
  // In a packed row, index 0 is the real DC value, i-1 and i (i even) are the real and imaginary
  // parts of bin i/2, and ido-1 is the real Nyquist value if ido is even. cc and ch must not
  // overlap, because ch is written while cc is still being read.
  auto CC = [&](int i, int k, int j) { return cc[i + ido * (k + l1 * j)]; };
  auto CH = [&](int i, int j, int k) -> double& { return ch[i + ido * (j + p * k)]; };
  Cx t[kStackRoots];
  for (int k = 0; k < l1; ++k) {
    // Combined bins ido*q depend only on the real DC values and need no twiddle. Their parts
    // belong at packed indices 2*ido*q-1 and 2*ido*q: for ido = 3, q = 1 these are 5 and 6, which
    // are CH(2, 1, k) and CH(0, 2, k).
    for (int q = 0; 2 * q <= p; ++q) {
      Cx u{0, 0};
      for (int j = 0; j < p; ++j) {
        const Cx r = roots.Forward(j * q);
        u.re += CC(0, k, j) * r.re;
        u.im += CC(0, k, j) * r.im;
      }
      if (q == 0) {
        CH(0, 0, k) = u.re;
      } else if (2 * q < p) {
        CH(ido - 1, 2 * q - 1, k) = u.re;
        CH(0, 2 * q, k) = u.im;
      } else {
        CH(ido - 1, p - 1, k) = u.re;
      }
    }
    for (int i = 2; i < ido; i += 2) {
      const int ic = ido - i;
      // Sub-spectrum j at bin m = i/2, rotated by the pass twiddle.
      auto Twiddled = [&](int j) -> Cx {
        const Cx s{CC(i - 1, k, j), CC(i, k, j)};
        if (j == 0) return s;
        // Bin 1 (i = 2) reads the first cos/sin pair of the row; the sine is negated below for the
        // negative exponent.
        const double* w = wa.Row(j) + i - 2;
        return Mul(s, Cx{w[0], -w[1]});
      };
      for (int j = 0; j < p && j < kStackRoots; ++j) t[j] = Twiddled(j);
      for (int q = 0; q < p; ++q) {
        Cx u{0, 0};
        for (int j = 0; j < p; ++j) {
          const Cx m = Mul(j < kStackRoots ? t[j] : Twiddled(j), roots.Forward(j * q));
          u.re += m.re;
          u.im += m.im;
        }
        if (2 * q < p) {
          CH(i - 1, 2 * q, k) = u.re;
          CH(i, 2 * q, k) = u.im;
        } else {
          // This bin lies in the upper half, so its conjugate is stored at the mirrored bin. With
          // p = 4, ido = 5, i = 2 and q = 3, bin 16 of 20 is kept as the conjugate of bin 4, at
          // packed indices 7 and 8, row 1.
          const int qc = p - 1 - q;
          CH(ic - 1, 2 * qc + 1, k) = u.re;
          CH(ic, 2 * qc + 1, k) = -u.im;
        }
      }
    }
    // An even ido leaves one real Nyquist value per sub-spectrum. Its twiddle is e^(-i*pi*j/p),
    // supplied by Half because the rows built here stop short of that bin.
    if (ido % 2 == 0) {
      for (int q = 0; 2 * q + 1 <= p; ++q) {
        Cx u{0, 0};
        for (int j = 0; j < p; ++j) {
          const Cx h = roots.Half(j);
          const Cx m = Mul(Cx{CC(ido - 1, k, j) * h.re, CC(ido - 1, k, j) * h.im}, roots.Forward(j * q));
          u.re += m.re;
          u.im += m.im;
        }
        if (2 * q + 1 < p) {
          CH(ido - 1, 2 * q, k) = u.re;
          CH(0, 2 * q + 1, k) = u.im;
        } else {
          CH(ido - 1, p - 1, k) = u.re;
        }
      }
    }
  }
}

// Backward pass: one packed spectrum of length p*ido per k into p spectra of length ido, times p.
void RadixBackward(int ido, int p, int l1, const double* cc, double* ch, const Rows& wa) {
  const Roots roots(p, true);
  auto CC = [&](int i, int j, int k) { return cc[i + ido * (j + p * k)]; };
  auto CH = [&](int i, int k, int j) -> double& { return ch[i + ido * (k + l1 * j)]; };
  Cx u[kStackRoots];
  auto Spectrum = [&](int q, int i, int k) -> Cx {
    // Bin m + ido*q of the combined spectrum, for 1 <= m < ido/2 at packed index i = 2m.
    if (2 * q < p) return {CC(i - 1, 2 * q, k), CC(i, 2 * q, k)};
    const int qc = p - 1 - q;
    const int ic = ido - i;
    return {CC(ic - 1, 2 * qc + 1, k), -CC(ic, 2 * qc + 1, k)};
  };
  for (int k = 0; k < l1; ++k) {
    // m = 0: the sub-spectra's real DC values.
    auto Dc = [&](int q) -> Cx {
      // Only q up to p/2 is stored; a higher q reads bin p-q and conjugates it.
      const int qq = 2 * q > p ? p - q : q;
      Cx v{0, 0};
      if (qq == 0) {
        v = {CC(0, 0, k), 0};
      } else if (2 * qq < p) {
        v = {CC(ido - 1, 2 * qq - 1, k), CC(0, 2 * qq, k)};
      } else {
        v = {CC(ido - 1, p - 1, k), 0};
      }
      return 2 * q > p ? Conj(v) : v;
    };
    for (int j = 0; j < p; ++j) {
      double v = 0;
      // The terms for q and p-q are conjugates, so the imaginary parts cancel and the real part is
      // the whole sum.
      for (int q = 0; q < p; ++q) v += Mul(Dc(q), Conj(roots.Forward(j * q))).re;
      CH(0, k, j) = v;
    }
    for (int i = 2; i < ido; i += 2) {
      for (int q = 0; q < p && q < kStackRoots; ++q) u[q] = Spectrum(q, i, k);
      for (int j = 0; j < p; ++j) {
        Cx v{0, 0};
        for (int q = 0; q < p; ++q) {
          const Cx m = Mul(q < kStackRoots ? u[q] : Spectrum(q, i, k), Conj(roots.Forward(j * q)));
          v.re += m.re;
          v.im += m.im;
        }
        // The forward pass rotates before its DFT, so the backward one rotates after it, with the
        // unconjugated twiddle. j = 0 has no row.
        if (j > 0) {
          const double* w = wa.Row(j) + i - 2;
          v = Mul(v, Cx{w[0], w[1]});
        }
        CH(i - 1, k, j) = v.re;
        CH(i, k, j) = v.im;
      }
    }
    if (ido % 2 == 0) {
      auto Nyquist = [&](int q) -> Cx {
        // Bin ido/2 + ido*q mirrors to the same position with p-1-q in place of q. For odd p the
        // middle q is its own mirror and therefore real.
        const bool mirrored = 2 * q + 1 > p;
        const int qq = mirrored ? p - 1 - q : q;
        Cx v =
            2 * qq + 1 < p ? Cx{CC(ido - 1, 2 * qq, k), CC(0, 2 * qq + 1, k)} : Cx{CC(ido - 1, p - 1, k), 0};
        return mirrored ? Conj(v) : v;
      };
      for (int j = 0; j < p; ++j) {
        Cx v{0, 0};
        for (int q = 0; q < p; ++q) {
          const Cx m = Mul(Nyquist(q), Conj(roots.Forward(j * q)));
          v.re += m.re;
          v.im += m.im;
        }
        CH(ido - 1, k, j) = Mul(v, Conj(roots.Half(j))).re;
      }
    }
  }
}

// Factor order of the published form: 4, 2, 3, 5, then odd trial divisors; a 2 found after the first
// factor moves to the front.
int Factorize(int n, int32_t* factors) {
  int nl = n;
  int nf = 0;
  int ntry = 0;
  static const int kFirst[4] = {4, 2, 3, 5};
  // Two slots are held back because the caller stores n and the factor count in front of this
  // list.
  for (int j = 0; nl != 1 && nf < kDrftFactorSlots - 2; ++j) {
    ntry = j < 4 ? kFirst[j] : ntry + 2;
    while (nl % ntry == 0 && nf < kDrftFactorSlots - 2) {
      factors[nf++] = ntry;
      nl /= ntry;
      // With the 4s already taken out, at most one 2 can turn up. For n = 24 the list grows as
      // {4}, {2, 4}, {2, 4, 3}.
      if (ntry == 2 && nf != 1) {
        for (int i = nf - 1; i > 0; --i) factors[i] = factors[i - 1];
        factors[0] = 2;
      }
    }
  }
  return nf;
}

// Lays out, per factor, p-1 rows of ido doubles; Transform recomputes the same offsets, so the two
// must change together. For n = 12 = 4*3, the factor 4 has l1 = 1 and ido = 3, giving rows at 0, 3
// and 6 with one cos/sin pair each.
void BuildTwiddles(int n, const int32_t* factors, int nf, double* wa) {
  const double argh = 2.0 * M_PI / n;
  int is = 0;
  int l1 = 1;
  // The last factor is skipped: its ido is 1, so it has no bins to rotate.
  for (int k1 = 0; k1 < nf - 1; ++k1) {
    const int ip = factors[k1];
    int ld = 0;
    const int l2 = l1 * ip;
    const int ido = n / l2;
    for (int j = 1; j < ip; ++j) {
      ld += l1;
      int i = is;
      const double argld = ld * argh;
      double fi = 0;
      for (int ii = 2; ii < ido; ii += 2) {
        fi += 1;
        wa[i++] = std::cos(fi * argld);
        wa[i++] = std::sin(fi * argld);
      }
      is += ido;
    }
    l1 = l2;
  }
}

void RunPass(bool forward, int ido, int ip, int l1, const double* src, double* dst, const double* wa) {
  const Rows rows{wa, ido, nullptr};
  if (forward) {
    RadixForward(ido, ip, l1, src, dst, rows);
  } else {
    RadixBackward(ido, ip, l1, src, dst, rows);
  }
}

void Transform(pyxo_kft_handle* l, double* data, bool forward) {
  const int n = l->n;
  // A transform of length 1 is the identity; a handle without caches leaves the data untouched.
  if (n <= 1 || !l->trigcache || !l->splitcache) return;
  const int nf = l->splitcache[1];
  const int32_t* factors = l->splitcache + 2;
  double* scratch = l->trigcache;
  const double* wa = l->trigcache + n;
  // Twiddle offsets of each factor in backward (list) order.
  int offset[kDrftFactorSlots];
  int ido[kDrftFactorSlots];
  int l1s[kDrftFactorSlots];
  int at = 0;
  int l1 = 1;
  for (int k = 0; k < nf; ++k) {
    offset[k] = at;
    l1s[k] = l1;
    l1 *= factors[k];
    ido[k] = n / l1;
    at += (factors[k] - 1) * ido[k];
  }
  double* src = data;
  double* dst = scratch;
  for (int step = 0; step < nf; ++step) {
    // Forward begins at the last factor, where ido is 1 and each sample is its own spectrum, and
    // ido grows with each pass. Backward splits the spectrum in the opposite order.
    const int k = forward ? nf - 1 - step : step;
    RunPass(forward, ido[k], factors[k], l1s[k], src, dst, wa + offset[k]);
    double* t = src;
    src = dst;
    dst = t;
  }
  // After an odd number of passes the result is in the scratch. n = 60 = 4*3*5 takes three passes
  // and needs the copy; n = 12 takes two and does not.
  if (src != data) std::memcpy(data, src, sizeof(double) * n);
}

}  // namespace

extern "C" {

// The cache pointers are overwritten without being freed, so a handle already in use has to be
// cleared first. The work member is not touched.
int kiss_drft_init(pyxo_kft_handle* l, int n) {
  if (n < 1) return -1;
  l->n = n;
  l->trigcache = static_cast<double*>(std::calloc(3 * static_cast<size_t>(n), sizeof(double)));
  l->splitcache = static_cast<int32_t*>(std::calloc(kDrftFactorSlots, sizeof(int32_t)));
  if (!l->trigcache || !l->splitcache) {
    // Frees whichever of the two allocations succeeded.
    kiss_drft_clear(l);
    return -1;
  }
  l->splitcache[0] = n;
  // The factor count stays 0 from calloc.
  if (n == 1) return 0;
  const int nf = Factorize(n, l->splitcache + 2);
  l->splitcache[1] = nf;
  BuildTwiddles(n, l->splitcache + 2, nf, l->trigcache + n);
  return 0;
}

void kiss_drft_forward(pyxo_kft_handle* l, double* data) { Transform(l, data, true); }
void kiss_drft_backward(pyxo_kft_handle* l, double* data) { Transform(l, data, false); }

void kiss_drft_clear(pyxo_kft_handle* l) {
  if (!l) return;
  std::free(l->trigcache);
  std::free(l->splitcache);
  l->trigcache = nullptr;
  l->splitcache = nullptr;
}

void dradf2(int ido, int l1, const double* cc, double* ch, const double* wa1) {
  // The rows come as separate pointers and need not be adjacent in memory, unlike those of dradfg
  // and dradbg, which must follow each other at a spacing of ido doubles.
  const double* list[1] = {wa1};
  RadixForward(ido, 2, l1, cc, ch, Rows{wa1, ido, list});
}

void dradf4(int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2,
            const double* wa3) {
  const double* list[3] = {wa1, wa2, wa3};
  RadixForward(ido, 4, l1, cc, ch, Rows{wa1, ido, list});
}

// The unnamed argument is ignored, and the result is placed in ch for every ip.
void dradfg(int ido, int ip, int l1, int, const double* cc, double* ch, const double* wa) {
  RadixForward(ido, ip, l1, cc, ch, Rows{wa, ido, nullptr});
}

void dradb2(int ido, int l1, const double* cc, double* ch, const double* wa1) {
  const double* list[1] = {wa1};
  RadixBackward(ido, 2, l1, cc, ch, Rows{wa1, ido, list});
}

void dradb3(int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2) {
  const double* list[2] = {wa1, wa2};
  RadixBackward(ido, 3, l1, cc, ch, Rows{wa1, ido, list});
}

void dradb4(int ido, int l1, const double* cc, double* ch, const double* wa1, const double* wa2,
            const double* wa3) {
  const double* list[3] = {wa1, wa2, wa3};
  RadixBackward(ido, 4, l1, cc, ch, Rows{wa1, ido, list});
}

void dradbg(int ido, int ip, int l1, int, const double* cc, double* ch, const double* wa) {
  RadixBackward(ido, ip, l1, cc, ch, Rows{wa, ido, nullptr});
}

}  // extern "C"
