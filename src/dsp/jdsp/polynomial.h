// polynomial.h: product of two polynomials (discrete convolution), used by filter design.
// Threads: stateless; callable from any thread. The scratch copy of the inputs is on the stack up to
// 64 coefficients in all (every filter the engine designs); larger products allocate it.
#pragma once

extern "C" {

// out[k] = sum_j a[j]*b[k-j]; *outLength = aLength + bLength - 1. The inputs are copied first, so
// out may be a or b. Nothing is written when either length is 0 or the scratch cannot be allocated.
void KYZ_Polynomial_MUT(float* out, unsigned* outLength, const float* a, unsigned aLength, const float* b,
                        unsigned bLength);
void KYZ_Polynomial_MUT_d(double* out, unsigned* outLength, const double* a, unsigned aLength,
                          const double* b, unsigned bLength);

}  // extern "C"
