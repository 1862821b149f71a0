/*
 * Turns 10 ms frames into a voice probability, per-bin gains and, if asked, denoised samples.
 * RnnNsCreate loads the weight image and RnnNsInit derives the float weights, layer descriptors
 * and transform tables from it; this has to happen before the first frame. RnnNsProcessFrame then
 * high-passes the input, lets FrameFeatures build spectra and features, runs compute_rnn, and with
 * synthesis on applies pitch_filter, the gains and FrameSynthesis. The state object carries the
 * filter memory, overlap halves, pitch history, cepstral ring and GRU states between frames, so
 * frames must be passed in order.
 */
#include "aec/rnn/rnn_ns.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "aec/rnn/rnn_pitch.h"
#include "dsp/sample_convert.h"
#include "engineos/pyxo_log.h"

extern "C" {
// The last edge, 40, becomes bin 160, the last of the 161 bins; a larger value would make the band
// loops run past the spectrum arrays. Entry 11 is 12, which is bin 48 or 2400 Hz.
const int16_t eband5ms[kRnnNsBands] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                       12, 14, 16, 20, 22, 24, 26, 28, 31, 35, 40};
}

namespace {

constexpr int kBandShift = 2;  // 4 bins per band-edge unit
constexpr float kWeightScale = 1.0f / 256.0f;
constexpr float kVadOutputBias = -50.0f / 256.0f;
// Compared with the sum of the band energies of one frame, which are taken from a spectrum already
// scaled by 1/320.
constexpr float kSilenceEnergy = 0.04f;
constexpr float kSilentGain = 0.01f;

// Maps -128 ... 127 to -0.5 ... 0.49609375.
void Convert(float* dst, const int8_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * kWeightScale;
}

// The descriptors point into st->weights of the same object, so a byte copy of the state would
// still refer to the old one. The input counts must match the vectors compute_rnn joins: 24 + 24 +
// 42 = 90 for noise_gru and 24 + 48 + 42 = 114 for denoise_gru.
void FillLayers(RnnNsState* st) {
  RnnNsWeights& w = st->weights;
  st->input_dense = {w.input_dense_bias, w.input_dense_weights, kRnnNsFeatures, kRnnInputDenseSize,
                     RNN_ACTIVATION_TANH};
  st->vad_gru = {w.vad_gru_bias,     w.vad_gru_weights, w.vad_gru_recurrent_weights,
                 kRnnInputDenseSize, kRnnVadGruSize,    RNN_ACTIVATION_TANH};
  st->vad_output = {w.vad_output_bias, w.vad_output_weights, kRnnVadGruSize, 1, RNN_ACTIVATION_SIGMOID};
  st->noise_gru = {w.noise_gru_bias,
                   w.noise_gru_weights,
                   w.noise_gru_recurrent_weights,
                   kRnnInputDenseSize + kRnnVadGruSize + kRnnNsFeatures,
                   kRnnNoiseGruSize,
                   RNN_ACTIVATION_RELU};
  st->denoise_gru = {w.denoise_gru_bias,
                     w.denoise_gru_weights,
                     w.denoise_gru_recurrent_weights,
                     kRnnVadGruSize + kRnnNoiseGruSize + kRnnNsFeatures,
                     kRnnDenoiseGruSize,
                     RNN_ACTIVATION_RELU};
  st->denoise_output = {w.denoise_output_bias, w.denoise_output_weights, kRnnDenoiseGruSize, kRnnNsBands,
                        RNN_ACTIVATION_SIGMOID};
}

// take moves p forward by each block's length, so the calls must follow the image's order exactly;
// one swapped or missing call shifts every block after it.
void ConvertWeights(RnnNsState* st) {
  const int8_t* p = st->raw_weights;
  RnnNsWeights& w = st->weights;
  auto take = [&p](float* dst, int n) {
    Convert(dst, p, n);
    p += n;
  };
  take(w.input_dense_weights, kRnnInputDenseWeights);
  take(w.input_dense_bias, kRnnInputDenseBias);
  take(w.vad_gru_weights, kRnnVadGruWeights);
  take(w.vad_gru_recurrent_weights, kRnnVadGruRecurrentWeights);
  take(w.vad_gru_bias, kRnnVadGruBias);
  take(w.vad_output_weights, kRnnVadOutputWeights);
  take(w.noise_gru_weights, kRnnNoiseGruWeights);
  take(w.noise_gru_recurrent_weights, kRnnNoiseGruRecurrentWeights);
  take(w.noise_gru_bias, kRnnNoiseGruBias);
  take(w.denoise_gru_weights, kRnnDenoiseGruWeights);
  take(w.denoise_gru_recurrent_weights, kRnnDenoiseGruRecurrentWeights);
  take(w.denoise_gru_bias, kRnnDenoiseGruBias);
  take(w.denoise_output_weights, kRnnDenoiseOutputWeights);
  take(w.denoise_output_bias, kRnnDenoiseOutputBias);
  // This bias has no place in the image, hence no take call between the voice output weights and
  // the noise GRU.
  w.vad_output_bias[0] = kVadOutputBias;
}

// The 42 features of one frame; true when the frame is silent (then the features are all zero).
bool FrameFeatures(RnnNsState* st, rnn_fft_cpx* X, rnn_fft_cpx* P, float* Ex, float* Ep, float* Exp,
                   float* features, const float* in) {
  // Analysis: previous frame then this one.
  float x[kRnnNsWindow];
  // The 320-sample window advances by 160, so each frame is analysed twice, first as the second
  // half and then as the first. analysis_mem may be overwritten only after its old content is in
  // x.
  std::memcpy(x, st->analysis_mem, sizeof(float) * kRnnNsFrame);
  std::memcpy(x + kRnnNsFrame, in, sizeof(float) * kRnnNsFrame);
  std::memcpy(st->analysis_mem, in, sizeof(float) * kRnnNsFrame);
  apply_window(st, x);
  forward_transform(st, X, x);
  compute_band_energy(Ex, X);

  // Pitch.
  std::memmove(st->pitch_buf, st->pitch_buf + kRnnNsFrame, sizeof(float) * (kRnnNsPitchBuf - kRnnNsFrame));
  // The buffer drops its oldest 160 samples and gets the new ones at the end; its 576 samples are
  // the longest period, 256, plus one 320-sample window.
  std::memcpy(st->pitch_buf + kRnnNsPitchBuf - kRnnNsFrame, in, sizeof(float) * kRnnNsFrame);
  float pitch_lp[kRnnNsPitchBuf / 2];
  pitch_downsample_RNN(st->pitch_buf, pitch_lp, kRnnNsPitchBuf);
  int pitch_index = 0;
  // The low-passed copy has half the rate, so the offset of the current segment is halved too, to
  // 128.
  pitch_search_RNN(pitch_lp + kRnnNsMaxPeriod / 2, pitch_lp, kRnnNsPitchFrame,
                   kRnnNsMaxPeriod - 3 * kRnnNsMinPeriod, &pitch_index);
  // The search result counts from the longest lag, so it is turned into a period: a result of 156
  // becomes 100 samples, or 160 Hz.
  pitch_index = kRnnNsMaxPeriod - pitch_index;
  const float gain = remove_doubling_RNN(pitch_lp, kRnnNsMaxPeriod, kRnnNsMinPeriod, kRnnNsPitchFrame,
                                         &pitch_index, st->last_period, st->last_gain);
  // Keeps the copy below inside pitch_buf: it starts at 256 - pitch_index, which is 0 for a period
  // of 256 and 256 for a period of 0.
  pitch_index = std::min(std::max(pitch_index, 0), kRnnNsMaxPeriod);
  st->last_period = pitch_index;
  st->last_gain = gain;
  float p[kRnnNsWindow];
  // Takes the same window one pitch period earlier, so P lines up with X where the signal is
  // periodic.
  std::memcpy(p, st->pitch_buf + kRnnNsPitchBuf - kRnnNsWindow - pitch_index, sizeof(float) * kRnnNsWindow);
  apply_window(st, p);
  forward_transform(st, P, p);
  compute_band_energy(Ep, P);
  compute_band_corr(Exp, X, P);
  // Turns the correlation into a coefficient between -1 and 1; 0.001 keeps a band without energy
  // from dividing by zero. pitch_filter later relies on this normalised form.
  for (int i = 0; i < kRnnNsBands; ++i) Exp[i] = Exp[i] / std::sqrt(0.001f + Ex[i] * Ep[i]);
  float tmp[kRnnNsBands];
  dct(st, tmp, Exp);
  // The feature layout is 0-21 cepstrum, 22-27 first differences, 28-33 second differences, 34-39
  // pitch correlation, 40 period and 41 variability.
  const int pitchCorr = kRnnNsBands + 2 * kRnnNsDeltaCeps;  // 34
  for (int i = 0; i < kRnnNsDeltaCeps; ++i) features[pitchCorr + i] = tmp[i];
  features[pitchCorr] -= 1.3f;
  features[pitchCorr + 1] -= 0.9f;
  // A period of 100 gives -2.0 and the longest, 256, gives -0.44.
  features[kRnnNsBands + 3 * kRnnNsDeltaCeps] = 0.01f * static_cast<float>(pitch_index - 300);

  float Ly[kRnnNsBands];
  float logMax = -2.0f;
  float follow = -2.0f;
  float E = 0.0f;
  for (int i = 0; i < kRnnNsBands; ++i) {
    Ly[i] = std::log10(0.01f + Ex[i]);
    // Limits how far a band may fall: at most 7 below the loudest so far and 1.5 per band below
    // its neighbour. After a band at 3, empty bands with a raw value of -2 read 1.5, 0, -1.5 and
    // then -2.
    Ly[i] = std::max(logMax - 7.0f, std::max(follow - 1.5f, Ly[i]));
    logMax = std::max(logMax, Ly[i]);
    follow = std::max(follow - 1.5f, Ly[i]);
    E += Ex[i];
  }
  // Leaves before the cepstral ring is touched, so silent frames never enter the differences or
  // the variability. The pitch features are already written by now and have to be cleared as well.
  if (E < kSilenceEnergy) {
    std::memset(features, 0, sizeof(float) * kRnnNsFeatures);
    return true;
  }
  dct(st, features, Ly);
  features[0] -= 12.0f;
  features[1] -= 4.0f;
  float* c0 = st->cepstral_mem[st->memid];
  // Adding kRnnNsCepsMem keeps the left operand of % from going negative: with memid 0 the two
  // previous frames are in slots 7 and 6.
  const float* c1 = st->cepstral_mem[(st->memid + kRnnNsCepsMem - 1) % kRnnNsCepsMem];
  const float* c2 = st->cepstral_mem[(st->memid + kRnnNsCepsMem - 2) % kRnnNsCepsMem];
  // The cepstrum must be saved before the loop below overwrites features 0 to 5 with three-frame
  // sums.
  for (int i = 0; i < kRnnNsBands; ++i) c0[i] = features[i];
  st->memid = (st->memid + 1) % kRnnNsCepsMem;
  for (int i = 0; i < kRnnNsDeltaCeps; ++i) {
    features[i] = c0[i] + c1[i] + c2[i];
    features[kRnnNsBands + i] = c0[i] - c2[i];
    features[kRnnNsBands + kRnnNsDeltaCeps + i] = c0[i] - 2.0f * c1[i] + c2[i];
  }
  // Spectral variability: mean smallest distance of each remembered frame to another one.
  float variability = 0.0f;
  // Slots not filled yet are all zero and so at distance 0 from one another. After the very first
  // frame only its own distance D counts, and the feature is D / 8 - 2.1.
  for (int i = 0; i < kRnnNsCepsMem; ++i) {
    float mindist = 1e15f;
    for (int j = 0; j < kRnnNsCepsMem; ++j) {
      if (j == i) continue;
      float dist = 0.0f;
      for (int k = 0; k < kRnnNsBands; ++k) {
        const float d = st->cepstral_mem[i][k] - st->cepstral_mem[j][k];
        dist += d * d;
      }
      mindist = std::min(mindist, dist);
    }
    variability += mindist;
  }
  features[kRnnNsBands + 3 * kRnnNsDeltaCeps + 1] = variability / kRnnNsCepsMem - 2.1f;
  return false;
}

// Overlap-add: the first half of the block completes the tail kept from the last call, and the
// second half waits for the next one. The samples written therefore belong to the previous input
// frame, a delay of 10 ms.
void FrameSynthesis(RnnNsState* st, int16_t* out, const rnn_fft_cpx* X) {
  float x[kRnnNsWindow];
  inverse_transform(st, x, X);
  apply_window(st, x);
  for (int i = 0; i < kRnnNsFrame; ++i) out[i] = kyz_dsp::SatTrunc16(x[i] + st->synthesis_mem[i]);
  std::memcpy(st->synthesis_mem, x + kRnnNsFrame, sizeof(float) * kRnnNsFrame);
}

}  // namespace

