// pyxo_skp_silk_input_filters.cpp: the filters the encoder runs on its input before the analysis:
// a high-pass whose cutoff follows the speaker's pitch, the low-pass that fades the bandwidth
// while the internal rate changes, and the detector of input above 8 kHz.
#include <cstring>

#include "silk/pyxo_skp_silk_macros.h"
#include "silk/pyxo_skp_silk_sigproc_fix.h"
#include "silk/pyxo_skp_silk_tables.h"
#include "silk/pyxo_skp_silk_vad.h"

namespace {

// Conditions input frames in place or into a second buffer, with filter memories and counters
// carried in caller-owned state from one call to the next. The high-pass derives its coefficients
// afresh per call from a smoothed log-frequency cutoff, whereas the low-pass blends neighbouring
// table sets according to a transition frame counter. Both then run through the Q28 biquad. The
// detector leaves the signal alone: it filters a local copy, compares its energy with a threshold
// and sets flags in its state.
constexpr SKP_int32 kLog2_80Hz_Q7 = 809;
constexpr SKP_int32 kQuality60_Q15 = 19661;   // 0.6
constexpr SKP_int32 kMaxDelta_Q7 = 51;        // 0.4
constexpr SKP_int32 kSmoothCoef1_Q16 = 6554;  // 0.1
constexpr SKP_int32 kSmoothCoef2_Q16 = 983;   // 0.015
constexpr SKP_int32 kFcScale_Q19 = 1482;      // 0.45 x 2 pi / 1000
constexpr SKP_int32 kPoleRadius_Q9 = 471;     // 0.92

bool ValidRate(SKP_int fs_kHz) { return fs_kHz == 8 || fs_kHz == 12 || fs_kHz == 16 || fs_kHz == 24; }

}  // namespace

// Must run before the first high-pass call. Both smoothers start at the same value, so the cutoff
// holds still until a voiced frame moves the first one.
void PYXO_SKP_Silk_HP_variable_cutoff_init(SKP_Silk_HP_state* st) {
  memset(st, 0, sizeof(*st));
  st->variable_HP_smth1_Q15 = VARIABLE_HP_SMTH_INIT_Q15;
  st->variable_HP_smth2_Q15 = VARIABLE_HP_SMTH_INIT_Q15;
}

// Pitch steers the first smoother, the second smoother follows the first, and its value sets the
// cutoff returned in Hz. A bad rate or length returns -1 before state or output is touched.
SKP_int PYXO_SKP_Silk_HP_variable_cutoff_FIX(SKP_Silk_HP_state* st, const SKP_Silk_HP_input* ctl,
                                             SKP_int16* out, const SKP_int16* in, SKP_int frame_length) {
  if (!ValidRate(ctl->fs_kHz) || frame_length < 0 || frame_length > SKP_Silk_MAX_FRAME_LENGTH) return -1;

  // Without a preceding voiced frame there is no usable lag, so the first smoother keeps its
  // value.
  if (ctl->prevSigtype == SIG_TYPE_VOICED) {
    // Move the cutoff towards the pitch frequency, less so when the lowest band is clean.
    const SKP_int32 lag = SKP_LIMIT(ctl->prevLag, 2 * ctl->fs_kHz, 18 * ctl->fs_kHz);
    // The limited lag keeps the pitch between about 56 and 500 Hz and the divisor above zero. At
    // 16 kHz a lag of 160 gives 100 Hz.
    const SKP_int32 pitch_freq_Hz_Q16 = SKP_DIV32(SKP_LSHIFT(ctl->fs_kHz * 1000, 16), lag);
    // Subtracting 16 in Q7 undoes the Q16 scale: 100 Hz becomes about 850.
    SKP_int32 pitch_freq_log_Q7 = PYXO_SKP_Silk_lin2log(pitch_freq_Hz_Q16) - (16 << 7);
    const SKP_int32 quality_Q15 = SKP_LIMIT(ctl->quality_band0_Q15, 0, 32767);
    // Pulls the pitch towards 80 Hz by the square of the quality, formed in Q16. With 850 and a
    // quality of 16384 (0.5), a quarter of the 41 above 809 goes, leaving 840.
    pitch_freq_log_Q7 = SKP_SUB32(
        pitch_freq_log_Q7,
        SKP_SMULWB(SKP_SMULWB(SKP_LSHIFT(quality_Q15, 2), quality_Q15), pitch_freq_log_Q7 - kLog2_80Hz_Q7));
    // Adds up to 38 (0.3 octave) at zero quality and takes off up to 26 at full quality.
    pitch_freq_log_Q7 = SKP_ADD32(pitch_freq_log_Q7, (kQuality60_Q15 - quality_Q15) >> 9);

    SKP_int32 delta_freq_Q7 = pitch_freq_log_Q7 - (st->variable_HP_smth1_Q15 >> 8);
    if (delta_freq_Q7 < 0) delta_freq_Q7 = 3 * delta_freq_Q7;  // falls faster than it rises
    delta_freq_Q7 = SKP_LIMIT(delta_freq_Q7, -kMaxDelta_Q7, kMaxDelta_Q7);
    const SKP_int32 activity_Q8 = SKP_LIMIT(ctl->speech_activity_Q8, 0, 255);
    // At the limits the step is 255 x 51 x 2 x 0.1, about 2600 in Q15, so one frame moves this
    // smoother by no more than 0.08 octave.
    st->variable_HP_smth1_Q15 = SKP_SMLAWB(
        st->variable_HP_smth1_Q15, SKP_LSHIFT(SKP_MUL(activity_Q8, delta_freq_Q7), 1), kSmoothCoef1_Q16);
  }
  // Runs after unvoiced frames too, so the cutoff goes on closing in on the first smoother.
  st->variable_HP_smth2_Q15 = SKP_SMLAWB(
      st->variable_HP_smth2_Q15, st->variable_HP_smth1_Q15 - st->variable_HP_smth2_Q15, kSmoothCoef2_Q16);
  const SKP_int32 cutoff_Hz = SKP_LIMIT(PYXO_SKP_Silk_log2lin(st->variable_HP_smth2_Q15 >> 8),
                                        VARIABLE_HP_MIN_FREQ, VARIABLE_HP_MAX_FREQ);

  // Second-order high-pass: a double zero at DC and poles at radius 1 - 0.92 Fc.
  const SKP_int32 Fc_Q19 = SKP_DIV32_16(SKP_SMULBB(kFcScale_Q19, cutoff_Hz), ctl->fs_kHz);
  // Q9 times Q19 gives Q28 directly. For 80 Hz at 16 kHz, Fc_Q19 is 7410 and the radius about
  // 0.987.
  const SKP_int32 r_Q28 = (1 << 28) - kPoleRadius_Q9 * Fc_Q19;
  const SKP_int32 B_Q28[3] = {r_Q28, SKP_LSHIFT(-r_Q28, 1), r_Q28};
  // SMULWW drops 16 bits, so two Q22 factors are needed to land in Q28.
  const SKP_int32 r_Q22 = r_Q28 >> 6;
  // The terms are r x (Fc squared - 2) and r squared; 1 << 23 is 2.0 in Q22. The biquad does the
  // negation itself.
  const SKP_int32 A_Q28[2] = {SKP_SMULWW(r_Q22, SKP_SMULWW(Fc_Q19, Fc_Q19) - (1 << 23)),
                              SKP_SMULWW(r_Q22, r_Q22)};
  PYXO_SKP_Silk_biquad_alt(in, B_Q28, A_Q28, st->In_HP_State, out, frame_length);
  return cutoff_Hz;
}

