/*
 * Runs one frame through the suppressor: new samples join the tail of an analysis buffer, are
 * windowed and transformed, pass through the noise and echo estimators and the gain rule, and
 * return by overlap-add. An optional network stage works on the raw samples beside this path. The
 * 48 kHz entry collects arbitrary counts into whole frames and reads results back through a ring.
 * The windows must be built, and one selected in the instance, before the first frame. Buffers are
 * shifted only after use, so the order of steps within a frame matters.
 */
#include "aec/ns/ns_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "aec/ns/ns_estimators.h"
#include "aec/ns/ns_gain_rule.h"
#include "aec/rnn/rnn_ns.h"
#include "dsp/sample_convert.h"

namespace {

constexpr float kPiF = 3.14159265358979f;
constexpr float kTiny = 1e-10f;

int Round(float x) { return static_cast<int>(x + 0.5f); }

// Windowed copy of an analysis buffer, transformed, and its power spectrum. -1 when the transform
// refuses the length.
int Analyse(KYZ_PYXO_NsInst* inst, const float* buffer, float* spectrum, float* power) {
  // Callers pass an uninitialised stack array, so windowLen must cover all fftLen values that the
  // transform reads.
  const int W = inst->windowLen;
  for (int i = 0; i < W; ++i) spectrum[i] = buffer[i] * inst->window[i];
  if (KYZ_PYXO_RealFFT_Run2(&inst->fft, spectrum, inst->fftLen) != 0) return -1;
  KYZ_PYXO_FFTPowerSpectrum(spectrum, 0, power, inst->bins);
  return 0;
}

// Source and target can overlap, hence memmove. With W = 256 and F = 160 it keeps 96 samples; the
// last F places hold stale data until the caller overwrites or clears them.
void Advance(float* buffer, int W, int F) { std::memmove(buffer, buffer + F, sizeof(float) * (W - F)); }

void NetworkStage(KYZ_PYXO_NsInst* inst, const int16_t* near, int F) {
  if (!inst->rnn || inst->rnnMode < 1 || inst->sampleRate != kRnnNsRate) {
    // The mode is reset in the instance itself, so the network stays off until a setter turns it
    // on again.
    inst->rnnMode = 0;
    return;
  }
  // A little dither keeps the network out of its silence path on digital zeros.
  for (int i = 0; i < F; ++i) {
    inst->seed = (inst->seed * 69069u + 1u) & 0x7fffffffu;
    // The seed has 31 bits, so the shift leaves 0 to 63. The dither is never negative, and only
    // the upper limit needs a clamp.
    const int v = near[i] + static_cast<int>(inst->seed >> 25);
    inst->rnnBuf[i] = static_cast<int16_t>(std::min(v, 32767));
  }
  const int K = inst->frameMs / 10;
  std::fill(inst->rnnGainAcc, inst->rnnGainAcc + kNsRnnBins, 0.0f);
  for (int s = 0; s < K; ++s) {
    int16_t* sub = inst->rnnBuf + s * kNsRnnSubFrame;
    // The network writes its output over its input, so rnnBuf ends up holding the denoised frame
    // used by mode 10.
    RnnNsProcessFrame(inst->rnn, sub, sub, inst->rnnGains, inst->rnnMode == 10 ? 1 : 0);
    for (int k = 0; k < kNsRnnBins; ++k) inst->rnnGainAcc[k] += inst->rnnGains[k];
  }
  for (int k = 0; k < kNsRnnBins; ++k) inst->rnnGainAcc[k] /= static_cast<float>(K);
  // This points into the record itself, so a byte copy of the record would still refer to the
  // original's gains.
  inst->rnnAvgGains = inst->rnnGainAcc;
}

// Step 6: the echo estimate's spectra, the residual echo estimate and the comfort-noise level.
int EchoModels(KYZ_PYXO_NsInst* inst, const int16_t* x, const int16_t* e, float* Pe) {
  const int F = inst->frameLen, W = inst->windowLen, N = inst->fftLen, bins = inst->bins;
  const float rate = static_cast<float>(inst->sampleRate);

  double ex = kTiny, em = kTiny;
  for (int i = 0; i < F; ++i) {
    const double xi = x[i];
    // Adding the echo estimate back to the near signal approximates the microphone signal before
    // cancellation; the energy ratio is then the echo reduction in dB.
    const double mi = xi + e[i];
    ex += xi * xi;
    em += mi * mi;
  }
  inst->smoothNearEnergy = 0.3f * static_cast<float>(ex) + 0.7f * inst->smoothNearEnergy;
  inst->smoothMicEnergy = 0.3f * static_cast<float>(em) + 0.7f * inst->smoothMicEnergy;
  const float R =
      std::min(10.0f * std::log10(inst->smoothMicEnergy) - 10.0f * std::log10(inst->smoothNearEnergy), 30.0f);
  inst->echoReturnDb = R;
  // Rises are slow and falls to negative values immediate. A steady R of 20 from 0 gives 2, 3.8,
  // 5.4 and 6.9, so the activity flag is set on the fourth frame.
  inst->echoReturnSmoothDb = R >= 0.0f ? 0.1f * R + 0.9f * inst->echoReturnSmoothDb : 2.0f * R;
  if (inst->echoReturnSmoothDb > 6.0f) inst->echoActivity = 1;
  const float SR = inst->echoReturnSmoothDb;

  for (int i = 0; i < F; ++i) inst->echoBuf[W - F + i] = e[i];
  float work[kNsMaxFft];
  if (Analyse(inst, inst->echoBuf, work, Pe) != 0) return -1;

  if (inst->sampleRate > 16000) {
    const int k7 = Round(7000.0f * N / rate) + 1;
    const int k8 = Round(8000.0f * N / rate) + 1;
    const int k9 = std::min(Round(9000.0f * N / rate), bins - 1);
    // The boost must precede the mirroring, which copies boosted bins from below 8 kHz to above
    // it. At 32 kHz with N = 512, k8 is 129 and bin 144 takes at least the power of bin 114.
    for (int k = k7; k <= k8 && k < bins; ++k) Pe[k] *= 10.0f;
    for (int k = k8 + 1; k <= k9; ++k) Pe[k] = std::max(Pe[k], Pe[2 * k8 - k]);
  }
  const float f0 = SR < 0.0f ? 2.0f : SR < 5.0f ? 0.6f : SR < 10.0f ? 0.4f : 0.2f;

  for (int i = 0; i < F; ++i) {
    const float c = e[i];
    // Soft clipping: small samples are roughly doubled (100 becomes 198), while full scale is held
    // to about 18,724. Like the magnitude below, it adds harmonics that the linear estimate lacks.
    inst->softClipHist[W - F + i] = 2.0f * std::trunc(32767.0f * c / (2.5f * std::fabs(c) + 32767.0f));
    inst->magHist[W - F + i] = std::fabs(c);
  }
  float Pnl[kNsMaxBins], Pa[kNsMaxBins];
  if (Analyse(inst, inst->softClipHist, work, Pnl) != 0 || Analyse(inst, inst->magHist, work, Pa) != 0)
    return -1;
  Advance(inst->softClipHist, W, F);
  Advance(inst->magHist, W, F);

  const int flag2 = inst->echoFlag[1];
  float m;
  switch (inst->echoMode) {
    case 0:
      m = flag2 > 10 ? 4.0f * f0 : 2.0f * f0;
      break;
    case 1:
      m = f0;
      break;
    case 2:
      m = flag2 ? 0.9f * f0 : 0.5f * f0;
      break;
    case 3:
      m = flag2 ? 0.2f * f0 : 0.04f * f0;
      break;
    default:
      m = 0.0f;
      break;
  }
  const float fl = inst->nld ? m : 0.0f;
  // With nld at 0 both factors are 0 and Pe stays unchanged. In mode 1 with SR = 7, nld = 1 and
  // policy 0, fl is 0.4 and fh is 1.6.
  const float fh = inst->nld == 2 ? 2.0f * f0 : fl * (inst->policy ? 2.0f : 4.0f);
  const int k3 = std::max(Round(3000.0f * N / rate) + 1, 16);
  for (int k = 16; k < bins; ++k) {
    const float f = k < k3 ? fl : fh;
    Pe[k] = std::max(Pe[k], std::max(f * Pnl[k], f * Pa[k]));
  }
  // Pe must be final by now, because the distortion and mirrored power added above count as echo
  // in the residual estimate.
  KYZ_PYXO_ResidualEchoEst(inst->nearPow, Pe, bins, inst);
  KYZ_PYXO_CNG_NoiseEst(inst->Ps, inst->cngLevel, inst->cngMin, &inst->cngCounter, bins, inst);
  return 0;
}

}  // namespace

