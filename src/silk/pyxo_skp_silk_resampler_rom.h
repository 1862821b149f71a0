// pyxo_skp_silk_resampler_rom.h: the resampler's coefficient tables, designed by
// design/design_resampler_tables.py (which states each one's passband, ripple and attenuation)
// and generated into pyxo_skp_silk_resampler_rom.cpp. Threads: constant data.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

// Taps per fraction of the main FIR down-sampler and of the two pitch-search decimators.
constexpr int RESAMPLER_DOWN_ORDER_FIR = 96;
constexpr int RESAMPLER_DOWN2_3_ORDER_FIR = 4;
constexpr int RESAMPLER_DOWN3_ORDER_FIR = 6;
// The 144-phase interpolator weighs six samples, three per side.
constexpr int RESAMPLER_ORDER_FIR_144 = 6;

extern const SKP_int16 PYXO_SKP_Silk_resampler_down2_0;
extern const SKP_int16 PYXO_SKP_Silk_resampler_down2_1;
extern const SKP_int16 PYXO_SKP_Silk_resampler_up2_lq_0;
extern const SKP_int16 PYXO_SKP_Silk_resampler_up2_lq_1;
extern const SKP_int16 PYXO_SKP_Silk_resampler_up2_hq_0[2];
extern const SKP_int16 PYXO_SKP_Silk_resampler_up2_hq_1[2];
extern const SKP_int16 PYXO_SKP_Silk_resampler_up2_hq_notch[4];

// AR2 pair, then the FIR fractions (first half of each window).
extern const SKP_int16 PYXO_SKP_Silk_Resampler_3_4_COEFS[2 + 3 * RESAMPLER_DOWN_ORDER_FIR / 2];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_2_3_COEFS[2 + 2 * RESAMPLER_DOWN_ORDER_FIR / 2];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_1_2_COEFS[2 + RESAMPLER_DOWN_ORDER_FIR / 2];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_3_8_COEFS[2 + 3 * RESAMPLER_DOWN_ORDER_FIR / 2];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_1_3_COEFS[2 + RESAMPLER_DOWN_ORDER_FIR / 2];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_2_3_COEFS_LQ[2 + 2 * RESAMPLER_DOWN2_3_ORDER_FIR / 2];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_1_3_COEFS_LQ[2 + RESAMPLER_DOWN3_ORDER_FIR / 2];

// Two biquads and a gain for the 441 ratios.
extern const SKP_int16 PYXO_SKP_Silk_Resampler_80_441_ARMA4_COEFS[7];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_120_441_ARMA4_COEFS[7];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_160_441_ARMA4_COEFS[7];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_240_441_ARMA4_COEFS[7];
extern const SKP_int16 PYXO_SKP_Silk_Resampler_320_441_ARMA4_COEFS[7];

extern const SKP_int16 PYXO_SKP_Silk_resampler_frac_FIR_144[144][RESAMPLER_ORDER_FIR_144 / 2];