// Blends set ind with set ind + 1, fac_Q16 being the share of the latter.
void PYXO_SKP_Silk_LP_interpolate_filter_taps(SKP_int32 B_Q28[3], SKP_int32 A_Q28[2], SKP_int ind,
                                              SKP_int32 fac_Q16) {
  ind = SKP_LIMIT(ind, 0, TRANSITION_INT_NUM - 1);
  fac_Q16 = SKP_LIMIT(fac_Q16, 0, 65535);
  // The last set has no successor to read, so it is copied whatever the fraction.
  if (ind == TRANSITION_INT_NUM - 1 || fac_Q16 == 0) {
    memcpy(B_Q28, PYXO_SKP_Silk_Transition_LP_B_Q28[ind], TRANSITION_NB * sizeof(SKP_int32));
    memcpy(A_Q28, PYXO_SKP_Silk_Transition_LP_A_Q28[ind], TRANSITION_NA * sizeof(SKP_int32));
    return;
  }
  const SKP_int32* b0 = PYXO_SKP_Silk_Transition_LP_B_Q28[ind];
  const SKP_int32* b1 = PYXO_SKP_Silk_Transition_LP_B_Q28[ind + 1];
  const SKP_int32* a0 = PYXO_SKP_Silk_Transition_LP_A_Q28[ind];
  const SKP_int32* a1 = PYXO_SKP_Silk_Transition_LP_A_Q28[ind + 1];
  // Step from the nearer set so the product keeps its precision.
  auto mix = [fac_Q16](SKP_int32 x0, SKP_int32 x1) -> SKP_int32 {
    // The helper takes its factor as a signed 16-bit value, so 32768 and above would turn negative
    // and need the branches below.
    if (fac_Q16 < 32768) return SKP_SMLAWB(x0, x1 - x0, fac_Q16);
    if (fac_Q16 == 32768) return static_cast<SKP_int32>((static_cast<SKP_int64>(x0) + x1) >> 1);
    // Steps back from x1: a fraction of 49152 moves a quarter of the way towards x0.
    return x1 + static_cast<SKP_int32>((static_cast<SKP_int64>(x0 - x1) * (65536 - fac_Q16)) >> 16);
  };
  for (SKP_int k = 0; k < TRANSITION_NB; k++) B_Q28[k] = mix(b0[k], b1[k]);
  for (SKP_int k = 0; k < TRANSITION_NA; k++) A_Q28[k] = mix(a0[k], a1[k]);
}