extern "C" {

// The outcome is remembered, a failure too, so later calls return at once; RnnNsInit clears
// fft_ready and thereby forces a rebuild.
int check_init(RnnNsState* st) {
  if (st->fft_ready != 0) return st->fft_ready;
  if (rnn_fft_init(&st->fft, kRnnNsWindow) != 0) {
    st->fft_ready = -1;
    return -1;
  }
  for (int i = 0; i < kRnnNsFrame; ++i) {
    // The squares of entries i and 159 - i add up to 1. As the window is applied before the
    // forward and again after the inverse transform, overlapping halves restore an unchanged
    // signal at its original level.
    const double s = std::sin(M_PI * (i + 0.5) / kRnnNsWindow);
    st->half_window[i] = static_cast<float>(std::sin(0.5 * M_PI * s * s));
  }
  for (int i = 0; i < kRnnNsBands; ++i) {
    for (int k = 0; k < kRnnNsBands; ++k) {
      double c = std::cos(M_PI * (i + 0.5) * k / kRnnNsBands);
      // The smaller first column, with the factor sqrt(2/22) in dct, makes the transform
      // orthonormal: 22 inputs of 1 give sqrt(22), about 4.69, in out[0] and 0 elsewhere up to
      // rounding.
      if (k == 0) c *= std::sqrt(0.5);
      st->dct_table[i * kRnnNsBands + k] = static_cast<float>(c);
    }
  }
  st->fft_ready = 1;
  return 1;
}

void apply_window(const RnnNsState* st, float* x) {
  for (int i = 0; i < kRnnNsFrame; ++i) {
    x[i] *= st->half_window[i];
    x[kRnnNsWindow - 1 - i] *= st->half_window[i];
  }
}

// The input is real, so bins 161 to 319 would only mirror the lower ones as conjugates and are not
// returned.
void forward_transform(const RnnNsState* st, rnn_fft_cpx* out, const float* in) {
  rnn_fft_cpx x[kRnnNsWindow];
  rnn_fft_cpx y[kRnnNsWindow];
  for (int i = 0; i < kRnnNsWindow; ++i) x[i] = {in[i], 0.0f};
  rnn_fft(&st->fft, x, y);
  std::memcpy(out, y, sizeof(rnn_fft_cpx) * kRnnNsBins);
}

void inverse_transform(const RnnNsState* st, float* out, const rnn_fft_cpx* in) {
  rnn_fft_cpx x[kRnnNsWindow];
  rnn_fft_cpx y[kRnnNsWindow];
  std::memcpy(x, in, sizeof(rnn_fft_cpx) * kRnnNsBins);
  // Rebuilds the upper half as conjugates, bin 161 from 159 up to bin 319 from 1, which makes the
  // resulting signal real.
  for (int i = kRnnNsBins; i < kRnnNsWindow; ++i) x[i] = {x[kRnnNsWindow - i].r, -x[kRnnNsWindow - i].i};
  rnn_fft(&st->fft, x, y);
  // The forward transform read backwards is the inverse.
  out[0] = kRnnNsWindow * y[0].r;
  // The factor 320 cancels the 1/320 that rnn_fft applies in this second pass.
  for (int i = 1; i < kRnnNsWindow; ++i) out[i] = kRnnNsWindow * y[kRnnNsWindow - i].r;
}

// Each bin below 160 is shared between the two edges around it by distance: bin 50 lies a quarter
// of the way from edge 48 to edge 56, so band 11 gets 0.75 of its energy and band 12 gets 0.25.
void compute_band_energy(float* bandE, const rnn_fft_cpx* X) {
  float sum[kRnnNsBands] = {};
  for (int i = 0; i < kRnnNsBands - 1; ++i) {
    const int size = (eband5ms[i + 1] - eband5ms[i]) << kBandShift;
    for (int j = 0; j < size; ++j) {
      const rnn_fft_cpx& v = X[(eband5ms[i] << kBandShift) + j];
      const float frac = static_cast<float>(j) / size;
      const float e = v.r * v.r + v.i * v.i;
      sum[i] += (1.0f - frac) * e;
      sum[i + 1] += frac * e;
    }
  }
  // The first and last bands have a slope on one side only, so their sums are doubled to compare
  // with the others.
  sum[0] *= 2.0f;
  sum[kRnnNsBands - 1] *= 2.0f;
  std::memcpy(bandE, sum, sizeof sum);
}

// Sums the real part of X times the conjugate of P, negative where the two are in opposite phase.
// The weights must equal those of compute_band_energy, or the normalised value could leave -1 ...
// 1.
void compute_band_corr(float* bandE, const rnn_fft_cpx* X, const rnn_fft_cpx* P) {
  float sum[kRnnNsBands] = {};
  for (int i = 0; i < kRnnNsBands - 1; ++i) {
    const int size = (eband5ms[i + 1] - eband5ms[i]) << kBandShift;
    for (int j = 0; j < size; ++j) {
      const int k = (eband5ms[i] << kBandShift) + j;
      const float frac = static_cast<float>(j) / size;
      const float e = X[k].r * P[k].r + X[k].i * P[k].i;
      sum[i] += (1.0f - frac) * e;
      sum[i + 1] += frac * e;
    }
  }
  sum[0] *= 2.0f;
  sum[kRnnNsBands - 1] *= 2.0f;
  std::memcpy(bandE, sum, sizeof sum);
}

void interp_band_gain(float* g, const float* bandE) {
  // The loops below end at bin 159, so this clearing is what sets bin 160; the filter and the
  // gains therefore remove that bin from synthesised frames.
  for (int k = 0; k < kRnnNsBins; ++k) g[k] = 0.0f;
  for (int i = 0; i < kRnnNsBands - 1; ++i) {
    const int size = (eband5ms[i + 1] - eband5ms[i]) << kBandShift;
    for (int j = 0; j < size; ++j) {
      const float frac = static_cast<float>(j) / size;
      g[(eband5ms[i] << kBandShift) + j] = (1.0f - frac) * bandE[i] + frac * bandE[i + 1];
    }
  }
}

// The table is indexed by band first and coefficient second, so this sum walks down column i. out
// must not overlap in.
void dct(const RnnNsState* st, float* out, const float* in) {
  const float norm = std::sqrt(2.0f / kRnnNsBands);
  for (int i = 0; i < kRnnNsBands; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < kRnnNsBands; ++j) sum += in[j] * st->dct_table[j * kRnnNsBands + i];
    out[i] = sum * norm;
  }
}