extern "C" {

int KYZ_PYXO_NS_Proc(KYZ_PYXO_NsInst* inst, const int16_t* near, const int16_t* echo, int16_t* out, int n) {
  // Exactly one frame: the network stage copies n samples into its two 160-sample sub-frames.
  if (!inst || !near || !out || n != inst->frameLen || n <= 0 || !inst->window) return -1;
  const int F = inst->frameLen, W = inst->windowLen, N = inst->fftLen, bins = inst->bins;
  // Counted before the estimators run, so they see the first frame as 1; stopping at INT_MAX
  // avoids overflow.
  if (inst->frameCounter < INT_MAX) ++inst->frameCounter;

  for (int i = 0; i < F; ++i) inst->nearBuf[W - F + i] = near[i];
  float S[kNsMaxFft];
  if (Analyse(inst, inst->nearBuf, S, inst->nearPow) != 0) return -1;

  NetworkStage(inst, near, F);

  // Howling mode only passes the power spectrum to the notch control. It skips noise estimation
  // and synthesis, and out is not written.
  if (inst->howlingMode) {
    KYZ_PYXO_NS_Afc_FrameProcess1(inst, inst->nearPow);
    return 0;
  }

  KYZ_PYXO_NoiseSpectrumVarEst(inst->nearPow, inst->Nn, bins, inst);
  inst->echoActivity = 0;
  if (!echo) {
    NoiseSuppress(inst->nearPow, inst->Nn, nullptr, inst->presence, inst, S, N);
  } else {
    float Pe[kNsMaxBins];
    if (EchoModels(inst, near, echo, Pe) != 0) return -1;
    NoiseSuppress(inst->nearPow, inst->Nn, inst->Er, inst->presence, inst, S, N);
  }

  if (KYZ_PYXO_InverseRealFFT_Run2(&inst->fft, S, N) != 0) return -1;
  // The window is applied a second time here; its squared slopes add up to 1 across overlapping
  // frames, so the overlap needs no further scaling.
  for (int i = 0; i < W; ++i) inst->olaBuf[i] += S[i] * inst->window[i];
  // No later frame adds to these first F samples, so they are complete. They trail the input by W
  // - F samples, 96 for W = 256 and F = 160.
  for (int i = 0; i < F; ++i) out[i] = kyz_dsp::SatTrunc16(inst->olaBuf[i]);

  Advance(inst->olaBuf, W, F);
  // The shift leaves old sums in the tail; without clearing, the next frame would be added on top
  // of them.
  std::fill(inst->olaBuf + W - F, inst->olaBuf + W, 0.0f);
  Advance(inst->nearBuf, W, F);
  if (echo) Advance(inst->echoBuf, W, F);

  // Mode 10 replaces the result only after all buffers have moved on, so the spectral path stays
  // current if the mode changes.
  if (inst->rnnMode == 10) std::memcpy(out, inst->rnnBuf, sizeof(int16_t) * F);
  return 0;
}

int KYZ_PYXO_NS_Proc48k(KYZ_PYXO_NsInst* inst, const int16_t* near, const int16_t* echo, int16_t* out,
                        int count) {
  if (!inst || count < 0 || (count > 0 && (!near || !out))) return -1;
  const int F = inst->frameLen;
  if (F <= 0 || F > kNsMaxFrame || inst->ringLen < 2 * F || inst->ringLen > 2 * kNsMaxFrame) return -1;
  int done = 0;
  // The first chunk completes a partly filled block. With F = 480, 300 samples waiting and 700
  // arriving, the chunks are 180, 480 and 40.
  int chunk = std::min(F - inst->fill48k, count);
  while (chunk > 0) {
    std::memcpy(inst->nearStore + inst->fill48k, near + done, sizeof(int16_t) * chunk);
    if (echo) {
      std::memcpy(inst->echoStore + inst->fill48k, echo + done, sizeof(int16_t) * chunk);
    } else {
      // Zeros keep echoStore aligned with nearStore when calls with and without an echo estimate
      // share a block; the call that completes the block decides whether the echo is used.
      std::fill(inst->echoStore + inst->fill48k, inst->echoStore + inst->fill48k + chunk, int16_t{0});
    }
    inst->fill48k += chunk;
    if (inst->fill48k == F) {
      const int r = KYZ_PYXO_NS_Proc(inst, inst->nearStore, echo ? inst->echoStore : nullptr,
                                     inst->outRing + inst->ringWrite, F);
      // Emptied before the result is checked, so a failed block is dropped and the next call
      // starts a new one.
      inst->fill48k = 0;
      if (r != 0) return r;
      inst->ringWrite += F;
      if (inst->ringWrite >= inst->ringLen) inst->ringWrite = 0;
    }
    // The reader runs one frame behind the writer, so every sample it reads has been written.
    for (int j = 0; j < chunk; ++j) {
      out[done + j] = inst->outRing[inst->ringRead];
      if (++inst->ringRead >= inst->ringLen) inst->ringRead = 0;
    }
    done += chunk;
    chunk = std::min(count - done, F);
  }
  inst->phase48k = static_cast<int32_t>((inst->phase48k + static_cast<int64_t>(count)) % F);
  return 0;
}

// Square-root Hann slopes of L samples around a flat middle. Rise and fall at the same offset have
// squares that sum to 1; for L = 96 both are 0.707 at offset 48. L = 0 gives all ones, and lengths
// that do not fit leave the window unwritten.
void KYZ_PYXO_GetOlaWin(float* window, int L, int N) {
  if (L < 0 || N < 2 * L) return;
  for (int i = 0; i < L; ++i) {
    const float angle = kPiF * static_cast<float>(i) / static_cast<float>(L);
    window[i] = static_cast<float>(std::sqrt((1.0 - std::cos(static_cast<double>(angle))) / 2.0));
  }
  for (int i = L; i < N - L; ++i) window[i] = 1.0f;
  for (int j = 0; j < L; ++j) {
    const float angle = kPiF * static_cast<float>(L - j) / static_cast<float>(L);
    window[N - L + j] = static_cast<float>(std::sqrt((1.0 - std::cos(static_cast<double>(angle))) / 2.0));
  }
}

// Each plain window's overlap is its length minus the frame: 512 - 71 = 441 samples, which is 10
// ms at 44.1 kHz.
void KYZ_PYXO_CreatWin(KYZ_PYXO_NsInst* inst) {
  KYZ_PYXO_GetOlaWin(inst->win128_48, 48, 128);
  KYZ_PYXO_GetOlaWin(inst->win256_96, 96, 256);
  KYZ_PYXO_GetOlaWin(inst->win512_192, 192, 512);
  KYZ_PYXO_GetOlaWin(inst->win1024_384, 384, 1024);
  for (int k = 0; k < kNsSineTable; ++k) {
    const float angle = 2.0f * static_cast<float>(k) * kPiF * (1.0f / 512.0f);
    inst->sinTable[k] = static_cast<float>(std::sin(static_cast<double>(angle)));
    inst->cosTable[k] = static_cast<float>(std::cos(static_cast<double>(angle)));
  }
  KYZ_PYXO_GetOlaWin(inst->win1024_142, 142, 1024);
  KYZ_PYXO_GetOlaWin(inst->win1024_64, 64, 1024);
  KYZ_PYXO_GetOlaWin(inst->win512_71, 71, 512);
  KYZ_PYXO_GetOlaWin(inst->win512_32, 32, 512);
  // A 480-sample window sits behind 32 zeros to fill the 512-point length, with slopes of 240 that
  // meet at its centre.
  std::fill(inst->win512_24k, inst->win512_24k + 32, 0.0f);
  KYZ_PYXO_GetOlaWin(inst->win512_24k + 32, 240, 480);
  std::fill(inst->win1024_24k, inst->win1024_24k + 64, 0.0f);
  KYZ_PYXO_GetOlaWin(inst->win1024_24k + 64, 480, 960);
}

// Changes the settings only; the current flag and its running count carry on.
void SmoothFlag_SetCoef(SmoothFlag* record, int offHold, int onHold, float threshold) {
  if (!record) return;
  record->offHold = offHold;
  record->onHold = onHold;
  record->threshold = threshold;
}

// Debounces a 0 or 1 input: the flag changes only after an unbroken run of differing values, and
// one agreeing value restarts the count. With onHold = 3 the fourth differing call switches it on.
void SmoothFlag_UpdateFlag(SmoothFlag* record, int v) {
  if (v == record->flag) {
    record->count = 0;
    return;
  }
  const int before = record->count++;
  if ((record->flag == 0 && before >= record->onHold) || (record->flag == 1 && before >= record->offHold)) {
    record->flag = v;
    record->count = 0;
  }
}

}  // extern "C"
