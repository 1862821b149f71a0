// pyxo_skp_silk_resampler_private.cpp: the resampler's filters. Samples enter 32-bit arithmetic
// scaled up (Q8 or Q10) so the filter states keep fractional precision; every output saturates to
// 16 bits. Filter sums run in 64 bits and round once.
#include "silk/pyxo_skp_silk_resampler_private.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "silk/pyxo_skp_silk_macros.h"

namespace {

// x times a Q14 coefficient, kept in 32 bits with saturation.
inline SKP_int32 MulQ14(SKP_int32 x, SKP_int32 c) { return SKP_SAT32((static_cast<SKP_int64>(x) * c) >> 14); }

inline SKP_int32 Sum3(SKP_int32 a, SKP_int32 b, SKP_int32 c) {
  return SKP_SAT32(static_cast<SKP_int64>(a) + b + c);
}

// First-order all-pass section y = S + a (x - S), S' = x + a (x - S), with a in the ROM's form:
// a stored value below zero is a - 1 in Q16 (a >= 0.5), otherwise a in Q16.
// The section with the coefficient's sign known when compiled.
template <bool kNegative>
inline SKP_int32 AllPassSigned(SKP_int32* S, SKP_int32 x, SKP_int16 coef) {
  const SKP_int32 Y = SKP_SUB32(x, *S);
  const SKP_int32 X = kNegative ? SKP_SMLAWB(Y, Y, coef) : SKP_SMULWB(Y, coef);
  const SKP_int32 out = SKP_ADD32(*S, X);
  *S = SKP_ADD32(x, X);
  return out;
}

inline SKP_int32 AllPass(SKP_int32* S, SKP_int32 x, SKP_int16 coef) {
  return coef < 0 ? AllPassSigned<true>(S, x, coef) : AllPassSigned<false>(S, x, coef);
}

}  // namespace

void PYXO_SKP_Silk_resampler_private_copy(SKP_Silk_resampler_state_struct*, SKP_int16 out[],
                                          const SKP_int16 in[], SKP_int32 inLen) {
  if (inLen > 0 && out != in) memmove(out, in, static_cast<size_t>(inLen) * sizeof(SKP_int16));
}

void PYXO_SKP_Silk_resampler_down2(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 inLen) {
  const SKP_int32 len2 = inLen >> 1;
  for (SKP_int32 k = 0; k < len2; k++) {
    // Even samples through the second branch, odd ones through the first; the sum halves.
    SKP_int32 out32 = AllPass(&S[0], SKP_LSHIFT(in[2 * k], 10), PYXO_SKP_Silk_resampler_down2_1);
    out32 = SKP_ADD32(out32, AllPass(&S[1], SKP_LSHIFT(in[2 * k + 1], 10), PYXO_SKP_Silk_resampler_down2_0));
    out[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(out32, 11)));
  }
}

void PYXO_SKP_Silk_resampler_private_down4(SKP_int32* S, SKP_int16* out, const SKP_int16* in,
                                           SKP_int32 inLen) {
  // Pairs are summed first (a crude 2x step, only for inputs above 96 kHz), then the all-pass pair.
  const SKP_int32 len4 = inLen >> 2;
  for (SKP_int32 k = 0; k < len4; k++) {
    SKP_int32 in32 = SKP_LSHIFT(static_cast<SKP_int32>(in[4 * k]) + in[4 * k + 1], 9);
    SKP_int32 out32 = AllPass(&S[0], in32, PYXO_SKP_Silk_resampler_down2_1);
    in32 = SKP_LSHIFT(static_cast<SKP_int32>(in[4 * k + 2]) + in[4 * k + 3], 9);
    out32 = SKP_ADD32(out32, AllPass(&S[1], in32, PYXO_SKP_Silk_resampler_down2_0));
    out[k] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(out32, 11)));
  }
}

void PYXO_SKP_Silk_resampler_up2(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len) {
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 in32 = SKP_LSHIFT(in[k], 10);
    out[2 * k] = static_cast<SKP_int16>(
        SKP_SAT16(SKP_RSHIFT_ROUND(AllPass(&S[0], in32, PYXO_SKP_Silk_resampler_up2_lq_0), 10)));
    out[2 * k + 1] = static_cast<SKP_int16>(
        SKP_SAT16(SKP_RSHIFT_ROUND(AllPass(&S[1], in32, PYXO_SKP_Silk_resampler_up2_lq_1), 10)));
  }
}

