// pyxo_skp_silk_tables.h: the SILK codec's tables (its resampler's are in pyxo_skp_silk_resampler_rom.h
// and the primitives' in pyxo_skp_silk_sigproc_fix.h). All are designed by the scripts in design/:
// filters by formula, codebooks and probabilities by training on speech. The codec's payloads
// follow from these tables, so they decode only with this library's decoder.
// Threads: constant data.
#pragma once

#include "codecs/silk/pyxo_skp_silk_typedef.h"

// Transition low-pass: interpolated coefficient sets, widest first.
constexpr int TRANSITION_NB = 3;
constexpr int TRANSITION_NA = 2;
constexpr int TRANSITION_INT_NUM = 5;
extern const SKP_int32 PYXO_SKP_Silk_Transition_LP_B_Q28[TRANSITION_INT_NUM][TRANSITION_NB];
extern const SKP_int32 PYXO_SKP_Silk_Transition_LP_A_Q28[TRANSITION_INT_NUM][TRANSITION_NA];

// Super-wideband detector: three cascaded high-pass sections from 8 kHz.
constexpr int NB_SOS = 3;
extern const SKP_int16 PYXO_SKP_Silk_SWB_detect_B_HP_Q13[NB_SOS][3];
extern const SKP_int16 PYXO_SKP_Silk_SWB_detect_A_HP_Q13[NB_SOS][2];

// Decoder output high-pass per internal rate.
constexpr int DEC_HP_ORDER = 2;
extern const SKP_int16 PYXO_SKP_Silk_Dec_B_HP_8[DEC_HP_ORDER + 1];
extern const SKP_int16 PYXO_SKP_Silk_Dec_A_HP_8[DEC_HP_ORDER];
extern const SKP_int16 PYXO_SKP_Silk_Dec_B_HP_12[DEC_HP_ORDER + 1];
extern const SKP_int16 PYXO_SKP_Silk_Dec_A_HP_12[DEC_HP_ORDER];
extern const SKP_int16 PYXO_SKP_Silk_Dec_B_HP_16[DEC_HP_ORDER + 1];
extern const SKP_int16 PYXO_SKP_Silk_Dec_A_HP_16[DEC_HP_ORDER];
extern const SKP_int16 PYXO_SKP_Silk_Dec_B_HP_24[DEC_HP_ORDER + 1];
extern const SKP_int16 PYXO_SKP_Silk_Dec_A_HP_24[DEC_HP_ORDER];

// Concealment attenuations per subframe: entry 0 on the first lost frame, 1 on later ones.
constexpr int NB_ATT = 2;
extern const SKP_int16 PYXO_SKP_Silk_HARM_ATT_Q15[NB_ATT];
extern const SKP_int16 PYXO_SKP_Silk_PLC_RAND_ATTENUATE_V_Q15[NB_ATT];
extern const SKP_int16 PYXO_SKP_Silk_PLC_RAND_ATTENUATE_UV_Q15[NB_ATT];

// Pitch contours: per subframe, the offset of its lag from the frame's lag.
constexpr int PITCH_EST_NB_SUBFR = 4;
constexpr int PITCH_EST_NB_CBKS_STAGE2 = 3;  // searched at complexity 0 and above 8 kHz
constexpr int PITCH_EST_NB_CBKS_STAGE2_EXT = 11;
constexpr int PITCH_EST_NB_CBKS_STAGE3_MAX = 34;
constexpr int PITCH_EST_CBKS_STAGE3_MIDDLE = 17;  // the flat contour
constexpr int PITCH_EST_COMPLEXITY_LEVELS = 3;
extern const SKP_int16 PYXO_SKP_Silk_CB_lags_stage2[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE2_EXT];
extern const SKP_int16 PYXO_SKP_Silk_CB_lags_stage3[PITCH_EST_NB_SUBFR][PITCH_EST_NB_CBKS_STAGE3_MAX];
// Smallest and largest stage-3 offset per complexity and subframe over the contours it searches.
extern const SKP_int16 PYXO_SKP_Silk_Lag_range_stage3[PITCH_EST_COMPLEXITY_LEVELS][PITCH_EST_NB_SUBFR][2];
extern const SKP_int16 PYXO_SKP_Silk_cbk_sizes_stage3[PITCH_EST_COMPLEXITY_LEVELS];
extern const SKP_int16 PYXO_SKP_Silk_cbk_offsets_stage3[PITCH_EST_COMPLEXITY_LEVELS];

