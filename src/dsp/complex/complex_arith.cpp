/*
 * Implements complex arithmetic on plain values, with no state between calls. Roots, powers and
 * exponentials convert to magnitude and angle and return through polar_c, so they inherit the
 * branch that atan2 selects. The matrix inverse is built from the same small operations.
 */
#include "dsp/complex/complex_arith.h"

#include <cmath>

namespace {

constexpr double kSignZero = 1e-12;
constexpr double kSingular = 1e-12;

double SignOf(double v) {
  // Magnitudes below the limit count as zero, so rounding residue such as -1e-13 gets no sign.
  if (std::fabs(v) < kSignZero) return 0.0;
  return v > 0.0 ? 1.0 : -1.0;
}

}  // namespace

extern "C" {

KYZ_complex init_c(double x, double y) { return {x, y}; }
KYZ_complex zero_c() { return {0.0, 0.0}; }
KYZ_complex one_c() { return {1.0, 0.0}; }
KYZ_complex add_c(KYZ_complex z, KYZ_complex w) { return {z.re + w.re, z.im + w.im}; }
KYZ_complex sub_c(KYZ_complex z, KYZ_complex w) { return {z.re - w.re, z.im - w.im}; }
KYZ_complex mul_c(KYZ_complex z, KYZ_complex w) {
  return {z.re * w.re - z.im * w.im, z.re * w.im + z.im * w.re};
}
KYZ_complex mul_r(KYZ_complex z, double r) { return {z.re * r, z.im * r}; }
KYZ_complex div_r(KYZ_complex z, double r) { return {z.re / r, z.im / r}; }

KYZ_complex div_c(KYZ_complex z, KYZ_complex w) {
  const double d = w.re * w.re + w.im * w.im;
  // Multiplies by the divisor's conjugate and divides by its squared magnitude: (1+2i)/(3+4i) =
  // (11+2i)/25 = 0.44+0.08i.
  return {(z.re * w.re + z.im * w.im) / d, (z.im * w.re - z.re * w.im) / d};
}

KYZ_complex conj_c(KYZ_complex z) { return {z.re, -z.im}; }
KYZ_complex neg_c(KYZ_complex z) { return {-z.re, -z.im}; }
// hypot avoids the intermediate overflow that the squares in abs2_c can meet with very large
// parts.
double abs_c(KYZ_complex z) { return std::hypot(z.re, z.im); }
double abs2_c(KYZ_complex z) { return z.re * z.re + z.im * z.im; }
double angle_c(KYZ_complex z) { return std::atan2(z.im, z.re); }

// Halving the angle gives the root with a non-negative real part, apart from rounding. The sign of
// a zero imaginary part matters for negative reals: -4+0i gives about 2i, -4-0i about -2i.
KYZ_complex sqrt_c(KYZ_complex z) { return polar_c(std::sqrt(abs_c(z)), angle_c(z) / 2.0); }

// The principal power is not the real root of a negative number: -8 to the power 1/3 gives about
// 1+1.732i, not -2.
KYZ_complex pow_c(KYZ_complex z, double p) { return polar_c(std::pow(abs_c(z), p), p * angle_c(z)); }

KYZ_complex polar_c(double r, double theta) { return {r * std::cos(theta), r * std::sin(theta)}; }
KYZ_complex exp_c(KYZ_complex z) { return polar_c(std::exp(z.re), z.im); }
KYZ_complex exp_r(double theta) { return {std::cos(theta), std::sin(theta)}; }
KYZ_complex log_c(KYZ_complex z) { return {std::log(abs_c(z)), angle_c(z)}; }

KYZ_complex sin_c(KYZ_complex z) {
  const double ep = std::exp(z.im), en = std::exp(-z.im);
  // Uses sin x cosh y + i cos x sinh y, with cosh and sinh formed from the two exponentials; for z
  // = i this gives about 1.1752i.
  return {std::sin(z.re) * (ep + en) / 2.0, std::cos(z.re) * (ep - en) / 2.0};
}

KYZ_complex cos_c(KYZ_complex z) {
  const double ep = std::exp(z.im), en = std::exp(-z.im);
  return {std::cos(z.re) * (ep + en) / 2.0, -std::sin(z.re) * (ep - en) / 2.0};
}

KYZ_complex sinh_c(KYZ_complex z) {
  return {std::sinh(z.re) * std::cos(z.im), std::cosh(z.re) * std::sin(z.im)};
}
KYZ_complex cosh_c(KYZ_complex z) {
  return {std::cosh(z.re) * std::cos(z.im), std::sinh(z.re) * std::sin(z.im)};
}

int isnan_c(KYZ_complex z) { return std::isnan(z.re) || std::isnan(z.im) ? 1 : 0; }
int isinf_c(KYZ_complex z) { return std::isinf(z.re) || std::isinf(z.im) ? 1 : 0; }
KYZ_complex sign_c(KYZ_complex z) { return {SignOf(z.re), SignOf(z.im)}; }

void power_spectrum_calc(const KYZ_complex* Z, int n, double* P) {
  for (int k = 0; k < n; ++k) P[k] = Z[k].re * Z[k].re + Z[k].im * Z[k].im;
}

void complex_vector_mul(const KYZ_complex* A, const KYZ_complex* B, int n, KYZ_complex* C) {
  for (int k = 0; k < n; ++k) C[k] = mul_c(A[k], B[k]);
}

int inv_2x2(const KYZ_complex M[4], KYZ_complex Minv[4]) {
  const KYZ_complex det = sub_c(mul_c(M[0], M[3]), mul_c(M[1], M[2]));
  // The limit is absolute, so small entries count as singular too: a diagonal of 1e-7 has
  // determinant 1e-14 and yields the identity.
  if (abs_c(det) < kSingular) {
    Minv[0] = one_c();
    Minv[1] = zero_c();
    Minv[2] = zero_c();
    Minv[3] = one_c();
    return 0;
  }
  // numerator * conj(det) / |det|^2
  const KYZ_complex scale = div_r(conj_c(det), abs2_c(det));
  // Copying the entries first lets Minv be the same array as M. For the diagonal matrix 2, 4 the
  // determinant is 8 and the inverse holds 4/8 = 0.5 and 2/8 = 0.25.
  const KYZ_complex a = M[0], b = M[1], c = M[2], d = M[3];
  Minv[0] = mul_c(d, scale);
  Minv[1] = mul_c(neg_c(b), scale);
  Minv[2] = mul_c(neg_c(c), scale);
  Minv[3] = mul_c(a, scale);
  return 1;
}

}  // extern "C"
