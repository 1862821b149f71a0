// Complex routines against std::complex over a table of values (relative error below 1e-12), the
// Part's edge values and the 2x2 inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/complex/complex_arith.h"

namespace {

using C = std::complex<double>;
constexpr double kTolerance = 1e-12;

C Std(KYZ_complex z) { return {z.re, z.im}; }
KYZ_complex Ours(C z) { return {z.real(), z.imag()}; }

// The error allowed is relative for results above 1 and absolute below, so a result near zero,
// such as log(1), does not demand an impossible match. For exp of 12 - 0.5i the magnitude is about
// 162755, which allows about 1.6e-7 per part.
void ExpectNear(KYZ_complex got, C want, const char* what, C z) {
  const double scale = std::max(1.0, std::abs(want));
  EXPECT_NEAR(got.re, want.real(), kTolerance * scale) << what << " of " << z;
  EXPECT_NEAR(got.im, want.imag(), kTolerance * scale) << what << " of " << z;
}

// Covers both axes and all four quadrants. Zero must stay out of the table, because each value
// also serves as a divisor and as an argument of log.
const std::vector<C> kValues = {{1, 0},    {0, 1},   {-1, 0},      {0, -1},    {3, 4},     {-2.5, 0.75},
                                {0.1, -7}, {-3, -3}, {1e-3, 2e-3}, {12, -0.5}, {-0.6, 1.9}};

}  // namespace

TEST(ComplexArith, AgreesWithStdComplex) {
  for (C z : kValues) {
    const KYZ_complex a = Ours(z);
    // The table's -1 + 0i lies on the branch cut of sqrt, log and pow, so these checks also pin
    // the branch: the root must be +i and the logarithm +i*pi.
    ExpectNear(sqrt_c(a), std::sqrt(z), "sqrt", z);
    ExpectNear(log_c(a), std::log(z), "log", z);
    ExpectNear(exp_c(a), std::exp(z), "exp", z);
    ExpectNear(sin_c(a), std::sin(z), "sin", z);
    ExpectNear(cos_c(a), std::cos(z), "cos", z);
    ExpectNear(sinh_c(a), std::sinh(z), "sinh", z);
    ExpectNear(cosh_c(a), std::cosh(z), "cosh", z);
    ExpectNear(pow_c(a, 2.5), std::pow(z, 2.5), "pow", z);
    ExpectNear(conj_c(a), std::conj(z), "conj", z);
    ExpectNear(neg_c(a), -z, "neg", z);
    ExpectNear(mul_r(a, -1.5), z * -1.5, "mul_r", z);
    ExpectNear(div_r(a, 4.0), z / 4.0, "div_r", z);
    // The bound is purely relative here, which works because no table value has magnitude zero.
    // The angle below gets an absolute bound, since it never exceeds pi.
    EXPECT_NEAR(abs_c(a), std::abs(z), kTolerance * std::abs(z));
    EXPECT_NEAR(abs2_c(a), std::norm(z), kTolerance * std::norm(z));
    EXPECT_NEAR(angle_c(a), std::arg(z), kTolerance);
    // Each value is also paired with itself, where the difference is 0 and the quotient 1. Ordered
    // pairs matter for sub and div, which would expose swapped operands.
    for (C w : kValues) {
      const KYZ_complex b = Ours(w);
      ExpectNear(add_c(a, b), z + w, "add", z);
      ExpectNear(sub_c(a, b), z - w, "sub", z);
      ExpectNear(mul_c(a, b), z * w, "mul", z);
      ExpectNear(div_c(a, b), z / w, "div", z);
    }
  }
  ExpectNear(polar_c(2.0, 0.3), std::polar(2.0, 0.3), "polar", {});
  // The argument is an angle: the result is e^(ix) on the unit circle, not the real exponential.
  ExpectNear(exp_r(-1.2), std::polar(1.0, -1.2), "exp_r", {});
  EXPECT_EQ(Std(init_c(1.5, -2)), C(1.5, -2));
  EXPECT_EQ(Std(zero_c()), C(0, 0));
  EXPECT_EQ(Std(one_c()), C(1, 0));
}

