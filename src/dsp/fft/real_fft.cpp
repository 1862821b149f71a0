/*
 * Guards the single-precision transforms with a state whose arrays have a fixed size, and
 * rearranges their packed spectra. Init must succeed first, because it builds the tables in ip and
 * w that the runs use, and each run compares its n with the length stored there. The converters
 * and the product need no state and work on the packed layout alone.
 */
#include "dsp/fft/real_fft.h"

#include <cstring>

#include "dsp/fft/web_fft.h"

namespace {

bool PowerOfTwo(int n) { return n >= 2 && (n & (n - 1)) == 0; }

constexpr int kMaxPowerBins = 32767;

}  // namespace

extern "C" {

int KYZ_PYXO_RealFFT_Init(KYZ_PYXO_RealFFT_State* state, int n) {
  // A length that is not a power of two would make the transforms read past the tables.
  if (n > kRealFftMaxLength || !PowerOfTwo(n)) return -1;
  state->n = n;
  // The unscaled inverse returns n/2 times the signal; n = 8 gives 0.25. At the maximum length of
  // 1024 the two tables of 256 entries fill w exactly.
  state->scale = 1.0f / static_cast<float>(n / 2);
  KYZ_web_rdft_init(n, state->ip, state->w);
  return 0;
}

int KYZ_PYXO_RealFFT_Run(KYZ_PYXO_RealFFT_State* state, const float* in, float* out, int n) {
  if (n != state->n) return -1;
  if (out != in) std::memcpy(out, in, sizeof(float) * n);
  KYZ_web_rdft(n, 1, out, state->ip, state->w);
  return 0;
}

int KYZ_PYXO_RealFFT_Run2(KYZ_PYXO_RealFFT_State* state, float* data, int n) {
  if (n != state->n) return -1;
  KYZ_web_rdft(n, 1, data, state->ip, state->w);
  return 0;
}

int KYZ_PYXO_InverseRealFFT_Run(KYZ_PYXO_RealFFT_State* state, const float* in, float* out, int n) {
  if (n != state->n) return -1;
  for (int j = 0; j < n; ++j) out[j] = in[j] * state->scale;
  KYZ_web_rdft(n, -1, out, state->ip, state->w);
  return 0;
}

int KYZ_PYXO_InverseRealFFT_Run2(KYZ_PYXO_RealFFT_State* state, float* data, int n) {
  return KYZ_PYXO_InverseRealFFT_Run(state, data, data, n);
}

void KYZ_PYXO_FFTPowerSpectrum(const float* a, int, float* power, int bins) {
  if (bins < 2 || bins > kMaxPowerBins) return;
  power[0] = a[0] * a[0];
  // The last bin sits in a[1], so the loop below stops one short: bins = 5 takes power[4] from
  // a[1] and reads no further than a[7].
  power[bins - 1] = a[1] * a[1];
  for (int k = 1; k <= bins - 2; ++k) power[k] = a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1];
}

void KYZ_PYXO_FFToutToXk(float* re, float* im, const float* a, int n) {
  const int half = n / 2;
  re[0] = a[0];
  im[0] = 0.0f;
  re[half] = a[1];
  im[half] = 0.0f;
  for (int k = 1; k < half; ++k) {
    re[k] = a[2 * k];
    im[k] = a[2 * k + 1];
  }
}

void KYZ_PYXO_XkToFFTout(float* a, const float* re, const float* im, int n) {
  const int half = n / 2;
  a[0] = re[0];
  a[1] = re[half];
  for (int k = 1; k < half; ++k) {
    a[2 * k] = re[k];
    a[2 * k + 1] = im[k];
  }
}

void KYZ_PYXO_FFToutToXkN(float* re, float* im, const float* a, int n) {
  KYZ_PYXO_FFToutToXk(re, im, a, n);
  const int half = n / 2;
  for (int k = 1; k < half; ++k) im[k] = -im[k];
  // Mirrors the lower bins after their signs were flipped above, so the order of the two loops
  // matters. With n = 8, bin 5 is the conjugate of bin 3. Both re and im need room for n values.
  for (int k = half + 1; k < n; ++k) {
    re[k] = re[n - k];
    im[k] = -im[n - k];
  }
}

// The first and last bins are real and multiply alone; the others are complex products, so (1 +
// 2i)(3 + 4i) stores -5 and 10. The first loop fills the real slots that the second would still
// read as inputs, which is why out must not be A or B.
void KYZ_rfftmut2(float* out, const float* A, const float* B, int n) {
  out[0] = A[0] * B[0];
  out[1] = A[1] * B[1];
  for (int k = 2; k < n; k += 2) out[k] = A[k] * B[k] - A[k + 1] * B[k + 1];
  for (int k = 2; k < n; k += 2) out[k + 1] = A[k + 1] * B[k] + A[k] * B[k + 1];
}

}  // extern "C"
