// pyxo_skp_silk_resampler_private.h: the filters the resampler chains. Threads: pure functions over
// caller state.
#pragma once

#include "silk/pyxo_skp_silk_resampler.h"

void PYXO_SKP_Silk_resampler_private_copy(SKP_Silk_resampler_state_struct* S, SKP_int16 out[],
                                          const SKP_int16 in[], SKP_int32 inLen);
// High-quality 2x up-sampler on a six-word state (four all-pass, two notch words).
void PYXO_SKP_Silk_resampler_private_up2_HQ(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len);
void PYXO_SKP_Silk_resampler_private_up2_HQ_wrapper(SKP_Silk_resampler_state_struct* S, SKP_int16* out,
                                                    const SKP_int16* in, SKP_int32 len);
void PYXO_SKP_Silk_resampler_private_up4(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len);
void PYXO_SKP_Silk_resampler_private_down4(SKP_int32* S, SKP_int16* out, const SKP_int16* in,
                                           SKP_int32 inLen);
void PYXO_SKP_Silk_resampler_private_down_FIR(SKP_Silk_resampler_state_struct* S, SKP_int16 out[],
                                              const SKP_int16 in[], SKP_int32 inLen);
void PYXO_SKP_Silk_resampler_private_IIR_FIR(SKP_Silk_resampler_state_struct* S, SKP_int16 out[],
                                             const SKP_int16 in[], SKP_int32 inLen);
// The fractional interpolator of IIR_FIR over one batch: one output per step_Q16 of the Q16 index
// below max_index_Q16, each from six samples of buf starting at the index's whole part; the end of
// the output. It takes the processor's vector unit where it has one; the plain form is the same
// arithmetic one output at a time (the tests' reference).
SKP_int16* PYXO_SKP_Silk_resampler_private_frac_FIR_144(SKP_int16* out, const SKP_int16* buf,
                                                        SKP_int32 max_index_Q16, SKP_int32 step_Q16);
SKP_int16* PYXO_SKP_Silk_resampler_private_frac_FIR_144_plain(SKP_int16* out, const SKP_int16* buf,
                                                              SKP_int32 max_index_Q16, SKP_int32 step_Q16);
// Second-order all-pole section: out_Q8 = in << 8 + A_Q14[0] y[n-1] + A_Q14[1] y[n-2].
void PYXO_SKP_Silk_resampler_private_AR2(SKP_int32 S[], SKP_int32 out_Q8[], const SKP_int16 in[],
                                         const SKP_int16 A_Q14[], SKP_int32 len);
// Two biquads with unit-circle zeros and a gain (coefficient layout in the ROM header).
void PYXO_SKP_Silk_resampler_private_ARMA4(SKP_int32 S[], SKP_int16 out[], const SKP_int16 in[],
                                           const SKP_int16 Coef[], SKP_int32 len);
