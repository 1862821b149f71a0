// pyxo_skp_silk_tables.h: the SILK codec's tables (its resampler's are in pyxo_skp_silk_resampler_rom.h
// and the primitives' in pyxo_skp_silk_sigproc_fix.h). All are designed by the scripts in design/:
// filters by formula, codebooks and probabilities by training on speech. The codec's payloads
// follow from these tables, so they decode only with this library's decoder.
// Threads: constant data.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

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

// ---- Entropy tables of the bitstream and the encoder's rate tables (design/design_cdfs.py) ----
// A CDF holds symbols + 1 values from 0 to 65535, symbol s owning [cdf[s], cdf[s + 1]); its
// `_offset` is the symbol where the decoder starts its search.
extern const SKP_int PYXO_SKP_Silk_SamplingRates_table[4];  // internal rates in kHz
extern const SKP_uint16 PYXO_SKP_Silk_SamplingRates_CDF[5];
extern const SKP_int PYXO_SKP_Silk_SamplingRates_offset;

// Type-offset index 2 x signal type (0 voiced, 1 unvoiced) + quantisation-offset type: the first
// frame of a packet, later frames by the previous frame's index.
extern const SKP_uint16 PYXO_SKP_Silk_type_offset_CDF[5];
extern const SKP_int PYXO_SKP_Silk_type_offset_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_type_offset_joint_CDF[4][5];

// Gain indices: subframe 0 coded alone (per signal type), else the change + 4.
constexpr int N_LEVELS_QGAIN = 64;
constexpr int MIN_DELTA_GAIN_QUANT = -4;
constexpr int MAX_DELTA_GAIN_QUANT = 40;
extern const SKP_uint16 PYXO_SKP_Silk_gain_CDF[2][N_LEVELS_QGAIN + 1];
extern const SKP_int PYXO_SKP_Silk_gain_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_delta_gain_CDF[MAX_DELTA_GAIN_QUANT - MIN_DELTA_GAIN_QUANT + 2];
extern const SKP_int PYXO_SKP_Silk_delta_gain_CDF_offset;

// Pitch lag index (lag - 2 ms) per internal rate: lags of 2 to 18 ms; contour indices (8 kHz: the
// stage-2 contours, else stage 3); the change of the lag index between voiced frames, limited to
// +-PITCH_DELTA_MAX (not coded by the frame order; kept for the encoder's statistics).
constexpr int PITCH_LAG_NB_SYMBOLS = 16 * 8 + 1;
constexpr int PITCH_LAG_MB_SYMBOLS = 16 * 12 + 1;
constexpr int PITCH_LAG_WB_SYMBOLS = 16 * 16 + 1;
constexpr int PITCH_LAG_SWB_SYMBOLS = 16 * 24 + 1;
constexpr int PITCH_DELTA_MAX = 10;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_lag_NB_CDF[PITCH_LAG_NB_SYMBOLS + 1];
extern const SKP_int PYXO_SKP_Silk_pitch_lag_NB_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_lag_MB_CDF[PITCH_LAG_MB_SYMBOLS + 1];
extern const SKP_int PYXO_SKP_Silk_pitch_lag_MB_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_lag_WB_CDF[PITCH_LAG_WB_SYMBOLS + 1];
extern const SKP_int PYXO_SKP_Silk_pitch_lag_WB_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_lag_SWB_CDF[PITCH_LAG_SWB_SYMBOLS + 1];
extern const SKP_int PYXO_SKP_Silk_pitch_lag_SWB_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_contour_CDF[PITCH_EST_NB_CBKS_STAGE3_MAX + 1];
extern const SKP_int PYXO_SKP_Silk_pitch_contour_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_contour_NB_CDF[PITCH_EST_NB_CBKS_STAGE2_EXT + 1];
extern const SKP_int PYXO_SKP_Silk_pitch_contour_NB_CDF_offset;
extern const SKP_uint16 PYXO_SKP_Silk_pitch_delta_CDF[2 * PITCH_DELTA_MAX + 2];
extern const SKP_int PYXO_SKP_Silk_pitch_delta_CDF_offset;

// Noise seed of the frame (0 to 3).
extern const SKP_uint16 PYXO_SKP_Silk_Seed_CDF[5];
extern const SKP_int PYXO_SKP_Silk_Seed_offset;

