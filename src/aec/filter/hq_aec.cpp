/*
 * Removes the echo of the far signal from the near signal, block by block. PYXO_Aec_ProcessBlock
 * shifts the far spectra, measures the error of the current filter, lets Adapt change the filter
 * and runs it again; the second error is the output. That error also becomes errorSpectrum, from
 * which UpdateSteps derives the step sizes mu, and Adapt consumes both in the next block.
 * PYXO_Aec_Init has to succeed before blocks are processed.
 */
#include "aec/filter/hq_aec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "aec/filter/aec_rdft.h"
#include "dsp/sample_convert.h"

namespace {

constexpr float kPreemph = 0.9f;
constexpr float kPreemph32k = 0.5f;
constexpr float kStartWeight = 0.9f;
constexpr float kStartOverdrive = 1.2f;
constexpr float kOverdrive = 1.5f;
constexpr float kSmallLeak = 1e-5f;
constexpr float kWeightShare = 0.99f;
constexpr float kWeightFloorShare = 0.1f;
constexpr float kTiny = 1e-10f;
constexpr float kDivergeLimit = 1e9f;
constexpr int kBadBlockPenalty = 50;
constexpr int kDivergeBlocks = 50;
constexpr int16_t kRouteChangeBlocks = 100;
constexpr float kMaxStepRatio = 0.3f;

bool IsNan(float v) { return v != v; }

// Transforms matching the 128-point path: the forward one scaled by 1/2N, the pair an identity.
void Forward(PYXO_AecInst* f, const float* time, float* spectrum) {
  if (f->N2 == kAecRdftLength) {
    aec_fft(time, spectrum, kAecRdftLength);
    return;
  }
  KYZ_PYXO_RealFFT_Run(&f->fft256, time, spectrum, f->N2);
  for (int i = 0; i < f->N2; ++i) spectrum[i] *= f->invN2;
}

void Inverse(PYXO_AecInst* f, const float* spectrum, float* time) {
  if (f->N2 == kAecRdftLength) {
    aec_ifft(spectrum, time, kAecRdftLength);
    return;
  }
  const float scale = static_cast<float>(f->N2);
  for (int i = 0; i < f->N2; ++i) time[i] = spectrum[i] * scale;
  KYZ_PYXO_InverseRealFFT_Run2(&f->fft256, time, f->N2);
}

// acc += a * b over the packed bins (bin 0 and bin N are real).
void MultiplyAdd(float* acc, const float* a, const float* b, int N) {
  acc[0] += a[0] * b[0];
  acc[1] += a[1] * b[1];
  for (int k = 1; k < N; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    acc[2 * k] += ar * br - ai * bi;
    acc[2 * k + 1] += ar * bi + ai * br;
  }
}

// Filter output of the far spectra through the partitions, in the time domain.
void FilterOutput(PYXO_AecInst* f, float* y) {
  // The products are circular convolutions, so just the second half of y, samples N to 2N - 1, is
  // valid filter output; callers read y[N + i]. X[0] must already hold the current block.
  float Y[kAecMaxFft] = {};
  for (int k = 0; k < f->M; ++k) MultiplyAdd(Y, f->X[k], f->W[k], f->N);
  Inverse(f, Y, y);
}

void Power(const float* spectrum, float* p, int N) {
  p[0] = spectrum[0] * spectrum[0];
  p[N] = spectrum[1] * spectrum[1];
  for (int k = 1; k < N; ++k)
    p[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
}

void Defaults(PYXO_AecInst* f) {
  std::fill(f->mu, f->mu + kAecMaxBins, 1.0f);
  std::fill(f->g, f->g + kAecMaxPartitions, kStartWeight);
  f->R1 = f->R2 = 1.0f;
}

// Cuts partition p back to N taps by zeroing the second half of its impulse response. The
// frequency-domain update puts energy there, which would wrap round into the half of y that is
// kept.
void Constrain(PYXO_AecInst* f, int p) {
  float t[kAecMaxFft];
  Inverse(f, f->W[p], t);
  std::fill(t + f->N, t + f->N2, 0.0f);
  Forward(f, t, f->W[p]);
}

// Steps 5 and 6: proportionate weights from the filter, then the late update with the previous
// block's error spectrum and far spectra.
void Adapt(PYXO_AecInst* f) {
  const int N = f->N, N2 = f->N2, M = f->M;
  float norms[kAecMaxPartitions];
  float largest = 0.0f;
  for (int k = 0; k < M; ++k) {
    float s = 0.0f;
    for (int i = 0; i < N2; ++i) s += f->W[k][i] * f->W[k][i];
    norms[k] = std::sqrt(s + kTiny);
    largest = std::max(largest, norms[k]);
  }
  // Each partition counts with its norm plus a tenth of the largest, so weak ones keep adapting.
  // Norms of 3 and 1 give terms of 3.3 and 1.3 and weights of about 0.71 and 0.28. The weights add
  // up to about 0.99, and an empty filter gets equal ones.
  float total = kTiny;
  for (int k = 0; k < M; ++k) total += norms[k] + kWeightFloorShare * largest;
  for (int k = 0; k < M; ++k) f->g[k] = kWeightShare * (norms[k] + kWeightFloorShare * largest) / total;

  const float* E = f->errorSpectrum;
  for (int k = M - 1; k >= 0; --k) {
    // errorSpectrum dates from the previous block and the far spectra have moved up one slot
    // since, so X[k + 1] is what partition k saw when that error arose. The update below is
    // conj(X) * E.
    const float* x = f->X[k + 1];
    float* w = f->W[k];
    const float g = f->g[k];
    w[0] += g * f->mu[0] * x[0] * E[0];
    w[1] += g * f->mu[N] * x[1] * E[1];
    for (int b = 1; b < N; ++b) {
      const float xr = x[2 * b], xi = x[2 * b + 1], er = E[2 * b], ei = E[2 * b + 1];
      const float step = g * f->mu[b];
      w[2 * b] += step * (xr * er + xi * ei);
      w[2 * b + 1] += step * (xr * ei - xi * er);
    }
  }
  // Partition 0 is constrained in each block and the others take turns: with M = 4 and blockCount
  // 5, p = 5 % 3 + 1 = 3. The M > 1 test also keeps the modulus from being zero.
  Constrain(f, 0);
  if (M > 1) {
    const int p = f->blockCount % (M - 1) + 1;
    Constrain(f, p);
  }
}

// Steps 13 to 19: the statistics that set the next block's step sizes.
void UpdateSteps(PYXO_AecInst* f, const float* echoSpectrum, float P2, float PY, float PF, float C) {
  const int N = f->N, M = f->M;
  const float rate = static_cast<float>(f->sampleRate);
  float pE[kAecMaxBins], pY[kAecMaxBins], pX[kAecMaxBins];
  Power(f->errorSpectrum, pE, N);
  Power(echoSpectrum, pY, N);
  Power(f->X[0], pX, N);

  const float alpha = 0.35f / static_cast<float>(M);
  float totalX = 0.0f, totalY = 0.0f;
  for (int i = 0; i <= N; ++i) {
    f->Sx[i] = (1.0f - alpha) * f->Sx[i] + alpha * pX[i] + 1.0f;
    f->Se[i] = (1.0f - alpha) * f->Se[i] + alpha * pE[i] + 1.0f;
    totalX += pX[i];
    totalY += pY[i];
  }
  f->sumX = (1.0f - alpha) * f->sumX + alpha * totalX + 1.0f;
  f->sumY = (1.0f - alpha) * f->sumY + alpha * totalY + 1.0f;

  float overdrive = kOverdrive, leak = kSmallLeak;
  if (f->echo.converging == 0 && f->echo.hangover <= 9) {
    leak = std::clamp(f->sumX / f->sumY * 0.05f, 0.001f, 0.1f);
    overdrive = kStartOverdrive;
  }
  f->overdrive = overdrive;

  const float beta = static_cast<float>(N) / rate;
  float cov = 1.0f, var = 1.0f;
  for (int i = N; i >= 0; --i) {
    // The deviations use the averages from before this block; updating Te and Ty first would
    // shrink them.
    const float de = pE[i] - f->Te[i];
    const float dy = pY[i] - f->Ty[i];
    cov += de * dy;
    var += dy * dy;
    f->Te[i] = beta * pE[i] + (1.0f - beta) * f->Te[i];
    f->Ty[i] = beta * pY[i] + (1.0f - beta) * f->Ty[i];
  }
  const float spread = std::sqrt(var);
  const float rho = cov / spread;

  const float N2 = static_cast<float>(f->N2);
  const float D = std::max(P2, 100.0f * N2);
  // lambda grows with the echo power relative to D and is capped at N / (2 rate). With N = 64 at
  // 16 kHz, PY / D = 0.1 gives 0.0008, and PY / D = 1 is cut from 0.008 to 0.002. Without echo it
  // is 0 and R1 and R2 stand still.
  const float lambda = std::min(PY * N2 / rate, D * static_cast<float>(N) / (2.0f * rate)) / D;
  f->R1 = lambda * rho + (1.0f - lambda) * f->R1;
  f->R2 = std::max(lambda * spread + (1.0f - lambda) * f->R2, 1.0f);
  // R1 smooths cov / sqrt(var) and R2 smooths sqrt(var), so their ratio estimates the slope of
  // error power against echo power. A negative covariance could push R1 below zero; the clamp
  // keeps r between 0.005 and 1.
  f->R1 = std::clamp(f->R1, 0.005f * f->R2, f->R2);
  const float r = f->R1 / f->R2;
  f->leakRatio = r;

  const float c =
      std::min(std::max((2.0f * 0.0001f * PF + 3.0f * r * PY) / D, C * C / (D * PY + 1.0f)), kMaxStepRatio);

  if (f->routeChangeCount > 0) {
    --f->routeChangeCount;
    f->echo.farTalk = 0;
    f->echo.converging = 1;
    f->echo.farTalkCount = 0;
    f->echo.convergenceMute = 1;
  }

  for (int i = 0; i <= N; ++i) {
    const float q = pE[i] + 1.0f;
    // c and the per-bin ratio are both held to 0.3, so the bracket is at most (0.09 + 0.21) q.
    // That bounds mu by 0.3 * overdrive / Sx, or 0.45 / Sx at an overdrive of 1.5.
    f->mu[i] = overdrive * (0.3f * c * q + 0.7f * std::min(r * pY[i], kMaxStepRatio * q)) /
               (q * (f->Sx[i] + leak * f->Se[i]));
  }
}

}  // namespace

extern "C" {

int PYXO_Aec_Creat(PYXO_AecInst** filter) {
  if (!filter) return -1;
  *filter = static_cast<PYXO_AecInst*>(std::calloc(1, sizeof(PYXO_AecInst)));
  return *filter ? 0 : -1;
}

int PYXO_Aec_Free(PYXO_AecInst* filter) {
  if (!filter) return -1;
  std::free(filter);
  return 0;
}

int PYXO_Aec_Init(PYXO_AecInst* filter, int N, int M, int rate) {
  if (!filter) return -1;
  if (rate != 8000 && rate != 16000 && rate != 32000) return -1;
  const int maxN = rate == 32000 ? kAecMaxBlock : kAecMaxBlock / 2;
  if (N < 1 || N > maxN || M < 1 || M > kAecMaxPartitions) return -1;
  std::memset(static_cast<void*>(filter), 0, sizeof *filter);
  filter->N = N;
  filter->N2 = 2 * N;
  filter->M = M;
  filter->sampleRate = rate;
  const float fs = static_cast<float>(rate);
  filter->blockSeconds = static_cast<float>(N) / fs;
  filter->transformSeconds = static_cast<float>(2 * N) / fs;
  filter->halfBlockSeconds = static_cast<float>(N) / (2.0f * fs);
  filter->preemph = rate == 32000 ? kPreemph32k : kPreemph;
  filter->invN2 = 1.0f / static_cast<float>(2 * N);
  Defaults(filter);
  filter->echo.converging = 1;
  filter->echo.convergenceMute = 1;
  filter->overdrive = kStartOverdrive;
  if (rate == 32000) {
    if (KYZ_PYXO_RealFFT_Init(&filter->fft256, 2 * N) != 0) {
      // With N at 0, PYXO_Aec_ProcessBlock refuses this record.
      filter->N = 0;
      return -1;
    }
  } else {
    if (2 * N != kAecRdftLength) {
      filter->N = 0;
      return -1;
    }
    aec_fft_init(kAecRdftLength);
  }
  return 0;
}

// Leaves the configuration, blockCount, the averages Sx, Se, sumX and sumY and a pending route
// change count as they are.
void PYXO_aec_reset(PYXO_AecInst* filter) {
  if (!filter) return;
  filter->divergeCount = 0;
  std::memset(filter->W, 0, sizeof filter->W);
  std::memset(filter->X, 0, sizeof filter->X);
  std::fill(filter->Te, filter->Te + kAecMaxBins, 0.0f);
  std::fill(filter->Ty, filter->Ty + kAecMaxBins, 0.0f);
  std::memset(filter->errorSpectrum, 0, sizeof filter->errorSpectrum);
  std::memset(filter->farTime, 0, sizeof filter->farTime);
  filter->farMem = filter->nearMem = filter->deemphMem = 0.0f;
  Defaults(filter);
  filter->echo.farTalk = 0;
  filter->echo.converging = 0;
}

void PYXO_Aec_DelayChange(PYXO_AecInst*) {}

void Aec_Set_SpeekerSwitch(PYXO_AecInst* filter) {
  if (filter) filter->routeChangeCount = kRouteChangeBlocks;
}

int PYXO_Aec_ProcessBlock(PYXO_AecInst* f, const int16_t* near, const int16_t* far, int16_t* out) {
  if (!f || !near || !far || !out || f->N < 1) return -1;
  const int N = f->N, N2 = f->N2, M = f->M;
  const float a = f->preemph;
  ++f->blockCount;
  if (f->delayChanged) {
    PYXO_aec_reset(f);
    f->delayChanged = 0;
  }

  float PN = 1.0f, PF = 0.0f;
  for (int i = 0; i < N; ++i) {
    f->nearBlock[i] = near[i] - a * f->nearMem;
    f->nearMem = near[i];
    PN += f->nearBlock[i] * f->nearBlock[i];
  }
  std::memmove(f->farTime, f->farTime + N, sizeof(float) * N);
  for (int i = 0; i < N; ++i) {
    const float v = far[i] - a * f->farMem;
    f->farMem = far[i];
    f->farTime[N + i] = v;
    PF += v * v;
  }
  // Moves the M newest spectra up one slot, which frees X[0]. The extra slot X[M] keeps the oldest
  // one for the late update in Adapt.
  std::memmove(f->X[1], f->X[0], sizeof(f->X[0]) * M);
  Forward(f, f->farTime, f->X[0]);

  float y[kAecMaxFft];
  FilterOutput(f, y);
  // P1 is the error of the filter before this block's update and serves the divergence tests; the
  // output comes from the second pass.
  float P1 = 0.0f;
  for (int i = 0; i < N; ++i) {
    const float e1 = f->nearBlock[i] - y[N + i];
    P1 += e1 * e1;
  }

  Adapt(f);

  FilterOutput(f, y);
  float e2[kAecMaxBlock];
  float P2 = 0.0f, PY = 0.0f, C = 0.0f;
  for (int i = 0; i < N; ++i) {
    e2[i] = f->nearBlock[i] - y[N + i];
    P2 += e2[i] * e2[i];
    PY += y[N + i] * y[N + i];
    C += e2[i] * y[N + i];
  }
  // Reverses the pre-emphasis through the recursion in deemphMem. near and far have been read
  // completely by now, so out may be the same buffer as either.
  for (int i = 0; i < N; ++i) {
    f->deemphMem = e2[i] + a * f->deemphMem;
    out[i] = kyz_dsp::SatTrunc16(f->deemphMem);
  }

  float t[kAecMaxFft];
  std::fill(t, t + N, 0.0f);
  std::copy(e2, e2 + N, t + N);
  Forward(f, t, f->errorSpectrum);
  std::copy(y + N, y + N2, t + N);
  float echoSpectrum[kAecMaxFft];
  Forward(f, t, echoSpectrum);

  const float L = static_cast<float>(N2) * kDivergeLimit;
  // Comparisons with NaN are false, so the NaN tests have to be explicit. Returning before
  // UpdateSteps also keeps a NaN out of Sx and Se, which the reset does not clear.
  const bool bad = IsNan(P2) || IsNan(PY) || IsNan(PF) || (P1 > 6.0f * PN && (P1 >= L || PY >= L || PF >= L));
  if (bad) {
    std::fill(out, out + N, int16_t{0});
    f->divergeCount += kBadBlockPenalty;
    PYXO_aec_reset(f);
    return 0;
  }
  if (P1 > 100.0f * PN) {
    // It takes 50 blocks in a row, 0.2 s with N = 64 at 16 kHz; one block under the limit starts
    // the count again. The output already written stands.
    if (++f->divergeCount >= kDivergeBlocks) {
      PYXO_aec_reset(f);
      return 0;
    }
  } else {
    f->divergeCount = 0;
  }

  UpdateSteps(f, echoSpectrum, P2, PY, PF, C);
  return 0;
}

}  // extern "C"
