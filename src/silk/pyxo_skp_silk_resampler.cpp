// pyxo_skp_silk_resampler.cpp: rate selection and the batch loop around the filters.
#include "silk/pyxo_skp_silk_resampler.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_resampler_private.h"

namespace {

constexpr SKP_int32 kMinRateHz = 8000;
constexpr SKP_int32 kMaxRateHz = 192000;

// Euclid's algorithm, with t as the remainder of a by b; 11025 and 8000 give 25.
SKP_int32 Gcd(SKP_int32 a, SKP_int32 b) {
  while (b > 0) {
    const SKP_int32 t = a - b * (a / b);
    a = b;
    b = t;
  }
  return a;
}

// fracs is the number of FIR phases (0 for the ARMA4 rows). With down2 set, a 2x down-sampler runs
// first and coefs covers the remaining ratio, which is why 1:4 uses the 1:2 table.
struct DownPath {
  SKP_int32 out_num, in_num;  // out : in
  SKP_int32 fracs, down2;
  const SKP_int16* coefs;
  bool arma4;
};

// The ratios are all different, so the order of the rows does not affect which one matches.
const DownPath kDownPaths[] = {
    {3, 4, 3, 0, PYXO_SKP_Silk_Resampler_3_4_COEFS, false},
    {2, 3, 2, 0, PYXO_SKP_Silk_Resampler_2_3_COEFS, false},
    {1, 2, 1, 0, PYXO_SKP_Silk_Resampler_1_2_COEFS, false},
    {3, 8, 3, 0, PYXO_SKP_Silk_Resampler_3_8_COEFS, false},
    {1, 3, 1, 0, PYXO_SKP_Silk_Resampler_1_3_COEFS, false},
    {1, 4, 1, 1, PYXO_SKP_Silk_Resampler_1_2_COEFS, false},
    {1, 6, 1, 1, PYXO_SKP_Silk_Resampler_1_3_COEFS, false},
    {80, 441, 0, 0, PYXO_SKP_Silk_Resampler_80_441_ARMA4_COEFS, true},
    {120, 441, 0, 0, PYXO_SKP_Silk_Resampler_120_441_ARMA4_COEFS, true},
    {160, 441, 0, 0, PYXO_SKP_Silk_Resampler_160_441_ARMA4_COEFS, true},
    {240, 441, 0, 0, PYXO_SKP_Silk_Resampler_240_441_ARMA4_COEFS, true},
    {320, 441, 0, 0, PYXO_SKP_Silk_Resampler_320_441_ARMA4_COEFS, true},
};

// Default for up-sampling and for any ratio without its own filter: double, then interpolate.
void UseUp2ThenInterpolate(SKP_Silk_resampler_state_struct* S, SKP_int32 Fs_Hz_in, SKP_int32* up2) {
  S->resampler_function = PYXO_SKP_Silk_resampler_private_IIR_FIR;
  *up2 = 1;
  // Both doublers keep their history in sIIR; the low-quality one uses just two of its words.
  S->up2_function = Fs_Hz_in > 24000 ? PYXO_SKP_Silk_resampler_up2 : PYXO_SKP_Silk_resampler_private_up2_HQ;
}

}  // namespace

