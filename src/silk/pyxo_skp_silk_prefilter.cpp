// pyxo_skp_silk_prefilter.cpp: the encoder's pre-filter.
#include "silk/pyxo_skp_silk_prefilter.h"

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {
// acc + bottom half of a x top half of b.
inline SKP_int32 SMLABT(SKP_int32 acc, SKP_int32 a, SKP_int32 b) { return SKP_ADD32(acc, SKP_SMULBT(a, b)); }
// Five milliseconds at 24 kHz, 120 samples, is the longest subframe the rate check admits; it
// sizes the residual buffer.
constexpr int kMaxSubfrLength = 5 * 24;
}  // namespace

SKP_int PYXO_SKP_Silk_prefilter_FIX(SKP_Silk_prefilter_state* P, const SKP_Silk_shape_control* c,
                                    const SKP_Silk_prefilter_input* in, const SKP_int16 x[], SKP_int16 xw[]) {
  // Every check comes before the first write to P, so a rejected call leaves the state as it was.
  if (P == nullptr || c == nullptr || in == nullptr || x == nullptr || xw == nullptr) return -1;
  const SKP_int fs = in->fs_kHz;
  if (fs != 8 && fs != 12 && fs != 16 && fs != 24) return -1;
  const SKP_int order = in->shapingLPCOrder;
  if (order < 2 || order > MAX_SHAPE_LPC_ORDER || (order & 1)) return -1;
  // The upper limit matters because the value is later narrowed to 16 bits.
  if (in->warping_Q16 < 0 || in->warping_Q16 > 32767) return -1;
  if (in->sigtype != SIG_TYPE_VOICED && in->sigtype != SIG_TYPE_UNVOICED) return -1;
  if (in->sigtype == SIG_TYPE_VOICED)
    for (SKP_int k = 0; k < NB_SUBFR; k++)
      if (in->pitchL[k] < 2 * fs || in->pitchL[k] > 18 * fs) return -1;
  const SKP_int subfr_length = 5 * fs;

  SKP_int16 st_res[kMaxSubfrLength + 1];
  // An unvoiced frame keeps this lag for all its subframes, while a voiced one replaces it per
  // subframe.
  SKP_int lag = P->lagPrev;
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    if (in->sigtype == SIG_TYPE_VOICED) lag = in->pitchL[k];
    // Harmonic filter: g/4, g/2, g/4 around the lag, with g lowered by the harmonic boost.
    const SKP_int32 HarmShapeGain_Q12 = SKP_SMULWB(c->HarmShapeGain_Q14[k], 16384 - c->HarmBoost_Q14[k]);
    // The outer taps sit in the bottom half and the centre tap in the top half. A gain of 1000
    // packs as 250 and 500.
    const SKP_int32 HarmShapeFIRPacked_Q12 =
        SKP_ADD32(SKP_RSHIFT(HarmShapeGain_Q12, 2), SKP_LSHIFT(SKP_RSHIFT(HarmShapeGain_Q12, 1), 16));
    const SKP_int Tilt_Q14 = c->Tilt_Q14[k];
    const SKP_int32 LF_shp_Q14 = c->LF_shp_Q14[k];

    // Short-term residual of the warped AR1 filter.
    PYXO_SKP_Silk_warped_LPC_analysis_filter_FIX(P->sAR_shp, &st_res[1], &c->AR1_Q13[k * MAX_SHAPE_LPC_ORDER],
                                                 x, static_cast<SKP_int16>(in->warping_Q16), subfr_length,
                                                 order);
    // Emphasis by the pre-filter gain.
    const SKP_int32 B0_Q12 = SKP_RSHIFT_ROUND(c->GainsPre_Q14[k], 2);
    SKP_int32 t = SKP_SMLABB(3355443, c->HarmBoost_Q14[k], HarmShapeGain_Q12);
    t = SKP_SMLABB(t, c->coding_quality_Q14, 410);
    t = SKP_SMULWB(t, -c->GainsPre_Q14[k]);
    const SKP_int32 B1_Q12 = SKP_SAT16(SKP_RSHIFT_ROUND(t, 14));
    // The two-tap emphasis needs the residual one sample back, so the last sample of each subframe
    // is carried into slot 0 of the next, across frames too.
    st_res[0] = static_cast<SKP_int16>(P->sHarmHP);
    P->sHarmHP = st_res[subfr_length];

    for (SKP_int i = 0; i < subfr_length; i++) {
      const SKP_int32 x_Q12 = SKP_SMLABB(SKP_SMULBB(st_res[i + 1], B0_Q12), st_res[i], B1_Q12);
      SKP_int32 n_LTP_Q12 = 0;
      if (lag > 0) {
        // The history is written backwards from the newest sample: lag - 1, lag and lag + 1 back.
        const SKP_int idx = lag + P->sLTP_shp_buf_idx - 1;
        // The newest sample is at sLTP_shp_buf_idx, one step back from the sample being computed.
        // A lag of 100 thus reads offsets 98, 99 and 100, and the mask wraps them round the
        // buffer.
        n_LTP_Q12 = SKP_SMULBB(P->sLTP_shp[(idx - 1) & PREFILTER_LTP_MASK], HarmShapeFIRPacked_Q12);
        n_LTP_Q12 = SMLABT(n_LTP_Q12, P->sLTP_shp[idx & PREFILTER_LTP_MASK], HarmShapeFIRPacked_Q12);
        n_LTP_Q12 =
            SKP_SMLABB(n_LTP_Q12, P->sLTP_shp[(idx + 1) & PREFILTER_LTP_MASK], HarmShapeFIRPacked_Q12);
      }
      // The tilt and low-frequency terms both use the previous sample's states, so they must be
      // computed before the two updates below.
      const SKP_int32 n_Tilt_Q10 = SKP_SMULWB(P->sLF_AR_shp_Q12, Tilt_Q14);
      const SKP_int32 n_LF_Q10 =
          SKP_SMLAWB(SKP_SMULWT(P->sLF_AR_shp_Q12, LF_shp_Q14), P->sLF_MA_shp_Q12, LF_shp_Q14);
      // The AR state holds the signal after tilt alone, the MA state after low-frequency shaping
      // as well. The shifts by 2 take Q10 to Q12, and saturation stops loud input from wrapping.
      P->sLF_AR_shp_Q12 = SKP_SUB_SAT32(x_Q12, SKP_LSHIFT_SAT32(n_Tilt_Q10, 2));
      P->sLF_MA_shp_Q12 = SKP_SUB_SAT32(P->sLF_AR_shp_Q12, SKP_LSHIFT_SAT32(n_LF_Q10, 2));
      P->sLTP_shp_buf_idx = (P->sLTP_shp_buf_idx - 1) & PREFILTER_LTP_MASK;
      // The history takes the signal before the harmonic term is subtracted, so the harmonic
      // filter has no feedback from its own output.
      P->sLTP_shp[P->sLTP_shp_buf_idx] =
          static_cast<SKP_int16>(SKP_SAT16(SKP_RSHIFT_ROUND(P->sLF_MA_shp_Q12, 12)));
      xw[i] = static_cast<SKP_int16>(
          SKP_SAT16(SKP_RSHIFT_ROUND(SKP_SUB_SAT32(P->sLF_MA_shp_Q12, n_LTP_Q12), 12)));
    }
    x += subfr_length;
    xw += subfr_length;
  }
  // Stored for unvoiced frames too; a last lag of 0 turns the harmonic term off for an unvoiced
  // frame that follows.
  P->lagPrev = in->pitchL[NB_SUBFR - 1];
  return 0;
}
