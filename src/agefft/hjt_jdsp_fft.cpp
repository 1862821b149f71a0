#include "agefft/hjt_jdsp_fft.h"

#include <cstddef>

#include "dsp/fft/real_fft.h"
#include "dsp/radix2/jdsp_fft.h"
#include "dsp/radix2/jdsp_rfft.h"
#include "dsp/radix2/rfft_table.h"

// The speech DSP library carries the same radix-2 family; its table records have exactly the
// element layout of these float states, so the states are handed to it as its records.
static_assert(offsetof(KYZ_rfftTable, cosRows) / sizeof(float) + 2 * kRfftTableRowLength + 1 == 131074,
              "forward cosines of the first stage at element 131074");
static_assert(offsetof(KYZ_rfftTable, sinRows) / sizeof(float) + 2 * kRfftTableRowLength + 1 == 1507330,
              "forward sines of the first stage at element 1507330");
static_assert(sizeof(KYZ_rfftTable) == sizeof(float) * HJT_KYZ_RFFT_STATE_FLOATS, "forward state size");
static_assert(offsetof(KYZ_irfftTable, cos1) / sizeof(float) + kRfftTableRowLength + 1 == 65538 &&
                  offsetof(KYZ_irfftTable, sin1) / sizeof(float) + kRfftTableRowLength + 1 == 1441794 &&
                  offsetof(KYZ_irfftTable, cos3) / sizeof(float) + kRfftTableRowLength + 1 == 2818050 &&
                  offsetof(KYZ_irfftTable, sin3) / sizeof(float) + kRfftTableRowLength + 1 == 4194306 &&
                  offsetof(KYZ_irfftTable, invSqrt2) / sizeof(float) == 5505025,
              "inverse tables of the first stage at elements 65538, 1441794, 2818050, 4194306");
static_assert(sizeof(KYZ_irfftTable) == sizeof(float) * HJT_KYZ_IRFFT_STATE_FLOATS, "inverse state size");

extern "C" {

void HJT_KYZ_jdsprfft(float* x, int n) { KYZ_jdsprfft(x, n); }
void HJT_KYZ_jdspirfft(float* x, int n) { KYZ_jdspirfft(x, n); }
void HJT_KYZ_jdsphilbtf(float* x, int n) { KYZ_jdsphilbtf(x, n); }

void HJT_KYZ_rfftCalcu_API(float* state, int n) {
  KYZ_rfftCalcu_API(reinterpret_cast<KYZ_rfftTable*>(state), n);
}
void HJT_KYZ_rfftRun_API(const float* state, float* x, int n) {
  KYZ_rfftRun_API(reinterpret_cast<const KYZ_rfftTable*>(state), x, n);
}
void HJT_KYZ_irfftCalcu_API(float* state, int n) {
  KYZ_irfftCalcu_API(reinterpret_cast<KYZ_irfftTable*>(state), n);
}
void HJT_KYZ_irfftRun_API(const float* state, float* x, int n) {
  KYZ_irfftRun_API(reinterpret_cast<const KYZ_irfftTable*>(state), x, n);
}

void HJT_KYZ_rfftouttoXk_N2(float* re, float* im, const float* x, int n) { KYZ_rfftouttoXk_N2(re, im, x, n); }
void HJT_KYZ_rfftouttoXk(float* re, float* im, const float* x, int n) { KYZ_rfftouttoXk(re, im, x, n); }
void HJT_KYZ_Xk_N2toirfftin(float* x, const float* re, const float* im, int n) {
  KYZ_Xk_N2toirfftin(x, re, im, n);
}
void HJT_KYZ_rfftmut(float* out, const float* a, const float* b, int n) { KYZ_rfftmut(out, a, b, n); }
void HJT_KYZ_rfftmut2(float* out, const float* a, const float* b, int n) { KYZ_rfftmut2(out, a, b, n); }

void HJT_KYZ_jdspfft(double* re, double* im, int n, int sign) { KYZ_jdspfft(re, im, n, sign); }
void HJT_KYZ_dft(const double* reIn, const double* imIn, double* reOut, double* imOut, int n, int sign) {
  KYZ_dft(reIn, imIn, reOut, imOut, n, sign);
}

}  // extern "C"
