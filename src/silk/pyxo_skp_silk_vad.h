// pyxo_skp_silk_vad.h: the SILK encoder's input analysis before a frame is coded: the four-band
// voice activity detector (speech activity, band qualities, spectral tilt), the pitch-adaptive
// high-pass, the low-pass that fades the bandwidth during a change of internal rate, and the
// detector of input above 8 kHz. Fixed point (Qn = n fractional bits); buffers are sized for the
// longest frame (20 ms at 24 kHz), never from the caller's counts.
// Threads: each state belongs to one encoder, used by one thread at a time; no allocation.
#pragma once

#include "silk/pyxo_skp_silk_typedef.h"

constexpr int VAD_N_BANDS = 4;
constexpr int VAD_INTERNAL_SUBFRAMES = 4;
constexpr int SKP_Silk_MAX_FRAME_LENGTH = 480;  // 20 ms at 24 kHz

// The encoder's signal types (previous frame's type steers the high-pass and the pitch threshold).
constexpr int SIG_TYPE_VOICED = 0;
constexpr int SIG_TYPE_UNVOICED = 1;

struct SKP_Silk_VAD_state {
  SKP_int32 AnaState[2];  // band-split filter states, one per stage
  SKP_int32 AnaState1[2];
  SKP_int32 AnaState2[2];
  SKP_int32 XnrgSubfr[VAD_N_BANDS];        // last piece's energy of the previous frame
  SKP_int32 NrgRatioSmth_Q8[VAD_N_BANDS];  // smoothed energy-to-noise ratio
  SKP_int16 HPstate;                       // lowest band's differentiator
  SKP_int32 NL[VAD_N_BANDS];               // noise levels
  SKP_int32 inv_NL[VAD_N_BANDS];
  SKP_int32 NoiseLevelBias[VAD_N_BANDS];
  SKP_int32 counter;  // frames seen (fast noise adaptation while below 1000)
};

// Initial state; returns 0.
SKP_int PYXO_SKP_Silk_VAD_Init(SKP_Silk_VAD_state* psSilk_VAD);

// One frame of frame_length samples (a multiple of 8 from 32 to 480): speech activity (Q8, 0..255),
// band qualities (Q15, lowest band first) and input tilt (Q15). Returns 0, or -1 (state and outputs
// untouched) for another length.
SKP_int PYXO_SKP_Silk_VAD_GetSA_Q8(SKP_Silk_VAD_state* psSilk_VAD, SKP_int* pSA_Q8,
                                   SKP_int pQuality_Q15[VAD_N_BANDS], SKP_int* pTilt_Q15,
                                   const SKP_int16 pIn[], SKP_int frame_length);

// Per-band noise tracking of one frame's band energies (called by VAD_GetSA_Q8).
void PYXO_SKP_Silk_VAD_GetNoiseLevels(const SKP_int32 pX[VAD_N_BANDS], SKP_Silk_VAD_state* psSilk_VAD);

// ---- pitch-adaptive high-pass
constexpr SKP_int32 VARIABLE_HP_SMTH_INIT_Q15 = 200844;  // log2(70 Hz)
constexpr SKP_int VARIABLE_HP_MIN_FREQ = 80;
constexpr SKP_int VARIABLE_HP_MAX_FREQ = 150;

struct SKP_Silk_HP_state {
  SKP_int32 variable_HP_smth1_Q15;  // log2 of the cutoff, fast and slow smoother
  SKP_int32 variable_HP_smth2_Q15;
  SKP_int32 In_HP_State[2];
};

void PYXO_SKP_Silk_HP_variable_cutoff_init(SKP_Silk_HP_state* st);

// What the high-pass needs of the encoder: the internal rate, the previous frame's type and lag,
// and this frame's speech activity and lowest-band quality (from VAD_GetSA_Q8).
struct SKP_Silk_HP_input {
  SKP_int fs_kHz;  // 8, 12, 16 or 24
  SKP_int prevSigtype;
  SKP_int prevLag;  // samples at the internal rate
  SKP_int speech_activity_Q8;
  SKP_int quality_band0_Q15;
};

// Filters frame_length samples (at most 480; in and out may be the same buffer) and returns the
// cutoff used (Hz), or -1 (nothing written, state untouched) for a bad rate or length.
SKP_int PYXO_SKP_Silk_HP_variable_cutoff_FIX(SKP_Silk_HP_state* st, const SKP_Silk_HP_input* ctl,
                                             SKP_int16* out, const SKP_int16* in, SKP_int frame_length);

// ---- transition low-pass
constexpr SKP_int TRANSITION_FRAMES_DOWN = 128;
constexpr SKP_int TRANSITION_FRAMES_UP = 256;
constexpr SKP_int TRANSITION_MODE_DOWN = 0;
constexpr SKP_int TRANSITION_MODE_UP = 1;

struct SKP_Silk_LP_state {
  SKP_int32 In_LP_State[2];
  SKP_int32 transition_frame_no;  // 0 while no transition runs
  SKP_int mode;                   // TRANSITION_MODE_DOWN or _UP
};

// Coefficients at a position between the designed sets: set ind (0..3) moved towards set ind + 1 by
// fac_Q16 (0..65535).
void PYXO_SKP_Silk_LP_interpolate_filter_taps(SKP_int32 B_Q28[3], SKP_int32 A_Q28[2], SKP_int ind,
                                              SKP_int32 fac_Q16);

// Filters frame_length samples (at most 480; in and out may be the same buffer) while a transition
// runs, copies them otherwise, and advances the transition.
void PYXO_SKP_Silk_LP_variable_cutoff(SKP_Silk_LP_state* psLP, SKP_int16* out, const SKP_int16* in,
                                      SKP_int frame_length);

// ---- super-wideband input detection
constexpr SKP_int32 SWB_CONSEC_SAMPLES_THRES = 7200;  // samples with energy above 8 kHz in a row
constexpr SKP_int32 WB_DETECT_ACTIVE_SPEECH_MS = 15000;
constexpr SKP_int32 HP_8_KHZ_THRES = 10;  // mean square of the high band

struct SKP_Silk_detect_SWB_state {
  SKP_int32 S_HP_8_kHz[3][2];
  SKP_int32 ConsecSmplsAboveThres;
  SKP_int32 ActiveSpeech_ms;  // accumulated by the encoder
  SKP_int SWB_detected;
  SKP_int WB_detected;
};

// Looks at the first 480 of nSamplesIn input samples (the whole count steers the run length).
void PYXO_SKP_Silk_detect_SWB_input(SKP_Silk_detect_SWB_state* psSWBdetect, const SKP_int16 samplesIn[],
                                    SKP_int nSamplesIn);