SKP_int PYXO_SKP_Silk_resampler_init(SKP_Silk_resampler_state_struct* S, SKP_int32 Fs_Hz_in,
                                     SKP_int32 Fs_Hz_out) {
  if (S == nullptr) return -1;
  // Clearing comes before the rate checks, so a rejected state has no magic number and the
  // converter refuses it.
  memset(S, 0, sizeof(*S));
  if (Fs_Hz_in < kMinRateHz || Fs_Hz_in > kMaxRateHz || Fs_Hz_out < kMinRateHz || Fs_Hz_out > kMaxRateHz)
    return -1;

  // Above 48 kHz the rate is first quartered or halved (input) or last doubled or quadrupled
  // (output), so the main filter works at 48 kHz or below.
  if (Fs_Hz_in > 96000) {
    S->nPreDownsamplers = 2;
    S->down_pre_function = PYXO_SKP_Silk_resampler_private_down4;
  } else if (Fs_Hz_in > 48000) {
    S->nPreDownsamplers = 1;
    S->down_pre_function = PYXO_SKP_Silk_resampler_down2;
  }
  if (Fs_Hz_out > 96000) {
    S->nPostUpsamplers = 2;
    S->up_post_function = PYXO_SKP_Silk_resampler_private_up4;
  } else if (Fs_Hz_out > 48000) {
    S->nPostUpsamplers = 1;
    S->up_post_function = PYXO_SKP_Silk_resampler_up2;
  }
  if (S->nPreDownsamplers + S->nPostUpsamplers > 0) {
    // A shift of 13 is the largest that keeps 192000 within 32 bits. The loop then makes up for
    // truncation: 44100 to 96000 starts at 142656, which would give 959 samples for 441, and ends
    // at 142664, which gives 960.
    S->ratio_Q16 = SKP_LSHIFT32(SKP_DIV32(SKP_LSHIFT32(Fs_Hz_out, 13), Fs_Hz_in), 3);
    while (SKP_SMULWW(S->ratio_Q16, Fs_Hz_in) < Fs_Hz_out) S->ratio_Q16++;
    // Taken at the caller's input rate, so it must precede the shifts that reduce the rates to
    // those of the main filter.
    S->batchSizePrePost = Fs_Hz_in / 100;
    Fs_Hz_in >>= S->nPreDownsamplers;
    Fs_Hz_out >>= S->nPostUpsamplers;
  }

  // 10 ms batches, or whole cycles of the rate ratio when 10 ms is not a whole number of samples.
  S->batchSize = Fs_Hz_in / 100;
  if (S->batchSize * 100 != Fs_Hz_in) {
    // The interpolating filters restart their position at zero with each batch, so a batch should
    // end where the phase does. For 11025 to 8000 Hz the cycle is 441 samples and one fits in 480;
    // a cycle longer than 480 falls back to full batches.
    const SKP_int32 cycleLen = Fs_Hz_in / Gcd(Fs_Hz_in, Fs_Hz_out);
    const SKP_int32 cyclesPerBatch = RESAMPLER_MAX_BATCH_SIZE_IN / cycleLen;
    S->batchSize = cyclesPerBatch == 0 ? RESAMPLER_MAX_BATCH_SIZE_IN : cyclesPerBatch * cycleLen;
  }

  SKP_int32 up2 = 0, down2 = 0;
  if (Fs_Hz_out > Fs_Hz_in) {
    if (Fs_Hz_out == 2 * Fs_Hz_in) {
      S->resampler_function = PYXO_SKP_Silk_resampler_private_up2_HQ_wrapper;
    } else {
      UseUp2ThenInterpolate(S, Fs_Hz_in, &up2);
    }
  } else if (Fs_Hz_out < Fs_Hz_in) {
    const DownPath* path = nullptr;
    for (const DownPath& p : kDownPaths) {
      if (static_cast<SKP_int64>(Fs_Hz_out) * p.in_num == static_cast<SKP_int64>(Fs_Hz_in) * p.out_num) {
        path = &p;
        break;
      }
    }
    if (path == nullptr) {
      UseUp2ThenInterpolate(S, Fs_Hz_in, &up2);
    } else if (path->arma4) {
      // up2 stays 0 here, and that makes the shared IIR_FIR filter run the ARMA4 low-pass instead
      // of a doubler.
      S->resampler_function = PYXO_SKP_Silk_resampler_private_IIR_FIR;
      S->Coefs = path->coefs;
    } else {
      S->resampler_function = PYXO_SKP_Silk_resampler_private_down_FIR;
      S->FIR_Fracs = path->fracs;
      S->Coefs = path->coefs;
      down2 = path->down2;
    }
  } else {
    S->resampler_function = PYXO_SKP_Silk_resampler_private_copy;
  }
  // At most one of the two is set. IIR_FIR reads 1 as doubled input, down_FIR as halved input.
  S->input2x = up2 | down2;

  // This is the filters' step through their input. It is rounded up so that a batch yields no
  // extra output: 48000 to 44100 starts at 142660, which would give 442 samples from 480, and ends
  // at 142664, which gives 441.
  S->invRatio_Q16 = SKP_LSHIFT32(SKP_DIV32(SKP_LSHIFT32(Fs_Hz_in, 14 + up2 - down2), Fs_Hz_out), 2);
  while (SKP_SMULWW(S->invRatio_Q16, SKP_LSHIFT32(Fs_Hz_out, down2)) < SKP_LSHIFT32(Fs_Hz_in, up2))
    S->invRatio_Q16++;

  // Set last, so only a fully configured state is accepted.
  S->magic_number = SKP_Silk_RESAMPLER_MAGIC;
  return 0;
}

