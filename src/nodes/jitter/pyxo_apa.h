// pyxo_apa.h: playout time-scale modification. Each call takes one 20 ms frame of interleaved
// 16-bit PCM and gives it back shorter (scale below 100), longer (above 100) or unchanged, without
// changing its pitch: the frame is cut or extended by a whole number of pitch periods found by
// template matching (normalised cross-correlation, subsampled), joined with a Hann cross-fade. A
// quality control refuses to scale frames that match badly, more readily after a run of refusals;
// silent segments scale by the most allowed. The state keeps the last output samples, from which the
// previous frame is taken.
// Threads: a state belongs to one adaptive PCM buffer and is used under the jitter node's lock.
// Nothing allocates after pyxo_apa_init.
#pragma once

#include <cstdint>

struct pyxo_apa_state_t;
typedef pyxo_apa_state_t* PYXO_APA_HANDLE;

// Sizes of the state.
constexpr int kPyxoApaBufSamples = 12288;  // output history
constexpr int kPyxoApaMaxRate = 48000;
constexpr int kPyxoApaMinRate = 1000;
constexpr int kPyxoApaMaxChannels = 2;
constexpr int kPyxoApaMaxFrame = kPyxoApaMaxChannels * (kPyxoApaMaxRate / 50);  // interleaved samples

// Results of pyxo_apa_exec.
enum EPyxoApaResult {
  PYXO_APA_OK = 0,
  PYXO_APA_NULL_STATE = 1,
  PYXO_APA_NO_RATE = 2,
  PYXO_APA_BAD_LENGTH = 3,
  PYXO_APA_HISTORY_OVERFLOW = 5,
};

extern "C" {

// A new state (scale 100, no rate) into *state: 0; 1 for a null pointer; 2 without memory.
int pyxo_apa_init(PYXO_APA_HANDLE* state);
// Forgets the history, the counters and the scale (back to 100); rate and options stay.
void pyxo_apa_reset(PYXO_APA_HANDLE state);
// Frees *state and sets it null.
void pyxo_apa_exit(PYXO_APA_HANDLE* state);
// Rate 1000 to 48000 Hz and 1 or 2 channels: 0 (history and quality settings cleared, scale 100);
// otherwise 1.
int pyxo_apa_set_rate(PYXO_APA_HANDLE state, int rate, int channels);
// 50 to 150 percent (100 = none): 0; a change starts the scale counters again. 1 otherwise.
int pyxo_apa_set_scale(PYXO_APA_HANDLE state, int percent);
// Target quality and the limits of the reduction and rise counters; 0 (1 for a null state).
int pyxo_apa_set_quality(PYXO_APA_HANDLE state, float target, int reduction, int rise);
// Subsampling steps of the matching window and of the searched lags, each 1 to 1000: 0; else 1.
int pyxo_apa_set_complexity_options(PYXO_APA_HANDLE state, int windowStep, int correlationStep);
// One frame of inSamples interleaved samples (exactly 20 ms) into out, which must hold 2 * inSamples;
// maxChange bounds the samples added or removed (0: no bound). 0, or an EPyxoApaResult with
// *outSamples 0.
int pyxo_apa_exec(PYXO_APA_HANDLE state, const int16_t* in, int inSamples, int maxChange, int16_t* out,
                  int* outSamples);
// The current scale in percent, 0 for a null state.
int pyxo_apa_get_scale(PYXO_APA_HANDLE state);

}  // extern "C"

namespace PX {

// w[i] = 0.5 (1 - cos(2 pi i / n)) for the first half, w[n/2 + i] = 1 - w[i] for the second.
void hannWindow(int n, float* w);
// Per channel: out = fadeOut[k] a + fadeIn[k] b (k the sample frame), rounded half away from zero,
// saturated to 16 bits. length counts interleaved samples.
void overlapAdd(const int16_t* a, const int16_t* b, int16_t* out, int length, int channels,
                const float* fadeOut, const float* fadeIn);
// 10 log10(energy / (length 2^32)).
float apa_corrEnergy2dB(float energy, int length);
// 0 at -40 dB and above, rising linearly to 2 at -65 dB and below.
float apa_getQualityIncreaseForLowEnergy(float energyDb);

}  // namespace PX