void PYXO_SKP_Silk_resampler_private_up4(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len) {
  // The low-quality 2x up-sampler with every output held for two samples (outputs above 96 kHz).
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 in32 = SKP_LSHIFT(in[k], 10);
    const SKP_int16 a = static_cast<SKP_int16>(
        SKP_SAT16(SKP_RSHIFT_ROUND(AllPass(&S[0], in32, PYXO_SKP_Silk_resampler_up2_lq_0), 10)));
    const SKP_int16 b = static_cast<SKP_int16>(
        SKP_SAT16(SKP_RSHIFT_ROUND(AllPass(&S[1], in32, PYXO_SKP_Silk_resampler_up2_lq_1), 10)));
    out[4 * k] = a;
    out[4 * k + 1] = a;
    out[4 * k + 2] = b;
    out[4 * k + 3] = b;
  }
}

namespace {

// The doubler's loop with the four branch coefficients' signs fixed, so that no section tests its
// coefficient per sample.
template <bool kEven0Neg, bool kEven1Neg, bool kOdd0Neg, bool kOdd1Neg>
void Up2HQLoop(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len) {
  // S[0..1] even branch, S[2..3] odd branch, S[4..5] the notch that both outputs pass in turn.
  // From a cleared state nothing here can leave 32 bits, so the notch needs no saturation: a
  // branch turns the Q10 input (at most 2^25) into at most 3.1 times that (the sum of its impulse
  // response's magnitudes), and the notch turns that into at most 2.3 times it at its output and
  // less in its states, about 2^28 at most (the resampler's test holds this against the saturating
  // form). Only the 16-bit output saturates. Taps and states are held in locals: the output could
  // otherwise alias them for the compiler.
  const SKP_int16 even0 = PYXO_SKP_Silk_resampler_up2_hq_0[0];
  const SKP_int16 even1 = PYXO_SKP_Silk_resampler_up2_hq_0[1];
  const SKP_int16 odd0 = PYXO_SKP_Silk_resampler_up2_hq_1[0];
  const SKP_int16 odd1 = PYXO_SKP_Silk_resampler_up2_hq_1[1];
  const SKP_int64 b = PYXO_SKP_Silk_resampler_up2_hq_notch[0];
  const SKP_int64 a1 = -static_cast<SKP_int64>(PYXO_SKP_Silk_resampler_up2_hq_notch[1]);
  const SKP_int64 a2 = PYXO_SKP_Silk_resampler_up2_hq_notch[2];
  const SKP_int64 gain = PYXO_SKP_Silk_resampler_up2_hq_notch[3];
  SKP_int32 s0 = S[0], s1 = S[1], s2 = S[2], s3 = S[3], s4 = S[4], s5 = S[5];
  auto notch = [&](SKP_int32 x) {
    const SKP_int32 y = x + s4;
    s4 = s5 + static_cast<SKP_int32>((x * b) >> 14) + static_cast<SKP_int32>((y * a1) >> 14);
    s5 = x - static_cast<SKP_int32>((y * a2) >> 14);
    // Q10 times the Q14 gain, rounded back to Q0.
    return static_cast<SKP_int16>(SKP_SAT16(static_cast<SKP_int32>((((y * gain) >> 23) + 1) >> 1)));
  };
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 in32 = SKP_LSHIFT(in[k], 10);
    SKP_int32 v = AllPassSigned<kEven0Neg>(&s0, in32, even0);
    v = AllPassSigned<kEven1Neg>(&s1, v, even1);
    out[2 * k] = notch(v);
    v = AllPassSigned<kOdd0Neg>(&s2, in32, odd0);
    v = AllPassSigned<kOdd1Neg>(&s3, v, odd1);
    out[2 * k + 1] = notch(v);
  }
  S[0] = s0;
  S[1] = s1;
  S[2] = s2;
  S[3] = s3;
  S[4] = s4;
  S[5] = s5;
}

}  // namespace

