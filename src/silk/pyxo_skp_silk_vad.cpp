// pyxo_skp_silk_vad.cpp: four-band voice activity detection. The frame is split into 0-1, 1-2, 2-4
// and 4-8 kHz (at 16 kHz) by three half-band stages; each band's energy is compared with a tracked
// noise level, and the energy-to-noise ratios give the speech activity, the band qualities and the
// spectral tilt.
#include "silk/pyxo_skp_silk_vad.h"

#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"

namespace {

constexpr SKP_int32 kNoiseLevelSmoothCoef_Q16 = 1024;
constexpr SKP_int32 kTiltWeights[VAD_N_BANDS] = {30000, 6000, -12000, -12000};
constexpr SKP_int32 kSNRFactor_Q16 = 45000;
constexpr SKP_int32 kNegativeOffset_Q5 = 128;
constexpr SKP_int32 kSmoothCoef_Q18 = 4096;

SKP_int32 AddPosSat32(SKP_int32 a, SKP_int32 b) { return SKP_ADD_SAT32(a, b); }

}  // namespace

SKP_int PYXO_SKP_Silk_VAD_Init(SKP_Silk_VAD_state* psSilk_VAD) {
  memset(psSilk_VAD, 0, sizeof(*psSilk_VAD));
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) {
    psSilk_VAD->NoiseLevelBias[b] = SKP_max(50 / (b + 1), 1);  // 50, 25, 16, 12
  }
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) {
    psSilk_VAD->NL[b] = 100 * psSilk_VAD->NoiseLevelBias[b];
    psSilk_VAD->inv_NL[b] = SKP_int32_MAX / psSilk_VAD->NL[b];
  }
  psSilk_VAD->counter = 15;
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) psSilk_VAD->NrgRatioSmth_Q8[b] = 100 * 256;
  return 0;
}

void PYXO_SKP_Silk_VAD_GetNoiseLevels(const SKP_int32 pX[VAD_N_BANDS], SKP_Silk_VAD_state* psSilk_VAD) {
  // Fast adaptation during the first frames so that the levels leave their start values quickly.
  const SKP_int32 min_coef =
      psSilk_VAD->counter < 1000 ? SKP_DIV32_16(SKP_int16_MAX, (psSilk_VAD->counter >> 4) + 1) : 0;
  for (SKP_int k = 0; k < VAD_N_BANDS; k++) {
    const SKP_int32 nl = psSilk_VAD->NL[k];
    const SKP_int32 nrg = AddPosSat32(pX[k], psSilk_VAD->NoiseLevelBias[k]);
    const SKP_int32 inv_nrg = SKP_DIV32(SKP_int32_MAX, nrg);
    SKP_int32 coef;
    if (nrg > SKP_LSHIFT(nl, 3)) {
      coef = kNoiseLevelSmoothCoef_Q16 >> 3;  // far above the noise: speech, adapt slowly
    } else if (nrg < nl) {
      coef = kNoiseLevelSmoothCoef_Q16;
    } else {
      coef = SKP_SMULWW(inv_nrg, nl) >> 5;
    }
    coef = SKP_max(coef, min_coef);
    psSilk_VAD->inv_NL[k] =
        SKP_max(SKP_SMLAWB(psSilk_VAD->inv_NL[k], inv_nrg - psSilk_VAD->inv_NL[k], coef), 1);
    psSilk_VAD->NL[k] = SKP_min(SKP_DIV32(SKP_int32_MAX, psSilk_VAD->inv_NL[k]), 0x00FFFFFF);
  }
  if (psSilk_VAD->counter < SKP_int32_MAX) psSilk_VAD->counter++;
}

