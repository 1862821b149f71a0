// complex_arith.h: double-precision complex values (real part, then imaginary part) passed by value:
// construction, arithmetic, elementary functions, tests, two array operations and the inverse of a
// 2x2 complex matrix. Angles follow atan2's range (-pi, pi], so roots and logarithms are principal
// values.
// Threads: stateless; callable from any thread.
#pragma once

extern "C" {

struct KYZ_complex {
  double re;
  double im;
};

KYZ_complex init_c(double x, double y);
KYZ_complex zero_c();
KYZ_complex one_c();
KYZ_complex add_c(KYZ_complex z, KYZ_complex w);
KYZ_complex sub_c(KYZ_complex z, KYZ_complex w);
KYZ_complex mul_c(KYZ_complex z, KYZ_complex w);
KYZ_complex mul_r(KYZ_complex z, double r);
KYZ_complex div_r(KYZ_complex z, double r);
// No rescaling against overflow; a zero divisor gives non-finite parts.
KYZ_complex div_c(KYZ_complex z, KYZ_complex w);
KYZ_complex conj_c(KYZ_complex z);
KYZ_complex neg_c(KYZ_complex z);
double abs_c(KYZ_complex z);
double abs2_c(KYZ_complex z);
double angle_c(KYZ_complex z);
KYZ_complex sqrt_c(KYZ_complex z);
KYZ_complex pow_c(KYZ_complex z, double p);
KYZ_complex polar_c(double r, double theta);
KYZ_complex exp_c(KYZ_complex z);
KYZ_complex exp_r(double theta);
KYZ_complex log_c(KYZ_complex z);
KYZ_complex sin_c(KYZ_complex z);
KYZ_complex cos_c(KYZ_complex z);
KYZ_complex sinh_c(KYZ_complex z);
KYZ_complex cosh_c(KYZ_complex z);
int isnan_c(KYZ_complex z);
int isinf_c(KYZ_complex z);
// Each part to 0 (magnitude below 1e-12), +1 (positive) or -1.
KYZ_complex sign_c(KYZ_complex z);
// P[k] = |Z[k]|^2; nothing for n < 1.
void power_spectrum_calc(const KYZ_complex* Z, int n, double* P);
// C[k] = A[k] * B[k]; C must be distinct from A and B; nothing for n < 1.
void complex_vector_mul(const KYZ_complex* A, const KYZ_complex* B, int n, KYZ_complex* C);
// M and the inverse in row order {a, b; c, d}. 1 and the inverse; 0 and the identity when the
// determinant's magnitude is below 1e-12.
int inv_2x2(const KYZ_complex M[4], KYZ_complex Minv[4]);

}  // extern "C"