// Adds the pitch-delayed spectrum to X, more strongly where the band correlates well with it. Exp
// must already be normalised, and X is changed in place.
void pitch_filter(rnn_fft_cpx* X, const rnn_fft_cpx* P, const float* Ex, const float* Ep, const float* Exp,
                  const float* g) {
  float r[kRnnNsBands];
  for (int i = 0; i < kRnnNsBands; ++i) {
    if (Exp[i] > g[i]) {
      r[i] = 1.0f;
    } else {
      // A correlation of 0.5 with a gain of 0.8 gives 0.25 * 0.36 / 0.481, about 0.187, and a
      // strength of about 0.43 after the root.
      r[i] = Exp[i] * Exp[i] * (1.0f - g[i] * g[i]) / (0.001f + g[i] * g[i] * (1.0f - Exp[i] * Exp[i]));
    }
    r[i] = std::sqrt(std::min(1.0f, std::max(0.0f, r[i])));
    // Brings the delayed spectrum to the level of X in this band; 1e-8 guards against an empty
    // one.
    r[i] *= std::sqrt(Ex[i] / (1e-8f + Ep[i]));
  }
  float rf[kRnnNsBins];
  interp_band_gain(rf, r);
  for (int k = 0; k < kRnnNsBins; ++k) {
    X[k].r += rf[k] * P[k].r;
    X[k].i += rf[k] * P[k].i;
  }
  // Each band keeps its energy.
  float newE[kRnnNsBands];
  // Has to be measured after the addition, since the correction is the ratio of the old energy to
  // this one.
  compute_band_energy(newE, X);
  float norm[kRnnNsBands];
  for (int i = 0; i < kRnnNsBands; ++i) norm[i] = std::sqrt(Ex[i] / (1e-8f + newE[i]));
  float normf[kRnnNsBins];
  interp_band_gain(normf, norm);
  for (int k = 0; k < kRnnNsBins; ++k) {
    X[k].r *= normf[k];
    X[k].i *= normf[k];
  }
}

