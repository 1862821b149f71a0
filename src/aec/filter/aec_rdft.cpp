/*
 * Turns 128 real floats into a packed spectrum and back, in place. The forward path ends by
 * unpacking bins 0 and 64; the inverse starts by undoing that packing, runs its real
 * pre-processing and then the same complex stages with a conjugating last one. The two inner
 * stages and the two real steps go through function pointers and share the tables in pyxo_rdft_w.
 * Pointers are null and tables zero until pyxo_aec_rdft_init has run, so that call or aec_fft_init
 * has to precede a transform.
 */
#include "aec/filter/aec_rdft.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "dsp/fft/ooura_core.h"

// Ooura's split-radix real FFT, fixed at 128 points: a bit reversal of the 64 complex values, a
// radix-4 complex transform in three stages and the real-spectrum post-processing.

namespace {

constexpr int kN = kAecRdftLength;
constexpr int kTableWords = 32;  // n/4 cosine/sine words, then n/4 cosine words

// Bit reversal of n/2 complex values held in n floats.
void BitReverseComplex(float* a, int complexCount) {
  // complexCount has to be a power of two. For 64 values bits is 6, so index 1 pairs with 32, and
  // a[2], a[3] change places with a[64], a[65].
  int bits = 0;
  while ((1 << bits) < complexCount) ++bits;
  for (int i = 0; i < complexCount; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    if (r > i) {
      std::swap(a[2 * i], a[2 * r]);
      std::swap(a[2 * i + 1], a[2 * r + 1]);
    }
  }
}

// Before the reordering, pair i holds the cosine and sine of i * pi / 32. The loop computes the
// lower angles and mirrors them: for nw = 32 and j = 2, w[2], w[3] get cos and sin of pi / 32, and
// w[30], w[31] get the same two swapped, which is the angle 15 pi / 32.
void MakeWt(int nw, float* w) {
  const int nwh = nw >> 1;
  const double delta = std::atan(1.0) / nwh;
  w[0] = 1.0f;
  w[1] = 0.0f;
  w[nwh] = static_cast<float>(std::cos(delta * nwh));
  w[nwh + 1] = w[nwh];
  for (int j = 2; j < nwh; j += 2) {
    const float x = static_cast<float>(std::cos(delta * j));
    const float y = static_cast<float>(std::sin(delta * j));
    w[j] = x;
    w[j + 1] = y;
    w[nw - j] = y;
    w[nw - j + 1] = x;
  }
  // RadixFourPass takes its twiddles in bit-reversed order. The reordering also brings pair 8,
  // cos(pi / 4), to w[2], where the pass reads wk1.
  BitReverseComplex(w, nw / 2);
}

// For nc = 32, c[j] is half the cosine of j * pi / 64, except c[0], which holds the unhalved
// cos(pi / 4).
void MakeCt(int nc, float* c) {
  const int nch = nc >> 1;
  const double delta = std::atan(1.0) / nch;
  c[0] = static_cast<float>(std::cos(delta * nch));
  c[nch] = 0.5f * c[0];
  for (int j = 1; j < nch; ++j) {
    c[j] = static_cast<float>(0.5 * std::cos(delta * j));
    c[nc - j] = static_cast<float>(0.5 * std::sin(delta * j));
  }
}

// One radix-4 pass of spacing l (in floats) over an n-float complex array.
void RadixFourPass(int n, int l, float* a, const float* w) {
  const int m = l << 2;
  for (int j = 0; j < l; j += 2) {
    const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
    const float x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
    const float x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
    const float x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
    const float x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    a[j2] = x0r - x2r;
    a[j2 + 1] = x0i - x2i;
    a[j1] = x1r - x3i;
    a[j1 + 1] = x1i + x3r;
    a[j3] = x1r + x3i;
    a[j3 + 1] = x1i - x3r;
  }
  const float wk1 = w[2];
  for (int j = m; j < l + m; j += 2) {
    const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
    float x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
    const float x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
    const float x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
    const float x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
    a[j] = x0r + x2r;
    a[j + 1] = x0i + x2i;
    a[j2] = x2i - x0i;
    a[j2 + 1] = x0r - x2r;
    x0r = x1r - x3i;
    x0i = x1i + x3r;
    a[j1] = wk1 * (x0r - x0i);
    a[j1 + 1] = wk1 * (x0r + x0i);
    x0r = x3i + x1r;
    x0i = x3r - x1i;
    a[j3] = wk1 * (x0i - x0r);
    a[j3 + 1] = wk1 * (x0i + x0r);
  }
  // The remaining groups take their twiddles from the table, two groups per k. With l = 2, k1
  // reaches 14 and k2 reaches 28, so w[31] is the last word read; a larger n would need a longer
  // table.
  const int m2 = 2 * m;
  for (int k = m2, k1 = 0; k < n; k += m2) {
    k1 += 2;
    const int k2 = 2 * k1;
    const float wk2r = w[k1], wk2i = w[k1 + 1];
    for (int half = 0; half < 2; ++half) {
      const float wk1r = w[k2 + 2 * half], wk1i = w[k2 + 2 * half + 1];
      // The second half of the group turns by a further quarter: its wk2 is (-wk2i, wk2r).
      const float v2r = half ? -wk2i : wk2r, v2i = half ? wk2r : wk2i;
      // The third power comes from the first two: cos 3t = cos t - 2 sin 2t sin t, and sin 3t = 2
      // sin 2t cos t - sin t.
      const float wk3r = wk1r - 2 * v2i * wk1i;
      const float wk3i = 2 * v2i * wk1r - wk1i;
      const int start = k + half * m;
      for (int j = start; j < l + start; j += 2) {
        const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
        float x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
        const float x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
        const float x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
        const float x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        x0r -= x2r;
        x0i -= x2i;
        a[j2] = v2r * x0r - v2i * x0i;
        a[j2 + 1] = v2r * x0i + v2i * x0r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j1] = wk1r * x0r - wk1i * x0i;
        a[j1 + 1] = wk1r * x0i + wk1i * x0r;
        x0r = x1r + x3i;
        x0i = x1i - x3r;
        a[j3] = wk3r * x0r - wk3i * x0i;
        a[j3 + 1] = wk3r * x0i + wk3i * x0r;
      }
    }
  }
}