SKP_int PYXO_SKP_Silk_resampler_clear(SKP_Silk_resampler_state_struct* S) {
  if (S == nullptr) return -1;
  // Rates, function pointers and the magic number survive, so a new stream can start without
  // another init.
  memset(S->sDown2, 0, sizeof(S->sDown2));
  memset(S->sIIR, 0, sizeof(S->sIIR));
  memset(S->sFIR, 0, sizeof(S->sFIR));
  memset(S->sDownPre, 0, sizeof(S->sDownPre));
  memset(S->sUpPost, 0, sizeof(S->sUpPost));
  return 0;
}

SKP_int PYXO_SKP_Silk_resampler(SKP_Silk_resampler_state_struct* S, SKP_int16 out[], const SKP_int16 in[],
                                SKP_int32 inLen) {
  if (S == nullptr || S->magic_number != SKP_Silk_RESAMPLER_MAGIC) return -1;
  // Tested before the buffers, so an empty call succeeds even with null pointers.
  if (inLen <= 0) return 0;
  if (out == nullptr || in == nullptr) return -1;
  if (S->nPreDownsamplers + S->nPostUpsamplers == 0) {
    // Without outer stages the main filter splits the input into batches itself.
    S->resampler_function(S, out, in, inLen);
    return 0;
  }
  // Around the pre/post stages, 10 ms of input at a time: 480 samples at most in between.
  SKP_int16 in_buf[RESAMPLER_MAX_BATCH_SIZE_IN];
  SKP_int16 out_buf[RESAMPLER_MAX_BATCH_SIZE_IN];
  while (inLen > 0) {
    const SKP_int32 nSamplesIn = SKP_min(inLen, S->batchSizePrePost);
    // The main filter does not report how many samples it wrote; this count moves out forward and
    // sizes the post stage, so ratio_Q16 and invRatio_Q16 must agree.
    const SKP_int32 nSamplesOut = SKP_SMULWB(S->ratio_Q16, nSamplesIn);
    // At 192000 Hz a batch of 1920 samples becomes 480 here, exactly filling in_buf.
    const SKP_int32 mainIn = nSamplesIn >> S->nPreDownsamplers;
    const SKP_int32 mainOut = nSamplesOut >> S->nPostUpsamplers;
    // With only a post stage the filter reads the caller's samples directly.
    const SKP_int16* mainSrc = in;
    if (S->nPreDownsamplers > 0) {
      S->down_pre_function(S->sDownPre, in_buf, in, nSamplesIn);
      mainSrc = in_buf;
    }
    if (S->nPostUpsamplers > 0) {
      S->resampler_function(S, out_buf, mainSrc, mainIn);
      S->up_post_function(S->sUpPost, out, out_buf, mainOut);
    } else {
      S->resampler_function(S, out, mainSrc, mainIn);
    }
    in += nSamplesIn;
    out += nSamplesOut;
    inLen -= nSamplesIn;
  }
  return 0;
}