// The order matters: each GRU's state is also its output, so noise_gru sees this frame's voice
// state and denoise_gru sees the new states of both.
void compute_rnn(RnnNsState* st, float* gains, float* vad, const float* features) {
  float dense_out[kRnnInputDenseSize];
  float noise_input[kRnnInputDenseSize + kRnnVadGruSize + kRnnNsFeatures];
  float denoise_input[kRnnVadGruSize + kRnnNoiseGruSize + kRnnNsFeatures];
  compute_dense_arm(&st->input_dense, dense_out, features);
  compute_gru(&st->vad_gru, st->vad_gru_state, dense_out);
  compute_dense_arm(&st->vad_output, vad, st->vad_gru_state);
  std::memcpy(noise_input, dense_out, sizeof dense_out);
  std::memcpy(noise_input + kRnnInputDenseSize, st->vad_gru_state, sizeof st->vad_gru_state);
  std::memcpy(noise_input + kRnnInputDenseSize + kRnnVadGruSize, features, sizeof(float) * kRnnNsFeatures);
  compute_gru(&st->noise_gru, st->noise_gru_state, noise_input);
  std::memcpy(denoise_input, st->vad_gru_state, sizeof st->vad_gru_state);
  std::memcpy(denoise_input + kRnnVadGruSize, st->noise_gru_state, sizeof st->noise_gru_state);
  std::memcpy(denoise_input + kRnnVadGruSize + kRnnNoiseGruSize, features, sizeof(float) * kRnnNsFeatures);
  compute_gru(&st->denoise_gru, st->denoise_gru_state, denoise_input);
  compute_dense_arm(&st->denoise_output, gains, st->denoise_gru_state);
}