// The last radix-4 stage (spacing 32); the backward form returns the conjugate, which turns the
// forward stages before it into the inverse transform.
template <bool kBackward>
void LastStage(float* a) {
  constexpr int l = 32;
  for (int j = 0; j < l; j += 2) {
    const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
    const float x0r = a[j] + a[j1], x0i = a[j + 1] + a[j1 + 1];
    const float x1r = a[j] - a[j1], x1i = a[j + 1] - a[j1 + 1];
    const float x2r = a[j2] + a[j3], x2i = a[j2 + 1] + a[j3 + 1];
    const float x3r = a[j2] - a[j3], x3i = a[j2 + 1] - a[j3 + 1];
    const float sign = kBackward ? -1.0f : 1.0f;
    a[j] = x0r + x2r;
    a[j + 1] = sign * (x0i + x2i);
    a[j2] = x0r - x2r;
    a[j2 + 1] = sign * (x0i - x2i);
    a[j1] = x1r - x3i;
    a[j1 + 1] = sign * (x1i + x3r);
    a[j3] = x1r + x3i;
    a[j3 + 1] = sign * (x1i - x3r);
  }
}

void InitTables() {
  MakeWt(kTableWords, pyxo_rdft_w);
  MakeCt(kTableWords, pyxo_rdft_w + kTableWords);
  pyxo_cft1st_128 = pyxo_cft1st_128_C;
  pyxo_cftmdl_128 = pyxo_cftmdl_128_C;
  pyxo_rftfsub_128 = pyxo_rftfsub_128_C;
  pyxo_rftbsub_128 = pyxo_rftbsub_128_C;
}

}  // namespace

extern "C" {

// The transforms call these without a null test. InitTables assigns all four, so a replacement has
// to be installed after the first pyxo_aec_rdft_init; later init calls leave it in place.
rft_sub_128_t pyxo_cft1st_128 = nullptr;
rft_sub_128_t pyxo_cftmdl_128 = nullptr;
rft_sub_128_t pyxo_rftfsub_128 = nullptr;
rft_sub_128_t pyxo_rftbsub_128 = nullptr;
float pyxo_rdft_w[64];

void pyxo_aec_rdft_init() {
  static std::once_flag once;
  std::call_once(once, InitTables);
}

void bitrv2_128(float* a) { BitReverseComplex(a, kN / 2); }

void pyxo_cft1st_128_C(float* a) { RadixFourPass(kN, 2, a, pyxo_rdft_w); }
void pyxo_cftmdl_128_C(float* a) { RadixFourPass(kN, 8, a, pyxo_rdft_w); }

// The real-spectrum twist of the shared FFT core, on the 128-point tables (cosines after the
// twiddles).
void pyxo_rftfsub_128_C(float* a) {
  kyz_dsp::fft::RealForwardPost(kN, a, kTableWords, pyxo_rdft_w + kTableWords);
}

void pyxo_rftbsub_128_C(float* a) {
  kyz_dsp::fft::RealInversePre(kN, a, kTableWords, pyxo_rdft_w + kTableWords);
}

void pyxo_aec_rdft_forward_128(float* a) {
  bitrv2_128(a);
  pyxo_cft1st_128(a);
  pyxo_cftmdl_128(a);
  LastStage<false>(a);
  pyxo_rftfsub_128(a);
  // Values of 5 and 3 become the real bins 8 and 2. The difference is taken first because the next
  // line overwrites a[0].
  const float d = a[0] - a[1];
  a[0] += a[1];
  a[1] = d;
}

void pyxo_aec_rdft_inverse_128(float* a) {
  // Reverses the packing: 8 and 2 give a[1] = 3, then a[0] = 8 - 3 = 5. The second line needs the
  // new a[1], so the order matters.
  a[1] = 0.5f * (a[0] - a[1]);
  a[0] -= a[1];
  pyxo_rftbsub_128(a);
  bitrv2_128(a);
  pyxo_cft1st_128(a);
  pyxo_cftmdl_128(a);
  LastStage<true>(a);
}

int aec_fft_init(int n) {
  if (n != kN) return -1;
  pyxo_aec_rdft_init();
  return 0;
}

int aec_fft(const float* in, float* out, int n) {
  if (n != kN || !in || !out) return -1;
  constexpr float kScale = 1.0f / kN;
  for (int i = 0; i < kN; ++i) out[i] = in[i] * kScale;
  pyxo_aec_rdft_forward_128(out);
  return 0;
}

int aec_ifft(const float* in, float* out, int n) {
  if (n != kN || !in || !out) return -1;
  // The factors around the pair are 1/128 in aec_fft, 2 here and 64 from the inverse itself, which
  // multiply to 1.
  for (int i = 0; i < kN; ++i) out[i] = 2.0f * in[i];
  pyxo_aec_rdft_inverse_128(out);
  return 0;
}

}  // extern "C"