void PYXO_SKP_Silk_resampler_private_up2_HQ(SKP_int32* S, SKP_int16* out, const SKP_int16* in,
                                            SKP_int32 len) {
  // One loop for each combination of the coefficients' signs; the ROM's signs pick one.
  using Loop = void (*)(SKP_int32*, SKP_int16*, const SKP_int16*, SKP_int32);
  static constexpr Loop kLoops[16] = {
      Up2HQLoop<false, false, false, false>, Up2HQLoop<false, false, false, true>,
      Up2HQLoop<false, false, true, false>,  Up2HQLoop<false, false, true, true>,
      Up2HQLoop<false, true, false, false>,  Up2HQLoop<false, true, false, true>,
      Up2HQLoop<false, true, true, false>,   Up2HQLoop<false, true, true, true>,
      Up2HQLoop<true, false, false, false>,  Up2HQLoop<true, false, false, true>,
      Up2HQLoop<true, false, true, false>,   Up2HQLoop<true, false, true, true>,
      Up2HQLoop<true, true, false, false>,   Up2HQLoop<true, true, false, true>,
      Up2HQLoop<true, true, true, false>,    Up2HQLoop<true, true, true, true>,
  };
  const int signs =
      (PYXO_SKP_Silk_resampler_up2_hq_0[0] < 0 ? 8 : 0) | (PYXO_SKP_Silk_resampler_up2_hq_0[1] < 0 ? 4 : 0) |
      (PYXO_SKP_Silk_resampler_up2_hq_1[0] < 0 ? 2 : 0) | (PYXO_SKP_Silk_resampler_up2_hq_1[1] < 0 ? 1 : 0);
  kLoops[signs](S, out, in, len);
}

void PYXO_SKP_Silk_resampler_private_up2_HQ_wrapper(SKP_Silk_resampler_state_struct* S, SKP_int16* out,
                                                    const SKP_int16* in, SKP_int32 len) {
  PYXO_SKP_Silk_resampler_private_up2_HQ(S->sIIR, out, in, len);
}

void PYXO_SKP_Silk_resampler_private_AR2(SKP_int32 S[], SKP_int32 out_Q8[], const SKP_int16 in[],
                                         const SKP_int16 A_Q14[], SKP_int32 len) {
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 out32 = SKP_SAT32(static_cast<SKP_int64>(S[0]) + SKP_LSHIFT(in[k], 8));
    out_Q8[k] = out32;
    S[0] = SKP_SAT32(static_cast<SKP_int64>(S[1]) + MulQ14(out32, A_Q14[0]));
    S[1] = MulQ14(out32, A_Q14[1]);
  }
}

void PYXO_SKP_Silk_resampler_private_ARMA4(SKP_int32 S[], SKP_int16 out[], const SKP_int16 in[],
                                           const SKP_int16 Coef[], SKP_int32 len) {
  // Two transposed biquads (1 + b z^-1 + z^-2) / (1 - a1 z^-1 - a2 z^-2) on Q8 samples.
  for (SKP_int32 k = 0; k < len; k++) {
    const SKP_int32 x = SKP_LSHIFT(in[k], 8);
    const SKP_int32 y1 = SKP_SAT32(static_cast<SKP_int64>(x) + S[0]);
    S[0] = Sum3(S[1], MulQ14(x, Coef[0]), MulQ14(y1, Coef[2]));
    S[1] = SKP_SAT32(static_cast<SKP_int64>(x) + MulQ14(y1, Coef[3]));
    const SKP_int32 y2 = SKP_SAT32(static_cast<SKP_int64>(y1) + S[2]);
    S[2] = Sum3(S[3], MulQ14(y1, Coef[1]), MulQ14(y2, Coef[4]));
    S[3] = SKP_SAT32(static_cast<SKP_int64>(y1) + MulQ14(y2, Coef[5]));
    // Q8 times the Q16 gain.
    out[k] = static_cast<SKP_int16>(SKP_SAT16(
        static_cast<SKP_int32>(SKP_SAT32(SKP_RSHIFT_ROUND64(static_cast<SKP_int64>(y2) * Coef[6], 24)))));
  }
}