RnnNsState* RnnNsCreate() {
  std::unique_ptr<int8_t[]> raw(new (std::nothrow) int8_t[kRnnWeightCount]);
  if (!raw) {
    PYXO_LOG(PYXO_LOG_ERROR, "RnnNs: no memory for the weights\n");
    return nullptr;
  }
  if (RnnNsReadWeightFile(raw.get()) != 0) return nullptr;
  auto* st = static_cast<RnnNsState*>(rnnoise_alloc(RnnNsGetSize()));
  if (!st) {
    PYXO_LOG(PYXO_LOG_ERROR, "RnnNs: no memory for the network object\n");
    return nullptr;
  }
  // The image must be in place before RnnNsInit, which reads it and spares it when clearing.
  std::memcpy(st->raw_weights, raw.get(), kRnnWeightCount);
  if (RnnNsInit(st) != 0) {
    PYXO_LOG(PYXO_LOG_ERROR, "RnnNs: the transform tables cannot be built\n");
    RnnNsDestroy(st);
    return nullptr;
  }
  return st;
}

// The clearing stops at raw_weights, so that member has to stay last: a field added behind it
// would keep its old value. Clearing comes first because the steps after it fill the same region.
int RnnNsInit(RnnNsState* st) {
  // Everything but the weight image starts over.
  std::memset(static_cast<void*>(st), 0, offsetof(RnnNsState, raw_weights));
  st->core_rate = kRnnNsRate;
  st->frame_ms = kRnnNsFrameMs;
  ConvertWeights(st);
  FillLayers(st);
  return check_init(st) == 1 ? 0 : -1;
}