// Excitation pulses, in shell blocks of 16 samples. A block sum above its limit (sums of 2, 4, 8
// and 16 magnitudes) is coded after right shifts: escape symbol MAX_PULSES + 1, then the last
// rate-level row.
constexpr int SHELL_CODEC_FRAME_LENGTH = 16;
constexpr int MAX_PULSES = 18;
constexpr int N_RATE_LEVELS = 10;  // 9 levels and the row of escapes and shifted sums
extern const SKP_int PYXO_SKP_Silk_max_pulses_table[4];
extern const SKP_uint16 PYXO_SKP_Silk_pulses_per_block_CDF[N_RATE_LEVELS][MAX_PULSES + 3];
extern const SKP_int PYXO_SKP_Silk_pulses_per_block_CDF_offset;
// Code length (1/64 bit) of each block symbol per rate level; entry MAX_PULSES + 1 for the escape.
extern const SKP_int16 PYXO_SKP_Silk_pulses_per_block_BITS_Q6[N_RATE_LEVELS - 1][MAX_PULSES + 2];
extern const SKP_uint16 PYXO_SKP_Silk_rate_levels_CDF[2][N_RATE_LEVELS];
extern const SKP_int PYXO_SKP_Silk_rate_levels_CDF_offset;
extern const SKP_int16 PYXO_SKP_Silk_rate_levels_BITS_Q6[2][N_RATE_LEVELS - 1];

// Shell coder: the left part of a split of total p (0 ... p) is coded with the row starting at
// shell_code_table_offsets[p] (p + 2 values) of the table of the split size: table0 splits 2
// samples (p up to 6), table1 4 (8), table2 8 (12), table3 16 (18).
constexpr int SHELL_CODE_TABLE0_SIZE = 35;   // rows 0 ... 6
constexpr int SHELL_CODE_TABLE1_SIZE = 54;   // rows 0 ... 8
constexpr int SHELL_CODE_TABLE2_SIZE = 104;  // rows 0 ... 12
constexpr int SHELL_CODE_TABLE3_SIZE = 209;  // rows 0 ... 18
extern const SKP_uint16 PYXO_SKP_Silk_shell_code_table0[SHELL_CODE_TABLE0_SIZE];
extern const SKP_uint16 PYXO_SKP_Silk_shell_code_table1[SHELL_CODE_TABLE1_SIZE];
extern const SKP_uint16 PYXO_SKP_Silk_shell_code_table2[SHELL_CODE_TABLE2_SIZE];
extern const SKP_uint16 PYXO_SKP_Silk_shell_code_table3[SHELL_CODE_TABLE3_SIZE];
extern const SKP_uint16 PYXO_SKP_Silk_shell_code_table_offsets[MAX_PULSES + 1];

// Low bits dropped by the shifts, most significant first.
extern const SKP_uint16 PYXO_SKP_Silk_lsb_CDF[3];
// Sign of a non-zero pulse (0 negative, 1 positive): the CDF {0, sign_CDF[i], 65535}, start 1, with
// i = 9 x type-offset index + rate level.
extern const SKP_uint16 PYXO_SKP_Silk_sign_CDF[36];

extern const SKP_uint16 PYXO_SKP_Silk_vadflag_CDF[3];
extern const SKP_int PYXO_SKP_Silk_vadflag_offset;
// Frame termination: 0 last frame, 1 more frames follow, 2 and 3 last frame with an LBRR copy.
extern const SKP_uint16 PYXO_SKP_Silk_FrameTermination_CDF[5];
extern const SKP_int PYXO_SKP_Silk_FrameTermination_offset;

// Excitation offset (Q10, fraction of a pulse) by signal type and quantisation-offset type.
extern const SKP_int16 PYXO_SKP_Silk_Quantization_Offsets_Q10[2][2];

// Target bit rate to SNR: breakpoints (bit/s) per internal rate over the SNRs (dB, Q1).
constexpr int TARGET_RATE_TAB_SZ = 8;
extern const SKP_int32 PYXO_TargetRate_table_NB[TARGET_RATE_TAB_SZ];
extern const SKP_int32 PYXO_TargetRate_table_MB[TARGET_RATE_TAB_SZ];
extern const SKP_int32 PYXO_TargetRate_table_WB[TARGET_RATE_TAB_SZ];
extern const SKP_int32 PYXO_TargetRate_table_SWB[TARGET_RATE_TAB_SZ];
extern const SKP_int16 PYXO_SNR_table_Q1[TARGET_RATE_TAB_SZ];