namespace {

// One output of an AR2-filtered (Q8) window against Q15 taps: the first half of the window with
// fraction `first`, the second half mirrored with fraction `second`.
template <int kOrder>
inline SKP_int16 FirFraction(const SKP_int32* buf, const SKP_int16* first, const SKP_int16* second) {
  SKP_int64 acc = 0;
  for (int m = 0; m < kOrder / 2; m++) acc += static_cast<SKP_int64>(buf[m]) * first[m];
  for (int m = 0; m < kOrder / 2; m++) acc += static_cast<SKP_int64>(buf[kOrder - 1 - m]) * second[m];
  return static_cast<SKP_int16>(SKP_SAT16(SKP_SAT32(SKP_RSHIFT_ROUND64(acc, 23))));
}

// Symmetric window (one fraction): pairs are added before the multiply.
template <int kOrder>
inline SKP_int16 FirSymmetric(const SKP_int32* buf, const SKP_int16* taps) {
  SKP_int64 acc = 0;
  for (int m = 0; m < kOrder / 2; m++)
    acc += (static_cast<SKP_int64>(buf[m]) + buf[kOrder - 1 - m]) * taps[m];
  return static_cast<SKP_int16>(SKP_SAT16(SKP_SAT32(SKP_RSHIFT_ROUND64(acc, 23))));
}

}  // namespace

namespace {

constexpr int kMaxFirFracs = 3;

// One output of the main down-sampler from 16-bit samples: the first half of the window against
// `first`, the second against `second_reversed` (the mirrored fraction, stored back to front so
// both loops run forward). Each half is summed in 32 bits (each half's taps have an absolute sum
// below 2 in Q15, checked by the design script), which lets the compiler pair the multiplies.
inline SKP_int16 FirHalves(const SKP_int16* buf, const SKP_int16* first, const SKP_int16* second_reversed) {
  constexpr int kHalf = RESAMPLER_DOWN_ORDER_FIR / 2;
  SKP_int32 a = 0, b = 0;
  for (int m = 0; m < kHalf; m++) a += buf[m] * first[m];
  for (int m = 0; m < kHalf; m++) b += buf[kHalf + m] * second_reversed[m];
  return static_cast<SKP_int16>(SKP_SAT16(SKP_SAT32(SKP_RSHIFT_ROUND64(static_cast<SKP_int64>(a) + b, 15))));
}

}  // namespace

void PYXO_SKP_Silk_resampler_private_down_FIR(SKP_Silk_resampler_state_struct* S, SKP_int16 out[],
                                              const SKP_int16 in[], SKP_int32 inLen) {
  constexpr int kOrder = RESAMPLER_DOWN_ORDER_FIR;
  SKP_int16 buf1[RESAMPLER_MAX_BATCH_SIZE_IN / 2];
  SKP_int32 ar_Q8[RESAMPLER_MAX_BATCH_SIZE_IN];
  // The FIR runs on the AR2 output rounded to 16 bits (exact while the AR2 poles sit at the
  // origin, as the designed tables have them), behind the last kOrder samples of the previous call.
  SKP_int16 buf2[RESAMPLER_MAX_BATCH_SIZE_IN + kOrder];
  for (int i = 0; i < kOrder; i++) buf2[i] = static_cast<SKP_int16>(S->sFIR[i]);
  const SKP_int16* fir = &S->Coefs[2];
  constexpr int kHalf = kOrder / 2;
  if (S->FIR_Fracs < 1 || S->FIR_Fracs > kMaxFirFracs) return;
  SKP_int16 reversed[kMaxFirFracs][kHalf];
  for (int f = 0; f < S->FIR_Fracs; f++)
    for (int m = 0; m < kHalf; m++) reversed[f][m] = fir[kHalf * f + kHalf - 1 - m];
  const SKP_int32 step_Q16 = S->invRatio_Q16;
  while (inLen > S->input2x) {
    SKP_int32 nSamplesIn = SKP_min(inLen, S->batchSize);
    if (S->input2x == 1) {
      PYXO_SKP_Silk_resampler_down2(S->sDown2, buf1, in, nSamplesIn);
      nSamplesIn >>= 1;
      PYXO_SKP_Silk_resampler_private_AR2(S->sIIR, ar_Q8, buf1, S->Coefs, nSamplesIn);
    } else {
      PYXO_SKP_Silk_resampler_private_AR2(S->sIIR, ar_Q8, in, S->Coefs, nSamplesIn);
    }
    for (SKP_int32 i = 0; i < nSamplesIn; i++)
      buf2[kOrder + i] = static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(ar_Q8[i], 8)));
    const SKP_int32 max_index_Q16 = SKP_LSHIFT32(nSamplesIn, 16);
    if (S->FIR_Fracs == 1) {
      for (SKP_int32 index_Q16 = 0; index_Q16 < max_index_Q16; index_Q16 += step_Q16)
        *out++ = FirHalves(buf2 + (index_Q16 >> 16), fir, reversed[0]);
    } else {
      for (SKP_int32 index_Q16 = 0; index_Q16 < max_index_Q16; index_Q16 += step_Q16) {
        const SKP_int32 frac = SKP_SMULWB(index_Q16 & 0xFFFF, S->FIR_Fracs);
        *out++ = FirHalves(buf2 + (index_Q16 >> 16), &fir[kHalf * frac], reversed[S->FIR_Fracs - 1 - frac]);
      }
    }
    in += nSamplesIn << S->input2x;
    inLen -= nSamplesIn << S->input2x;
    memmove(buf2, &buf2[nSamplesIn], kOrder * sizeof(SKP_int16));
  }
  for (int i = 0; i < kOrder; i++) S->sFIR[i] = buf2[i];
}

