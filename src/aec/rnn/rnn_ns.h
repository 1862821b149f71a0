// rnn_ns.h: the recurrent-network noise suppressor: per 10 ms frame of 16 kHz speech, 42 features
// from 22 bands and a pitch analysis, a dense layer and three GRU layers giving a voice probability
// and 22 band gains, a pitch comb filter and, on request, the denoised frame itself.
// Weights come from the weight file of rnn_weights.h; without one no object is created.
// Threads: an object belongs to one thread at a time (the noise suppressor that created it).
#pragma once

#include <cstdint>

#include "aec/rnn/rnn_fft.h"
#include "aec/rnn/rnn_layers.h"
#include "aec/rnn/rnn_weights.h"

extern "C" {

constexpr int kRnnNsRate = 16000;
constexpr int kRnnNsFrameMs = 10;
constexpr int kRnnNsFrame = 160;
constexpr int kRnnNsWindow = 320;
constexpr int kRnnNsBins = 161;
constexpr int kRnnNsBands = 22;
constexpr int kRnnNsFeatures = 42;
constexpr int kRnnNsPitchBuf = 576;
constexpr int kRnnNsMaxPeriod = 256;
constexpr int kRnnNsMinPeriod = 20;
constexpr int kRnnNsPitchFrame = 320;
constexpr int kRnnNsCepsMem = 8;
constexpr int kRnnNsDeltaCeps = 6;
constexpr int kRnnNsCoreMethod = 10;
constexpr int kRnnVadGruSize = 24;
constexpr int kRnnNoiseGruSize = 48;
constexpr int kRnnDenoiseGruSize = 96;
constexpr int kRnnInputDenseSize = 24;

// Band edges in units of 4 bins (200 Hz).
extern const int16_t eband5ms[kRnnNsBands];

// The float weights, in file order; the voice output's bias is fixed.
struct RnnNsWeights {
  float input_dense_weights[kRnnInputDenseWeights];
  float input_dense_bias[kRnnInputDenseBias];
  float vad_gru_weights[kRnnVadGruWeights];
  float vad_gru_recurrent_weights[kRnnVadGruRecurrentWeights];
  float vad_gru_bias[kRnnVadGruBias];
  float vad_output_weights[kRnnVadOutputWeights];
  float vad_output_bias[1];
  float noise_gru_weights[kRnnNoiseGruWeights];
  float noise_gru_recurrent_weights[kRnnNoiseGruRecurrentWeights];
  float noise_gru_bias[kRnnNoiseGruBias];
  float denoise_gru_weights[kRnnDenoiseGruWeights];
  float denoise_gru_recurrent_weights[kRnnDenoiseGruRecurrentWeights];
  float denoise_gru_bias[kRnnDenoiseGruBias];
  float denoise_output_weights[kRnnDenoiseOutputWeights];
  float denoise_output_bias[kRnnDenoiseOutputBias];
};

struct RnnNsState {
  float analysis_mem[kRnnNsFrame];
  float synthesis_mem[kRnnNsFrame];
  float cepstral_mem[kRnnNsCepsMem][kRnnNsBands];
  int32_t memid;
  float pitch_buf[kRnnNsPitchBuf];
  float last_gain;
  int32_t last_period;
  float mem_hp_x[2];
  float vad_gru_state[kRnnVadGruSize];
  float noise_gru_state[kRnnNoiseGruSize];
  float denoise_gru_state[kRnnDenoiseGruSize];
  int32_t core_rate;
  int32_t frame_ms;
  const float* sig_spec;  // stored by RnnNsSetSigSpec, not read by frame processing
  RnnDenseLayer input_dense;
  RnnGruLayer vad_gru;
  RnnDenseLayer vad_output;
  RnnGruLayer noise_gru;
  RnnGruLayer denoise_gru;
  RnnDenseLayer denoise_output;
  RnnNsWeights weights;
  // Transform context, built once by check_init.
  int32_t fft_ready;  // 1 ready, -1 when the tables cannot be built, 0 before
  RnnFftState fft;
  float half_window[kRnnNsFrame];
  float dct_table[kRnnNsBands * kRnnNsBands];
  // The signed 8-bit weight image the floats are made from (kept so RnnNsInit can start over).
  int8_t raw_weights[kRnnWeightCount];
};

// A new initialised object from the weight file, or null (one log line says why) when there is no
// usable weight file or memory or the transform tables cannot be obtained.
RnnNsState* RnnNsCreate();
// Clears the state, converts the weight image (value / 256), fills the layer descriptors and builds
// the transform context; 0, or -1 when the transform tables cannot be built.
int RnnNsInit(RnnNsState* st);
// Releases the object (null is ignored).
void RnnNsDestroy(RnnNsState* st);
// One frame of 160 samples (in may equal out): returns the voice probability; gains (161 floats, may
// be null) receives the per-bin gains; with synth >= 1 out receives the denoised frame, else out is
// left alone.
float RnnNsProcessFrame(RnnNsState* st, int16_t* out, const int16_t* in, float* gains, int synth);
int RnnNsGetSize();
int RnnNsGetCoreFs(const RnnNsState* st);
int RnnNsGetDataLenInMs(const RnnNsState* st);
int RnnNsGetCoreMethod();
int RnnNsGetHalfFFTLen();
int RnnNsSetSigSpec(RnnNsState* st, const float* spectrum);
void* rnnoise_alloc(int size);
void rnnoise_free(void* block);
float fast_sqrt(float x);

// The frame's steps.
int check_init(RnnNsState* st);
void apply_window(const RnnNsState* st, float* x);
void forward_transform(const RnnNsState* st, rnn_fft_cpx* out, const float* in);
void inverse_transform(const RnnNsState* st, float* out, const rnn_fft_cpx* in);
void compute_band_energy(float* bandE, const rnn_fft_cpx* X);
void compute_band_corr(float* bandE, const rnn_fft_cpx* X, const rnn_fft_cpx* P);
// Per-bin values from band values, linearly between band edges; bin 160 gets 0.
void interp_band_gain(float* g, const float* bandE);
void dct(const RnnNsState* st, float* out, const float* in);
void pitch_filter(rnn_fft_cpx* X, const rnn_fft_cpx* P, const float* Ex, const float* Ep, const float* Exp,
                  const float* g);
// The network on one feature vector: 22 band gains and the voice probability.
void compute_rnn(RnnNsState* st, float* gains, float* vad, const float* features);

}  // extern "C"