// A multi-stage NLSF codebook: per stage its vectors (Q15) and their rates (Q5, 1/32 bit), the
// minimum spacings the decoded vector keeps (order + 1 values, Q15), and per stage the index CDF with
// the index where decoding starts its search.
struct SKP_Silk_NLSF_CBS {
  SKP_int32 nVectors;
  const SKP_int16* CB_NLSF_Q15;  // nVectors x order
  const SKP_int16* Rates_Q5;
};
struct SKP_Silk_NLSF_CB_struct {
  SKP_int32 nStages;
  const SKP_Silk_NLSF_CBS* CBStages;
  const SKP_int* NDeltaMin_Q15;
  const SKP_uint16* CDF;
  const SKP_uint16* const* StartPtr;
  const SKP_int* MiddleIx;
};

// NLSF codebooks (pyxo_skp_silk_tables_nlsf.cpp): order 10 serves 8 kHz, order 16 the other rates;
// CB0 codes voiced frames, CB1 unvoiced ones.
extern const SKP_Silk_NLSF_CB_struct PYXO_SKP_Silk_NLSF_CB0_10;
extern const SKP_Silk_NLSF_CB_struct PYXO_SKP_Silk_NLSF_CB1_10;
extern const SKP_Silk_NLSF_CB_struct PYXO_SKP_Silk_NLSF_CB0_16;
extern const SKP_Silk_NLSF_CB_struct PYXO_SKP_Silk_NLSF_CB1_16;
// The first half's interpolation factor (0..4, 4 for none) and the index its decoding starts at.
constexpr int NLSF_INTERPOLATION_FACTORS = 5;
extern const SKP_uint16 PYXO_SKP_Silk_NLSF_interpolation_factor_CDF[NLSF_INTERPOLATION_FACTORS + 1];
extern const SKP_int PYXO_SKP_Silk_NLSF_interpolation_factor_offset;

// Long-term prediction: three codebooks of five-tap vectors (Q14), from low to high periodicity,
// each with its code lengths (Q6) and index CDF; the CDF of the codebook (periodicity) index; the
// scales of the LTP state on a packet's first frame with their CDF and the thresholds by packet
// loss (loss percentage + frames per packet - 1, 0..10). Codebook sizes are in LTP_vq_sizes.
constexpr int NB_LTP_CBKS = 3;
constexpr int LTP_SCALE_LEVELS = 3;
constexpr int LTP_SCALE_THRESHOLDS = 11;
extern const SKP_int16 PYXO_SKP_Silk_LTP_gain_vq_0_Q14[];
extern const SKP_int16 PYXO_SKP_Silk_LTP_gain_vq_1_Q14[];
extern const SKP_int16 PYXO_SKP_Silk_LTP_gain_vq_2_Q14[];
extern const SKP_int16* const PYXO_SKP_Silk_LTP_vq_ptrs_Q14[NB_LTP_CBKS];
extern const SKP_int PYXO_SKP_Silk_LTP_vq_sizes[NB_LTP_CBKS];
extern const SKP_int16 PYXO_SKP_Silk_LTP_gain_BITS_Q6_0[];
extern const SKP_int16 PYXO_SKP_Silk_LTP_gain_BITS_Q6_1[];
extern const SKP_int16 PYXO_SKP_Silk_LTP_gain_BITS_Q6_2[];
extern const SKP_int16* const PYXO_SKP_Silk_LTP_gain_BITS_Q6_ptrs[NB_LTP_CBKS];
extern const SKP_uint16 PYXO_SKP_Silk_LTP_gain_CDF_0[];
extern const SKP_uint16 PYXO_SKP_Silk_LTP_gain_CDF_1[];
extern const SKP_uint16 PYXO_SKP_Silk_LTP_gain_CDF_2[];
extern const SKP_uint16* const PYXO_SKP_Silk_LTP_gain_CDF_ptrs[NB_LTP_CBKS];
extern const SKP_int PYXO_SKP_Silk_LTP_gain_CDF_offsets[NB_LTP_CBKS];
// Low-complexity search: the first codebook whose summed weighted error + rate lies below it wins.
extern const SKP_int32 PYXO_SKP_Silk_LTP_gain_middle_avg_RD_Q14;
extern const SKP_uint16 PYXO_SKP_Silk_LTP_per_index_CDF[NB_LTP_CBKS + 1];
extern const SKP_int PYXO_SKP_Silk_LTP_per_index_CDF_offset;
extern const SKP_int16 PYXO_SKP_Silk_LTPScales_table_Q14[LTP_SCALE_LEVELS];
extern const SKP_int16 PYXO_SKP_Silk_LTPScaleThresholds_Q15[LTP_SCALE_THRESHOLDS];
extern const SKP_uint16 PYXO_SKP_Silk_LTPscale_CDF[LTP_SCALE_LEVELS + 1];
extern const SKP_int PYXO_SKP_Silk_LTPscale_offset;