namespace {

// The plain interpolation of the outputs from index_Q16 on.
SKP_int16* FracFir144From(SKP_int16* out, const SKP_int16* buf, SKP_int32 index_Q16, SKP_int32 max_index_Q16,
                          SKP_int32 step_Q16) {
  for (; index_Q16 < max_index_Q16; index_Q16 += step_Q16) {
    // The fraction (16 bits) times 144 stays far inside 32 bits.
    const SKP_int32 row = ((index_Q16 & 0xFFFF) * 144) >> 16;
    const SKP_int16* b = &buf[index_Q16 >> 16];
    const SKP_int16* c0 = PYXO_SKP_Silk_resampler_frac_FIR_144[row];
    const SKP_int16* c1 = PYXO_SKP_Silk_resampler_frac_FIR_144[143 - row];
    // The six taps of any row and its mirror add up to at most 48110 in magnitude, so the sum of
    // the six products stays within 32 bits for every input: no wider sum and no 32-bit
    // saturation are needed (the table's test checks the bound), only the 16-bit one.
    const SKP_int32 sum =
        b[0] * c0[0] + b[1] * c0[1] + b[2] * c0[2] + b[3] * c1[2] + b[4] * c1[1] + b[5] * c1[0];
    *out++ = static_cast<SKP_int16>(SKP_SAT16(((sum >> 14) + 1) >> 1));
  }
  return out;
}

}  // namespace