TEST(ComplexArith, EdgeValues) {
  // Every numerator product with a zero divisor is 0, so the parts are 0/0.
  EXPECT_EQ(isnan_c(div_c({1, 1}, {0, 0})), 1);
  EXPECT_EQ(isnan_c(div_c({0, 0}, {0, 0})), 1);
  // The real part is 1/0, infinite, while the imaginary part is 0/0, NaN. One infinite part is
  // enough for isinf_c.
  EXPECT_EQ(isinf_c(div_r({1, 0}, 0.0)), 1);
  EXPECT_EQ(isnan_c({1, 2}), 0);
  EXPECT_EQ(isinf_c({1, 2}), 0);
  const KYZ_complex r = sqrt_c({-4, 0});
  // The real part gets a small margin because a route through cos(pi/2) leaves about 1e-16 instead
  // of 0.
  EXPECT_NEAR(r.re, 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(r.im, 2.0);
  const KYZ_complex l = log_c({-1, 0});
  EXPECT_EQ(l.re, 0.0);
  EXPECT_DOUBLE_EQ(l.im, M_PI);
  // The sign is taken for each part separately, with a small dead zone around zero: 1e-13 counts
  // as 0, while 1e-11 below already counts as 1.
  const KYZ_complex s = sign_c({1e-13, -3});
  EXPECT_EQ(s.re, 0.0);
  EXPECT_EQ(s.im, -1.0);
  EXPECT_EQ(Std(sign_c({2, 1e-11})), C(1, 1));
}

TEST(ComplexArith, ArrayOperations) {
  const std::vector<KYZ_complex> A = {{1, 2}, {-3, 0.5}, {0, -1}};
  const std::vector<KYZ_complex> B = {{0.5, -1}, {2, 2}, {4, 0}};
  std::vector<double> P(3, -1);
  power_spectrum_calc(A.data(), 3, P.data());
  EXPECT_EQ(P, (std::vector<double>{5, 9.25, 1}));
  std::vector<KYZ_complex> Cv(3);
  complex_vector_mul(A.data(), B.data(), 3, Cv.data());
  // Exact comparison is possible because these inputs multiply without rounding: (-3 + 0.5i)(2 +
  // 2i) = -7 - 5i.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Std(Cv[k]), Std(A[k]) * Std(B[k]));
  // Counts of zero and below must write nothing, so P[0] keeps the 5 from the first call.
  power_spectrum_calc(A.data(), 0, P.data());
  complex_vector_mul(A.data(), B.data(), -1, Cv.data());
  EXPECT_EQ(P[0], 5);
}

TEST(ComplexArith, InverseOfTwoByTwo) {
  const KYZ_complex singular[4] = {{1, 0}, {2, 0}, {2, 0}, {4, 0}};
  KYZ_complex inv[4];
  // The determinant is 1*4 - 2*2 = 0. The call returns 0 and still fills inv, with the identity,
  // so the output is defined in both cases.
  EXPECT_EQ(inv_2x2(singular, inv), 0);
  EXPECT_EQ(Std(inv[0]), C(1, 0));
  EXPECT_EQ(Std(inv[1]), C(0, 0));
  EXPECT_EQ(Std(inv[2]), C(0, 0));
  EXPECT_EQ(Std(inv[3]), C(1, 0));

  const KYZ_complex diag[4] = {{0, 1}, {0, 0}, {0, 0}, {2, 0}};
  // The inverse of i is -i and that of 2 is 0.5. A negative zero in the other entries would also
  // pass, since -0.0 == 0.0.
  EXPECT_EQ(inv_2x2(diag, inv), 1);
  EXPECT_EQ(Std(inv[0]), C(0, -1));
  EXPECT_EQ(Std(inv[1]), C(0, 0));
  EXPECT_EQ(Std(inv[2]), C(0, 0));
  EXPECT_EQ(Std(inv[3]), C(0.5, 0));

  // M * inverse = identity for a general matrix.
  const KYZ_complex m[4] = {{1, 2}, {-0.5, 3}, {2, -1}, {0.25, 0.75}};
  ASSERT_EQ(inv_2x2(m, inv), 1);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      // Both matrices are stored row by row, so this is row r of m times column c of inv. A
      // transposed inverse would fail here.
      const C v = Std(m[2 * r]) * Std(inv[c]) + Std(m[2 * r + 1]) * Std(inv[2 + c]);
      EXPECT_NEAR(std::abs(v - C(r == c ? 1 : 0, 0)), 0.0, 1e-14);
    }
  }
}
