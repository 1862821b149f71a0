// SILK gain processing: lambda and the quantisation offset by their formulas in floating point,
// the lower gains of a strongly predicted voiced frame, the soft limit by residual energy, the
// quantised gains as the decoder's dequantiser reads them, and extreme energies.
#include <gtest/gtest.h>

#include <cmath>

#include "silk/pyxo_skp_silk_gain_quant.h"
#include "silk/pyxo_skp_silk_process_gains.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

SKP_Silk_process_gains_input MakeInput(int sigtype) {
  SKP_Silk_process_gains_input in{};
  in.sigtype = sigtype;
  in.subfr_length = 80;
  in.current_SNR_dB_Q7 = 25 * 128;
  in.speech_activity_Q8 = 200;
  in.input_quality_Q14 = 12000;
  in.coding_quality_Q14 = 9000;
  in.nStatesDelayedDecision = 2;
  for (int k = 0; k < NB_SUBFR; k++) {
    in.ResNrg[k] = 0;
    in.ResNrgQ[k] = 0;
  }
  return in;
}

TEST(SilkProcessGains, LambdaFollowsItsFormula) {
  for (int states = 1; states <= 4; states++)
    for (int sa : {0, 128, 255})
      for (int iq : {0, 8192, 16384})
        for (int cq : {0, 16384})
          for (int off : {100, 300}) {
            // 1229 and 50 (Q10) are the stated constants for 1.2 and the step per path.
            const double want = (1229 - 50 * states) / 1024.0 - 0.3 * sa / 256.0 - 0.2 * iq / 16384.0 -
                                0.1 * cq / 16384.0 + 1.5 * off / 1024.0;
            EXPECT_NEAR(PYXO_SKP_Silk_lambda_Q10(states, sa, iq, cq, off) / 1024.0, want, 3.0 / 1024)
                << states << " " << sa << " " << iq << " " << cq << " " << off;
          }
}

TEST(SilkProcessGains, VoicedFramesLowerGainsAndChooseTheOffsetByPredictionGainAndTilt) {
  struct Case {
    int ltp_gain_Q7, tilt_Q15, want_type;
  } cases[] = {{2560, 0, 0}, {100, 0, 1}, {150, -8000, 1}, {100, 16000, 0}};
  for (const auto& cs : cases) {
    SKP_Silk_process_gains_input in = MakeInput(SIG_TYPE_VOICED);
    in.LTPredCodGain_Q7 = cs.ltp_gain_Q7;
    in.input_tilt_Q15 = cs.tilt_Q15;
    SKP_Silk_process_gains_output out{};
    for (auto& g : out.Gains_Q16) g = 1000 << 16;
    out.QuantOffsetType = 1 - cs.want_type;
    SKP_int last = 10;
    PYXO_SKP_Silk_process_gains_FIX(&in, &out, &last);
    EXPECT_EQ(out.QuantOffsetType, cs.want_type) << cs.ltp_gain_Q7 << " " << cs.tilt_Q15;
    // Gain x (1 - sigmoid((gain dB - 12) / 16 in Q5) / 2), then the quantiser's step of some 1.4 dB.
    const double ratio = out.Gains_Q16[0] / 65536.0 / 1000.0;
    if (cs.ltp_gain_Q7 == 2560) {
      EXPECT_LT(ratio, 0.75);  // 20 dB of prediction gain removes a good part of the gain
    }
    const int off = PYXO_SKP_Silk_Quantization_Offsets_Q10[0][out.QuantOffsetType];
    EXPECT_EQ(out.Lambda_Q10, PYXO_SKP_Silk_lambda_Q10(2, 200, 12000, 9000, off));
  }
  // Unvoiced frames keep the analysis's offset type.
  for (int type : {0, 1}) {
    SKP_Silk_process_gains_input in = MakeInput(SIG_TYPE_UNVOICED);
    SKP_Silk_process_gains_output out{};
    for (auto& g : out.Gains_Q16) g = 500 << 16;
    out.QuantOffsetType = type;
    SKP_int last = 10;
    PYXO_SKP_Silk_process_gains_FIX(&in, &out, &last);
    EXPECT_EQ(out.QuantOffsetType, type);
    EXPECT_NEAR(out.Gains_Q16[0] / 65536.0, 500, 500 * 0.1);
  }
}

