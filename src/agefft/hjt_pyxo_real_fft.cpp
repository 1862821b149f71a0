#include "agefft/hjt_pyxo_real_fft.h"

#include <cstring>

#include "agefft/hjt_web_fft.h"
#include "dsp/fft/real_fft.h"

namespace {

// The run loops of this record count in 16 bits, so sizes stop at 32768 although the tables would
// hold one more doubling; any other size would make the transforms read past their tables.
bool UsableSize(int n) { return n >= 2 && n <= HJT_KYZ_PYXO_RealFFT_MaxSize && (n & (n - 1)) == 0; }

bool Matches(const HJT_KYZ_PYXO_RealFFT_State* state, const float* data, int n) {
  return state != nullptr && data != nullptr && n == state->n;
}

}  // namespace

extern "C" {

int HJT_KYZ_PYXO_RealFFT_Init(HJT_KYZ_PYXO_RealFFT_State* state, int n) {
  if (state == nullptr || !UsableSize(n)) return -1;
  state->n = n;
  state->scale = 1.0f / static_cast<float>(n >> 1);
  HJT_KYZ_web_rdft_init(n, state->ip, state->w);
  return 0;
}

int HJT_KYZ_PYXO_RealFFT_Run(HJT_KYZ_PYXO_RealFFT_State* state, const float* in, float* out, int n) {
  if (!Matches(state, in, n) || out == nullptr) return -1;
  if (out != in) std::memcpy(out, in, sizeof(float) * static_cast<size_t>(n));
  HJT_KYZ_web_rdft(n, 1, out, state->ip, state->w);
  return 0;
}

int HJT_KYZ_PYXO_RealFFT_Run2(HJT_KYZ_PYXO_RealFFT_State* state, float* data, int n) {
  return HJT_KYZ_PYXO_RealFFT_Run(state, data, data, n);
}

int HJT_KYZ_PYXO_InverseRealFFT_Run(HJT_KYZ_PYXO_RealFFT_State* state, const float* in, float* out, int n) {
  if (!Matches(state, in, n) || out == nullptr) return -1;
  for (int j = 0; j < n; ++j) out[j] = in[j] * state->scale;
  HJT_KYZ_web_rdft(n, -1, out, state->ip, state->w);
  return 0;
}

int HJT_KYZ_PYXO_InverseRealFFT_Run2(HJT_KYZ_PYXO_RealFFT_State* state, float* data, int n) {
  return HJT_KYZ_PYXO_InverseRealFFT_Run(state, data, data, n);
}

// The converters are those of the speech DSP library's wrapper: the layouts are the same.
void HJT_KYZ_PYXO_FFTPowerSpectrum(const float* packed, const float*, float* out, int bins) {
  KYZ_PYXO_FFTPowerSpectrum(packed, 0, out, bins);
}

void HJT_KYZ_PYXO_FFToutToXk(float* re, float* im, const float* packed, int n) {
  KYZ_PYXO_FFToutToXk(re, im, packed, n);
}

void HJT_KYZ_PYXO_XkToFFTout(float* packed, const float* re, const float* im, int n) {
  KYZ_PYXO_XkToFFTout(packed, re, im, n);
}

void HJT_KYZ_PYXO_FFToutToXkN(float* re, float* im, const float* packed, int n) {
  KYZ_PYXO_FFToutToXkN(re, im, packed, n);
}

}  // extern "C"
