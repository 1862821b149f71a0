// pyxo_skp_silk_resampler.h: converts 16-bit mono PCM between any two rates from 8000 to 192000 Hz.
// Threads: a state belongs to one caller at a time; the functions keep nothing of their own.
// Outputs are not bit-identical to any published resampler: the coefficient tables are designed
// here (design/design_resampler_tables.py).
#pragma once

#include "silk/pyxo_skp_silk_resampler_rom.h"
#include "silk/pyxo_skp_silk_typedef.h"

constexpr int SKP_Silk_RESAMPLER_MAX_FIR_ORDER = RESAMPLER_DOWN_ORDER_FIR;
constexpr int SKP_Silk_RESAMPLER_MAX_IIR_ORDER = 6;
constexpr int RESAMPLER_MAX_BATCH_SIZE_IN = 480;  // 10 ms at 48 kHz
constexpr SKP_int32 SKP_Silk_RESAMPLER_MAGIC = 123456789;

struct _SKP_Silk_resampler_state_struct;
typedef void (*SKP_Silk_resampler_function)(_SKP_Silk_resampler_state_struct* S, SKP_int16* out,
                                            const SKP_int16* in, SKP_int32 inLen);
typedef void (*SKP_Silk_resampler_2x_function)(SKP_int32* S, SKP_int16* out, const SKP_int16* in,
                                               SKP_int32 inLen);

// Caller-owned; nothing is allocated.
typedef struct _SKP_Silk_resampler_state_struct {
  SKP_int32 sIIR[SKP_Silk_RESAMPLER_MAX_IIR_ORDER];  // all-pass, AR2 or ARMA4 state
  SKP_int32 sFIR[SKP_Silk_RESAMPLER_MAX_FIR_ORDER];  // FIR history
  SKP_int32 sDown2[2];                               // 2x down-sampler ahead of 1:4 and 1:6
  SKP_Silk_resampler_function resampler_function;
  SKP_Silk_resampler_2x_function up2_function;
  SKP_int32 batchSize;     // input samples per pass of the main filter
  SKP_int32 invRatio_Q16;  // input over output samples, rounded up
  SKP_int32 FIR_Fracs;
  SKP_int32 input2x;  // the main filter sees the input doubled or halved
  const SKP_int16* Coefs;
  SKP_int32 sDownPre[2];
  SKP_int32 sUpPost[2];
  SKP_Silk_resampler_2x_function down_pre_function;
  SKP_Silk_resampler_2x_function up_post_function;
  SKP_int32 batchSizePrePost;
  SKP_int32 ratio_Q16;  // output over input samples around the pre/post stages
  SKP_int32 nPreDownsamplers;
  SKP_int32 nPostUpsamplers;
  SKP_int32 magic_number;  // SKP_Silk_RESAMPLER_MAGIC once initialised
} SKP_Silk_resampler_state_struct;

// Clears the state and configures it; 0, or -1 (state cleared, unusable) when a rate lies outside
// 8000..192000 Hz or S is null.
SKP_int PYXO_SKP_Silk_resampler_init(SKP_Silk_resampler_state_struct* S, SKP_int32 Fs_Hz_in,
                                     SKP_int32 Fs_Hz_out);

// Clears every filter history and keeps the configuration; 0 (-1 for a null state).
SKP_int PYXO_SKP_Silk_resampler_clear(SKP_Silk_resampler_state_struct* S);

// Converts inLen samples into inLen x out / in samples at out (the caller sizes it); whole 10 ms
// blocks give exact counts. 0, or -1 when S was not initialised or an argument is missing.
SKP_int PYXO_SKP_Silk_resampler(SKP_Silk_resampler_state_struct* S, SKP_int16 out[], const SKP_int16 in[],
                                SKP_int32 inLen);

// Pitch-search decimators, each on its own caller-held state: 2:3 (state of
// RESAMPLER_DOWN2_3_ORDER_FIR + 2 words, output 2 x inLen / 3) and 1:3 (RESAMPLER_DOWN3_ORDER_FIR + 2
// words, output inLen / 3).
void PYXO_SKP_Silk_resampler_down2_3(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int inLen);
void PYXO_SKP_Silk_resampler_down3(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int inLen);

// 2x all-pass down- and low-quality up-samplers on a two-word state (used alone by the codec).
void PYXO_SKP_Silk_resampler_down2(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 inLen);
void PYXO_SKP_Silk_resampler_up2(SKP_int32* S, SKP_int16* out, const SKP_int16* in, SKP_int32 len);