// A counter of zero or below means no transition, and the input passes through unfiltered.
// Otherwise each call advances the counter by one until the end of the fade, then holds the final
// set.
void PYXO_SKP_Silk_LP_variable_cutoff(SKP_Silk_LP_state* psLP, SKP_int16* out, const SKP_int16* in,
                                      SKP_int frame_length) {
  frame_length = SKP_LIMIT(frame_length, 0, SKP_Silk_MAX_FRAME_LENGTH);
  if (psLP->transition_frame_no <= 0) {
    if (out != in) memmove(out, in, static_cast<size_t>(frame_length) * sizeof(SKP_int16));
    return;
  }
  SKP_int32 B_Q28[TRANSITION_NB];
  SKP_int32 A_Q28[TRANSITION_NA];
  if (psLP->mode == TRANSITION_MODE_DOWN) {
    if (psLP->transition_frame_no < TRANSITION_FRAMES_DOWN) {
      // One set step takes 32 frames: frame 40 gives set 1 with a fraction of 16384, a quarter.
      const SKP_int32 pos_Q16 = SKP_LSHIFT(psLP->transition_frame_no, 16 - 5);
      PYXO_SKP_Silk_LP_interpolate_filter_taps(B_Q28, A_Q28, pos_Q16 >> 16, pos_Q16 & 0xFFFF);
      psLP->transition_frame_no++;
    } else {  // the rate control ends the transition; until then hold the narrowest set
      PYXO_SKP_Silk_LP_interpolate_filter_taps(B_Q28, A_Q28, TRANSITION_INT_NUM - 1, 0);
    }
  } else {
    if (psLP->transition_frame_no < TRANSITION_FRAMES_UP) {
      // Upwards the position follows the frames left, at 64 per set step, so the index falls to 0:
      // 96 left gives set 1 and a half.
      const SKP_int32 pos_Q16 = SKP_LSHIFT(TRANSITION_FRAMES_UP - psLP->transition_frame_no, 16 - 6);
      PYXO_SKP_Silk_LP_interpolate_filter_taps(B_Q28, A_Q28, pos_Q16 >> 16, pos_Q16 & 0xFFFF);
      psLP->transition_frame_no++;
    } else {
      PYXO_SKP_Silk_LP_interpolate_filter_taps(B_Q28, A_Q28, 0, 0);
    }
  }
  PYXO_SKP_Silk_biquad_alt(in, B_Q28, A_Q28, psLP->In_LP_State, out, frame_length);
}

// Filtering is cut at the local buffer's length, but the counter moves by the full nSamplesIn.
// Neither flag is cleared here.
void PYXO_SKP_Silk_detect_SWB_input(SKP_Silk_detect_SWB_state* psSWBdetect, const SKP_int16 samplesIn[],
                                    SKP_int nSamplesIn) {
  nSamplesIn = SKP_max(nSamplesIn, 0);
  const SKP_int HP_8_kHz_len = SKP_min(nSamplesIn, SKP_Silk_MAX_FRAME_LENGTH);
  SKP_int16 in_HP_8_kHz[SKP_Silk_MAX_FRAME_LENGTH];
  PYXO_SKP_Silk_biquad(samplesIn, PYXO_SKP_Silk_SWB_detect_B_HP_Q13[0], PYXO_SKP_Silk_SWB_detect_A_HP_Q13[0],
                       psSWBdetect->S_HP_8_kHz[0], in_HP_8_kHz, HP_8_kHz_len);
  // The later sections filter the buffer in place, each with its own state.
  for (SKP_int i = 1; i < NB_SOS; i++) {
    PYXO_SKP_Silk_biquad(in_HP_8_kHz, PYXO_SKP_Silk_SWB_detect_B_HP_Q13[i],
                         PYXO_SKP_Silk_SWB_detect_A_HP_Q13[i], psSWBdetect->S_HP_8_kHz[i], in_HP_8_kHz,
                         HP_8_kHz_len);
  }
  SKP_int32 energy_32 = 0;
  SKP_int shift = 0;
  PYXO_SKP_Silk_sum_sqr_shift(&energy_32, &shift, in_HP_8_kHz, HP_8_kHz_len);
  // The energy comes back shifted right, so the threshold for the whole block is shifted equally
  // before comparing.
  if (energy_32 > (SKP_SMULBB(HP_8_KHZ_THRES, HP_8_kHz_len) >> shift)) {
    psSWBdetect->ConsecSmplsAboveThres = SKP_ADD_SAT32(psSWBdetect->ConsecSmplsAboveThres, nSamplesIn);
    if (psSWBdetect->ConsecSmplsAboveThres > SWB_CONSEC_SAMPLES_THRES) psSWBdetect->SWB_detected = 1;
  } else {
    // A quiet block takes its length off the count instead of resetting it, so short dips only
    // delay detection.
    psSWBdetect->ConsecSmplsAboveThres = SKP_max(psSWBdetect->ConsecSmplsAboveThres - nSamplesIn, 0);
  }
  // Needs enough active speech with no detection so far, including the one this call may just have
  // made.
  if (psSWBdetect->ActiveSpeech_ms > WB_DETECT_ACTIVE_SPEECH_MS && psSWBdetect->SWB_detected == 0) {
    psSWBdetect->WB_detected = 1;
  }
}