SKP_int PYXO_SKP_Silk_VAD_GetSA_Q8(SKP_Silk_VAD_state* psSilk_VAD, SKP_int* pSA_Q8,
                                   SKP_int pQuality_Q15[VAD_N_BANDS], SKP_int* pTilt_Q15,
                                   const SKP_int16 pIn[], SKP_int frame_length) {
  if (frame_length < 32 || frame_length > SKP_Silk_MAX_FRAME_LENGTH || (frame_length & 7) != 0) return -1;

  // Bands: 0 and 1 hold frame_length / 8 samples, 2 a quarter, 3 half the frame.
  SKP_int16 band3[SKP_Silk_MAX_FRAME_LENGTH / 2];
  SKP_int16 low1[SKP_Silk_MAX_FRAME_LENGTH / 2];
  SKP_int16 band2[SKP_Silk_MAX_FRAME_LENGTH / 4];
  SKP_int16 low2[SKP_Silk_MAX_FRAME_LENGTH / 4];
  SKP_int16 band1[SKP_Silk_MAX_FRAME_LENGTH / 8];
  SKP_int16 band0[SKP_Silk_MAX_FRAME_LENGTH / 8];
  PYXO_SKP_Silk_ana_filt_bank_1(pIn, psSilk_VAD->AnaState, low1, band3, nullptr, frame_length);
  PYXO_SKP_Silk_ana_filt_bank_1(low1, psSilk_VAD->AnaState1, low2, band2, nullptr, frame_length >> 1);
  PYXO_SKP_Silk_ana_filt_bank_1(low2, psSilk_VAD->AnaState2, band0, band1, nullptr, frame_length >> 2);

  // Lowest band: halved and differentiated, which removes DC and rumble.
  const SKP_int n0 = frame_length >> 3;
  band0[n0 - 1] = static_cast<SKP_int16>(band0[n0 - 1] >> 1);
  const SKP_int16 HPstateTmp = band0[n0 - 1];
  for (SKP_int i = n0 - 1; i > 0; i--) {
    band0[i - 1] = static_cast<SKP_int16>(band0[i - 1] >> 1);
    band0[i] = static_cast<SKP_int16>(band0[i] - band0[i - 1]);
  }
  band0[0] = static_cast<SKP_int16>(band0[0] - psSilk_VAD->HPstate);
  psSilk_VAD->HPstate = HPstateTmp;

  // Energies in four pieces per band; the last piece counts half here and in full in the next
  // frame, which smooths the energy across frame borders.
  const SKP_int16* bands[VAD_N_BANDS] = {band0, band1, band2, band3};
  const SKP_int lengths[VAD_N_BANDS] = {n0, n0, frame_length >> 2, frame_length >> 1};
  SKP_int32 Xnrg[VAD_N_BANDS];
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) {
    const SKP_int piece = lengths[b] >> 2;
    Xnrg[b] = psSilk_VAD->XnrgSubfr[b];
    SKP_int32 sumSquared = 0;
    for (SKP_int s = 0; s < VAD_INTERNAL_SUBFRAMES; s++) {
      sumSquared = 0;
      for (SKP_int i = 0; i < piece; i++) {
        const SKP_int32 x = bands[b][s * piece + i] >> 3;
        sumSquared += x * x;  // at most 60 x 4096^2
      }
      Xnrg[b] = AddPosSat32(Xnrg[b], s < VAD_INTERNAL_SUBFRAMES - 1 ? sumSquared : sumSquared >> 1);
    }
    psSilk_VAD->XnrgSubfr[b] = sumSquared;
  }

  PYXO_SKP_Silk_VAD_GetNoiseLevels(Xnrg, psSilk_VAD);

  SKP_int32 NrgToNoiseRatio_Q8[VAD_N_BANDS];
  SKP_int32 sumSquared = 0;
  SKP_int32 input_tilt = 0;
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) {
    const SKP_int32 speech_nrg = Xnrg[b] - psSilk_VAD->NL[b];
    if (speech_nrg > 0) {
      if ((Xnrg[b] & 0xFF800000) == 0) {
        NrgToNoiseRatio_Q8[b] = SKP_DIV32(SKP_LSHIFT(Xnrg[b], 8), psSilk_VAD->NL[b] + 1);
      } else {
        NrgToNoiseRatio_Q8[b] = SKP_DIV32(Xnrg[b], (psSilk_VAD->NL[b] >> 8) + 1);
      }
      SKP_int32 SNR_Q7 = PYXO_SKP_Silk_lin2log(NrgToNoiseRatio_Q8[b]) - 8 * 128;
      sumSquared = SKP_SMLABB(sumSquared, SNR_Q7, SNR_Q7);
      if (speech_nrg < (1 << 20)) {
        // Weak bands count less towards the tilt.
        SNR_Q7 = SKP_SMULWB(SKP_LSHIFT(PYXO_SKP_Silk_SQRT_APPROX(speech_nrg), 6), SNR_Q7);
      }
      input_tilt = SKP_SMLAWB(input_tilt, kTiltWeights[b], SNR_Q7);
    } else {
      NrgToNoiseRatio_Q8[b] = 256;
    }
  }
  sumSquared = SKP_DIV32_16(sumSquared, VAD_N_BANDS);
  const SKP_int32 pSNR_dB_Q7 = 3 * PYXO_SKP_Silk_SQRT_APPROX(sumSquared);

  SKP_int32 SA_Q15 = PYXO_SKP_Silk_sigm_Q15(SKP_SMULWB(kSNRFactor_Q16, pSNR_dB_Q7) - kNegativeOffset_Q5);
  *pTilt_Q15 = SKP_LSHIFT(PYXO_SKP_Silk_sigm_Q15(input_tilt) - 16384, 1);

  // Scale the activity by the frame's excess energy, weighted towards the high bands.
  SKP_int32 speech_nrg = 0;
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) {
    speech_nrg += (b + 1) * ((Xnrg[b] - psSilk_VAD->NL[b]) >> 4);
  }
  if (speech_nrg <= 0) {
    SA_Q15 >>= 1;
  } else if (speech_nrg < 32768) {
    speech_nrg = PYXO_SKP_Silk_SQRT_APPROX(SKP_LSHIFT(speech_nrg, 15));
    SA_Q15 = SKP_SMULWB(32768 + speech_nrg, SA_Q15);
  }
  *pSA_Q8 = SKP_min(SA_Q15 >> 7, 255);

  // Band qualities from the smoothed ratios, smoothed faster while speech is active.
  const SKP_int32 smooth_coef_Q16 = SKP_SMULWB(kSmoothCoef_Q18, SKP_SMULWB(SA_Q15, SA_Q15));
  for (SKP_int b = 0; b < VAD_N_BANDS; b++) {
    psSilk_VAD->NrgRatioSmth_Q8[b] =
        SKP_SMLAWB(psSilk_VAD->NrgRatioSmth_Q8[b], NrgToNoiseRatio_Q8[b] - psSilk_VAD->NrgRatioSmth_Q8[b],
                   smooth_coef_Q16);
    const SKP_int32 SNR_Q7 = 3 * (PYXO_SKP_Silk_lin2log(psSilk_VAD->NrgRatioSmth_Q8[b]) - 8 * 128);
    pQuality_Q15[b] = PYXO_SKP_Silk_sigm_Q15((SNR_Q7 - 16 * 128) >> 4);
  }
  return 0;
}