SKP_int16* PYXO_SKP_Silk_resampler_private_frac_FIR_144_plain(SKP_int16* out, const SKP_int16* buf,
                                                              SKP_int32 max_index_Q16, SKP_int32 step_Q16) {
  return FracFir144From(out, buf, 0, max_index_Q16, step_Q16);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KYZ_SILK_FRAC_FIR_AVX2 1

namespace {

// Each row's six taps as three pairs in the order the window's sample pairs meet them: (c0[0],
// c0[1]), (c0[2], mirror[2]), (mirror[1], mirror[0]), the mirror being row 143 - row; a fourth,
// unused word makes each row 16 bytes, one load.
struct FracPairs {
  alignas(16) int32_t pairs[144][4];
  FracPairs() {
    auto pack = [](SKP_int16 lo, SKP_int16 hi) {
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                                  (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
    };
    for (int row = 0; row < 144; row++) {
      const SKP_int16* c0 = PYXO_SKP_Silk_resampler_frac_FIR_144[row];
      const SKP_int16* c1 = PYXO_SKP_Silk_resampler_frac_FIR_144[143 - row];
      pairs[row][0] = pack(c0[0], c0[1]);
      pairs[row][1] = pack(c0[2], c1[2]);
      pairs[row][2] = pack(c1[1], c1[0]);
      pairs[row][3] = 0;
    }
  }
};

const FracPairs g_fracPairs;

// Eight 4-word rows, one per output, turned into four vectors of one word per output: vector j
// holds word j of each row, outputs in order.
__attribute__((target("avx2"))) inline void Transpose8x4(const __m128i r[8], __m256i* w0, __m256i* w1,
                                                         __m256i* w2) {
  const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(r[0]), r[4], 1);
  const __m256i b = _mm256_inserti128_si256(_mm256_castsi128_si256(r[1]), r[5], 1);
  const __m256i c = _mm256_inserti128_si256(_mm256_castsi128_si256(r[2]), r[6], 1);
  const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(r[3]), r[7], 1);
  const __m256i ab0 = _mm256_unpacklo_epi32(a, b);  // a0 b0 a1 b1 per half
  const __m256i cd0 = _mm256_unpacklo_epi32(c, d);
  const __m256i ab1 = _mm256_unpackhi_epi32(a, b);  // a2 b2 a3 b3
  const __m256i cd1 = _mm256_unpackhi_epi32(c, d);
  *w0 = _mm256_unpacklo_epi64(ab0, cd0);
  *w1 = _mm256_unpackhi_epi64(ab0, cd0);
  *w2 = _mm256_unpacklo_epi64(ab1, cd1);
}

// Eight outputs a step: each output's window (six samples as three pairs) and its row's tap pairs
// are loaded whole and transposed into one vector per pair, each pair times its tap pair summed by
// one multiply-add (no tap is -32768, so a pair's sum cannot wrap), the three sums added (within 32
// bits, as in the plain form), rounded and packed with 16-bit saturation. A window load takes
// eight samples, two past the window: the vector steps stop while the last lane's load still ends
// inside the samples the plain form reads, and the remaining outputs take the plain form.
__attribute__((target("avx2"))) SKP_int16* FracFir144Avx2(SKP_int16* out, const SKP_int16* buf,
                                                          SKP_int32 max_index_Q16, SKP_int32 step_Q16) {
  const __m256i lanes =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step_Q16));
  const __m256i fraction = _mm256_set1_epi32(0xFFFF);
  const __m256i rows = _mm256_set1_epi32(144);
  const __m256i one = _mm256_set1_epi32(1);
  // The plain form reads at most up to sample ((max_index_Q16 - 1) >> 16) + 5.
  const SKP_int32 lastLoadStart = ((max_index_Q16 - 1) >> 16) - 2;
  SKP_int32 index_Q16 = 0;
  // The last lane's index must stay below the end, as the plain loop's would.
  while (max_index_Q16 - index_Q16 > 7 * step_Q16 && ((index_Q16 + 7 * step_Q16) >> 16) <= lastLoadStart) {
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(index_Q16), lanes);
    alignas(32) int32_t first[8];
    alignas(32) int32_t row[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(first), _mm256_srai_epi32(index, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row),
                       _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(index, fraction), rows), 16));
    __m128i windows[8];
    __m128i taps[8];
    for (int k = 0; k < 8; k++) {
      windows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + first[k]));
      taps[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(g_fracPairs.pairs[row[k]]));
    }
    __m256i s01, s23, s45, t01, t23, t45;
    Transpose8x4(windows, &s01, &s23, &s45);
    Transpose8x4(taps, &t01, &t23, &t45);
    __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(s01, t01), _mm256_madd_epi16(s23, t23));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(s45, t45));
    const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(_mm256_srai_epi32(sum, 14), one), 1);
    // packs works per 128-bit half: the two halves' four words each, then brought together.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(rounded, rounded), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    out += 8;
    index_Q16 += 8 * step_Q16;
  }
  return FracFir144From(out, buf, index_Q16, max_index_Q16, step_Q16);
}

}  // namespace

#endif

SKP_int16* PYXO_SKP_Silk_resampler_private_frac_FIR_144(SKP_int16* out, const SKP_int16* buf,
                                                        SKP_int32 max_index_Q16, SKP_int32 step_Q16) {
#if defined(KYZ_SILK_FRAC_FIR_AVX2)
  static SKP_int16* (*const interpolate)(SKP_int16*, const SKP_int16*, SKP_int32, SKP_int32) = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &FracFir144Avx2
                                          : &PYXO_SKP_Silk_resampler_private_frac_FIR_144_plain;
  }();
  return interpolate(out, buf, max_index_Q16, step_Q16);
