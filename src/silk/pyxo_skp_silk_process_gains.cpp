// pyxo_skp_silk_process_gains.cpp: gain adjustment, limiting and quantisation, offset type, lambda.
#include "silk/pyxo_skp_silk_process_gains.h"

#include "silk/pyxo_skp_silk_gain_quant.h"
#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

SKP_int PYXO_SKP_Silk_lambda_Q10(SKP_int nStatesDelayedDecision, SKP_int speech_activity_Q8,
                                 SKP_int input_quality_Q14, SKP_int coding_quality_Q14,
                                 SKP_int quant_offset_Q10) {
  SKP_int32 l = 1229 - 50 * nStatesDelayedDecision;  // 1.2 less 0.05 per decision path
  l = SKP_SMLAWB(l, -78642, speech_activity_Q8);     // -0.3 (Q18) x activity (Q8)
  l = SKP_SMLAWB(l, -818, input_quality_Q14);        // -0.2 (Q12)
  l = SKP_SMLAWB(l, -409, coding_quality_Q14);       // -0.1 (Q12)
  return l + quant_offset_Q10 + (quant_offset_Q10 >> 1);
}

void PYXO_SKP_Silk_process_gains_FIX(const SKP_Silk_process_gains_input* in,
                                     SKP_Silk_process_gains_output* out, SKP_int* LastGainIndex) {
  // A high long-term prediction gain means the excitation carries less: lower the gains.
  if (in->sigtype == SIG_TYPE_VOICED) {
    const SKP_int s_Q16 = -PYXO_SKP_Silk_sigm_Q15(SKP_RSHIFT_ROUND(in->LTPredCodGain_Q7 - 1536, 4));
    for (SKP_int k = 0; k < NB_SUBFR; k++)
      out->Gains_Q16[k] = SKP_SMLAWB(out->Gains_Q16[k], out->Gains_Q16[k], s_Q16);
  }

  // Soft limit: the gain grows with the residual energy so that the SNR does not exceed the target
  // by much (70 dB less a third of the target, per subframe sample).
  const SKP_int32 m = SKP_DIV32_16(PYXO_SKP_Silk_log2lin(SKP_SMULWB(8960 - in->current_SNR_dB_Q7, 21627)),
                                   SKP_max(in->subfr_length, 1));
  for (SKP_int k = 0; k < NB_SUBFR; k++) {
    SKP_int32 p = SKP_SMULWW(in->ResNrg[k], m);
    const SKP_int Q = in->ResNrgQ[k];
    if (Q > 0) {
      p = Q < 32 ? SKP_RSHIFT_ROUND(p, Q) : 0;
    } else if (Q < 0) {
      p = SKP_LSHIFT_SAT32(SKP_max(p, 0), SKP_min(-Q, 31));
    }
    const SKP_int32 g = out->Gains_Q16[k];
    const SKP_int32 s = SKP_ADD_SAT32(p, SKP_SMMUL(g, g));
    if (s < SKP_int16_MAX) {
      // Rounded square of the gain in Q16; both terms below 2^31 here.
      const SKP_int32 g2 = SKP_SAT32((static_cast<SKP_int64>(g) * g + (1 << 15)) >> 16);
      out->Gains_Q16[k] = SKP_LSHIFT(PYXO_SKP_Silk_SQRT_APPROX(SKP_ADD_SAT32(SKP_LSHIFT(p, 16), g2)), 8);
    } else {
      out->Gains_Q16[k] = SKP_LSHIFT(SKP_min(PYXO_SKP_Silk_SQRT_APPROX(s), SKP_int16_MAX), 16);
    }
  }

  PYXO_SKP_Silk_gains_quant(out->GainsIndices, out->Gains_Q16, LastGainIndex, in->conditional);

  if (in->sigtype == SIG_TYPE_VOICED)
    out->QuantOffsetType = in->LTPredCodGain_Q7 + SKP_RSHIFT(in->input_tilt_Q15, 8) > 128 ? 0 : 1;

  const SKP_int offset = PYXO_SKP_Silk_Quantization_Offsets_Q10[in->sigtype == SIG_TYPE_VOICED ? 0 : 1]
                                                               [out->QuantOffsetType ? 1 : 0];
  out->Lambda_Q10 = PYXO_SKP_Silk_lambda_Q10(in->nStatesDelayedDecision, in->speech_activity_Q8,
                                             in->input_quality_Q14, in->coding_quality_Q14, offset);
}