// Descriptors, weights and tables all lie inside the one block, so a single free is enough; the
// spectrum set by RnnNsSetSigSpec is not released.
void RnnNsDestroy(RnnNsState* st) { rnnoise_free(st); }

float RnnNsProcessFrame(RnnNsState* st, int16_t* out, const int16_t* in, float* gains, int synth) {
  float x[kRnnNsFrame];
  // High-pass: y = x + m0, m0 <- m1 - 2x + 1.99599 y, m1 <- x - 0.996 y.
  for (int i = 0; i < kRnnNsFrame; ++i) {
    const float xi = in[i];
    const float yi = xi + st->mem_hp_x[0];
    // m0 needs the old m1, so it is updated first. A constant input of 1000 gives 1000, then
    // 995.99, and keeps decaying towards 0.
    st->mem_hp_x[0] = static_cast<float>(st->mem_hp_x[1] + (-2.0 * xi + 1.99599 * yi));
    st->mem_hp_x[1] = static_cast<float>(1.0 * xi - 0.996 * yi);
    x[i] = yi;
  }
  rnn_fft_cpx X[kRnnNsBins];
  rnn_fft_cpx P[kRnnNsBins];
  float Ex[kRnnNsBands], Ep[kRnnNsBands], Exp[kRnnNsBands];
  float features[kRnnNsFeatures];
  float vad = 0.0f;
  const bool silence = FrameFeatures(st, X, P, Ex, Ep, Exp, features, x);
  // The network does not run on a silent frame: the GRU states stay as they were and vad remains
  // 0. The small gain is only reported; X itself is not scaled.
  if (silence) {
    if (gains) {
      for (int k = 0; k < kRnnNsBins; ++k) gains[k] = kSilentGain;
    }
  } else {
    float g[kRnnNsBands];
    compute_rnn(st, g, &vad, features);
    if (synth >= 1) pitch_filter(X, P, Ex, Ep, Exp, g);
    for (int i = 0; i < kRnnNsBands; ++i) g[i] = std::min(g[i], 1.0f);
    float gf[kRnnNsBins];
    interp_band_gain(gf, g);
    if (synth >= 1) {
      for (int k = 0; k < kRnnNsBins; ++k) {
        gf[k] = std::min(gf[k], 1.0f);
        X[k].r *= gf[k];
        X[k].i *= gf[k];
      }
    }
    if (gains) std::memcpy(gains, gf, sizeof gf);
  }
  // Runs for silent frames too, so the tail of the frame before is still played out.
  if (synth >= 1) FrameSynthesis(st, out, X);
  return vad;
}

int RnnNsGetSize() { return static_cast<int>(sizeof(RnnNsState)); }
// The argument is not read, so null is accepted here and in RnnNsGetDataLenInMs.
int RnnNsGetCoreFs(const RnnNsState*) { return kRnnNsRate; }
int RnnNsGetDataLenInMs(const RnnNsState*) { return kRnnNsFrameMs; }
int RnnNsGetCoreMethod() { return kRnnNsCoreMethod; }
int RnnNsGetHalfFFTLen() { return kRnnNsBins; }

// Keeps the pointer, not the data; RnnNsInit resets it to null.
int RnnNsSetSigSpec(RnnNsState* st, const float* spectrum) {
  st->sig_spec = spectrum;
  return 0;
}

// The block comes zeroed and must go back through rnnoise_free; a size of 0 or less gives null.
void* rnnoise_alloc(int size) { return size > 0 ? std::calloc(1, static_cast<size_t>(size)) : nullptr; }
void rnnoise_free(void* block) { std::free(block); }
float fast_sqrt(float x) { return std::sqrt(x); }

}  // extern "C"