#else
  return PYXO_SKP_Silk_resampler_private_frac_FIR_144_plain(out, buf, max_index_Q16, step_Q16);
#endif
}

void PYXO_SKP_Silk_resampler_private_IIR_FIR(SKP_Silk_resampler_state_struct* S, SKP_int16 out[],
                                             const SKP_int16 in[], SKP_int32 inLen) {
  constexpr int kTaps = RESAMPLER_ORDER_FIR_144;
  SKP_int16 buf[2 * RESAMPLER_MAX_BATCH_SIZE_IN + kTaps];
  // The last six samples of the previous batch, one per state word.
  for (int i = 0; i < kTaps; i++) buf[i] = static_cast<SKP_int16>(S->sFIR[i]);
  const SKP_int32 step_Q16 = S->invRatio_Q16;
  while (inLen > 0) {
    const SKP_int32 nSamplesIn = SKP_min(inLen, S->batchSize);
    if (S->input2x == 1) {
      S->up2_function(S->sIIR, &buf[kTaps], in, nSamplesIn);
    } else {
      PYXO_SKP_Silk_resampler_private_ARMA4(S->sIIR, &buf[kTaps], in, S->Coefs, nSamplesIn);
    }
    out = PYXO_SKP_Silk_resampler_private_frac_FIR_144(out, buf, SKP_LSHIFT32(nSamplesIn, 16 + S->input2x),
                                                       step_Q16);
    in += nSamplesIn;
    inLen -= nSamplesIn;
    memmove(buf, &buf[nSamplesIn << S->input2x], kTaps * sizeof(SKP_int16));
  }
  for (int i = 0; i < kTaps; i++) S->sFIR[i] = buf[i];
}

namespace {

// The pitch-search decimators: AR2 then a short FIR, every three inputs giving `emit`'s outputs.
// The state holds kOrder FIR samples, then the two AR2 words.
template <int kOrder, typename Emit>
void DecimateByThrees(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int inLen,
                      const SKP_int16* coefs, Emit emit) {
  SKP_int32 buf[RESAMPLER_MAX_BATCH_SIZE_IN + kOrder];
  memcpy(buf, S, kOrder * sizeof(SKP_int32));
  while (inLen > 0) {
    const SKP_int32 nSamplesIn = SKP_min(inLen, RESAMPLER_MAX_BATCH_SIZE_IN);
    PYXO_SKP_Silk_resampler_private_AR2(&S[kOrder], &buf[kOrder], in, coefs, nSamplesIn);
    const SKP_int32* p = buf;
    for (SKP_int32 counter = nSamplesIn; counter > 2; counter -= 3, p += 3) out = emit(p, out, &coefs[2]);
    in += nSamplesIn;
    inLen -= nSamplesIn;
    memmove(buf, &buf[nSamplesIn], kOrder * sizeof(SKP_int32));
  }
  memcpy(S, buf, kOrder * sizeof(SKP_int32));
}

}  // namespace

void PYXO_SKP_Silk_resampler_down2_3(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int inLen) {
  constexpr int kOrder = RESAMPLER_DOWN2_3_ORDER_FIR;
  // Two outputs per three inputs, at fractions 0 and 1/2 of the doubled rate.
  DecimateByThrees<kOrder>(S, out, in, inLen, PYXO_SKP_Silk_Resampler_2_3_COEFS_LQ,
                           [](const SKP_int32* p, SKP_int16* o, const SKP_int16* fir) {
                             *o++ = FirFraction<kOrder>(p, &fir[0], &fir[kOrder / 2]);
                             *o++ = FirFraction<kOrder>(p + 1, &fir[kOrder / 2], &fir[0]);
                             return o;
                           });
}

void PYXO_SKP_Silk_resampler_down3(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int inLen) {
  constexpr int kOrder = RESAMPLER_DOWN3_ORDER_FIR;
  DecimateByThrees<kOrder>(S, out, in, inLen, PYXO_SKP_Silk_Resampler_1_3_COEFS_LQ,
                           [](const SKP_int32* p, SKP_int16* o, const SKP_int16* fir) {
                             *o++ = FirSymmetric<kOrder>(p, fir);
                             return o;
                           });
}