TEST(SilkProcessGains, SoftLimitRaisesGainsWithResidualEnergy) {
  // gain^2 becomes gain^2 + energy x 2^(log2 of (70 dB - SNR / 3)) / subframe length.
  SKP_Silk_process_gains_input in = MakeInput(SIG_TYPE_UNVOICED);
  SKP_Silk_process_gains_output out{};
  for (int k = 0; k < NB_SUBFR; k++) {
    out.Gains_Q16[k] = 100 << 16;
    in.ResNrg[k] = 1 << 20;
    in.ResNrgQ[k] = 2 * k;  // energies 2^20, 2^18, 2^16, 2^14
  }
  SKP_int last = 10;
  PYXO_SKP_Silk_process_gains_FIX(&in, &out, &last);
  const double m = std::pow(2.0, (8960 - in.current_SNR_dB_Q7) * 0.33 / 128.0) / 80.0;
  for (int k = 0; k < NB_SUBFR; k++) {
    const double nrg = std::ldexp(1.0, 20 - 2 * k);
    const double want = std::sqrt(100.0 * 100.0 + nrg * m / 65536.0);
    // Quantised to levels some 1.27 dB apart, rounded towards the previous index: one level.
    EXPECT_NEAR(std::log(out.Gains_Q16[k] / 65536.0), std::log(want), 0.16) << k;
  }
  // The gains leave the quantiser as the decoder rebuilds them from the indices.
  SKP_int prev = 10, ind[NB_SUBFR];
  for (int k = 0; k < NB_SUBFR; k++) ind[k] = out.GainsIndices[k];
  SKP_int32 dq[NB_SUBFR];
  PYXO_SKP_Silk_gains_dequant(dq, ind, &prev, 0);
  for (int k = 0; k < NB_SUBFR; k++) EXPECT_EQ(dq[k], out.Gains_Q16[k]);
  EXPECT_EQ(prev, last);
}

TEST(SilkProcessGains, ExtremeEnergiesAndGainsSaturate) {
  struct Case {
    SKP_int32 nrg;
    int q;
    SKP_int32 gain;
  } cases[] = {{SKP_int32_MAX, -20, SKP_int32_MAX}, {SKP_int32_MAX, 40, 1}, {0, 0, 1}, {12345, 31, 65536}};
  for (const auto& cs : cases) {
    for (int sigtype : {SIG_TYPE_VOICED, SIG_TYPE_UNVOICED}) {
      SKP_Silk_process_gains_input in = MakeInput(sigtype);
      in.LTPredCodGain_Q7 = 3000;
      in.current_SNR_dB_Q7 = 0;
      SKP_Silk_process_gains_output out{};
      for (int k = 0; k < NB_SUBFR; k++) {
        in.ResNrg[k] = cs.nrg;
        in.ResNrgQ[k] = cs.q;
        out.Gains_Q16[k] = cs.gain;
      }
      SKP_int last = 10;
      PYXO_SKP_Silk_process_gains_FIX(&in, &out, &last);
      for (int k = 0; k < NB_SUBFR; k++) {
        EXPECT_GT(out.Gains_Q16[k], 0);
        EXPECT_LE(out.Gains_Q16[k], 32767 << 16);
        // Coded symbols stay within their alphabets (independent 0 ... 63, changes 0 ... 44).
        EXPECT_GE(out.GainsIndices[k], 0);
        EXPECT_LE(out.GainsIndices[k],
                  k == 0 ? N_LEVELS_QGAIN - 1 : MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT);
      }
    }
  }
}

}  // namespace
