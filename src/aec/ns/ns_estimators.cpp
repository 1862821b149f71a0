/*
 * Keeps three running power spectra for one instance: background noise, the echo left in the near
 * signal, and the comfort-noise level. The noise estimate must run first in a frame, because the
 * residual echo step reads the instance's Nn and the comfort-noise step is fed the smoothed Ps
 * that it leaves behind. The estimates change gradually through state held in the instance, so
 * skipped or repeated frames alter later results. Sums, ratios and logarithms are floored so that
 * silent input gives finite values.
 */
#include "aec/ns/ns_estimators.h"

#include <algorithm>
#include <cmath>

extern "C" {
const float KYZ_PYXO_SMOOTH_WIN[3] = {0.25f, 0.5f, 0.25f};
}

namespace {

constexpr float kTiny = 1e-10f;
constexpr float kMinInit = 1e32f;
constexpr int kStartCounterCap = 1 << 20;  // the counter only needs to stay above 10

int Round(float x) { return static_cast<int>(x + 0.5f); }

// Start-up estimate: the noise is the highest power seen so far in each bin. Setting Rm to 1 gives
// the first full update its strongest smoothing.
void FastStart(const float* P, float* Nn, int bins, KYZ_PYXO_NsInst* inst) {
  for (int k = 0; k < bins; ++k) {
    inst->Rm[k] = 1.0f;
    inst->Ps[k] = std::max(inst->Ps[k], P[k]);
    inst->Pmin[k] = std::max(inst->Pmin[k], P[k]);
    Nn[k] = inst->Pmin[k];
  }
}

void FullUpdate(const float* P, float* Nn, int bins, KYZ_PYXO_NsInst* inst) {
  const float floor = inst->absFloor;
  float S[kNsMaxBins];
  KYZ_PYXO_smooth(P, S, KYZ_PYXO_SMOOTH_WIN + 1, bins);

  // Ps still holds the previous frame here, so r compares old smoothed power with new. For r = 2
  // the correction 0.5 is raised to 0.7, and alphaC moves 30% of the way towards it.
  float sumPs = 0.0f, sumS = 0.0f;
  for (int k = inst->bin100; k < bins; ++k) {
    sumPs += inst->Ps[k];
    sumS += S[k];
  }
  const float r = sumPs / std::max(sumS, floor);
  inst->alphaC = 0.7f * inst->alphaC + 0.3f * std::max(1.0f / ((r - 1.0f) * (r - 1.0f) + 1.0f), 0.7f);

  float* Mw = inst->Msub[inst->subWindowIndex];
  for (int k = 0; k < bins; ++k) {
    const float d = inst->Rm[k] - 1.0f;
    const float alpha = std::max(inst->alphaMax * inst->alphaC / (d * d + 1.0f), 0.3f);
    inst->Ps[k] = alpha * inst->Ps[k] + (1.0f - alpha) * S[k];
    // The minima are tracked on twice the smoothed power; the later clamp against Ps keeps Pmin
    // from exceeding the current level.
    const float t = 2.0f * inst->Ps[k];
    inst->F1[k] = t < Mw[k];
    if (inst->F1[k]) Mw[k] = t;
  }

  if (inst->frameInSubWindow >= inst->framesPerSubWindow) {
    // Sub-window complete.
    for (int k = 0; k < bins; ++k) {
      if (inst->F1[k]) inst->F2[k] = 0;
      float m = inst->Msub[0][k];
      for (int u = 1; u < inst->subWindows; ++u) m = std::min(m, inst->Msub[u][k]);
      inst->Pmin[k] = m;
      // Lets the estimate follow slowly rising noise: with m = 100 a sub-window minimum of 115
      // replaces it, but 125 does not. F2 survives only if the minimum was lowered after the first
      // frame and not on the last.
      if (inst->F2[k] && m < Mw[k] && Mw[k] < 1.2f * m) inst->Pmin[k] = Mw[k];
      inst->F2[k] = 0;
    }
    inst->subWindowIndex = (inst->subWindowIndex + 1) % inst->subWindows;
    inst->frameInSubWindow = 1;
    // The slot being entered holds the oldest minimum; refilling it drops that history, and any
    // real power then replaces the huge value.
    std::fill(inst->Msub[inst->subWindowIndex], inst->Msub[inst->subWindowIndex] + kNsMaxBins, kMinInit);
  } else {
    // The first frame of a sub-window beats the refill value automatically, so it must not count
    // as a genuine new minimum.
    if (inst->frameInSubWindow > 1) {
      for (int k = 0; k < bins; ++k) {
        if (inst->F1[k]) inst->F2[k] = 1;
        inst->Pmin[k] = std::min(inst->Pmin[k], Mw[k]);
      }
    }
    ++inst->frameInSubWindow;
  }

  const float B = inst->estSpeechThr;
  float sumNs = 0.0f;
  sumPs = 0.0f;
  for (int k = 0; k < bins; ++k) {
    inst->Pmin[k] = std::min(inst->Pmin[k], inst->Ps[k]);
    inst->Rm[k] = std::min(std::max(inst->Ps[k] / std::max(inst->Pmin[k], floor), 0.01f), 100.0f);
    float s;
    // Ratios above B count as speech: s = 0 gives beta = 1 and Ns freezes. Halfway between 0.8 and
    // B, s = 0.5 gives beta = 0.925.
    if (inst->Rm[k] > B) {
      s = 0.0f;
    } else if (inst->Rm[k] < 0.8f) {
      s = 1.0f;
    } else {
      s = (B - inst->Rm[k]) / (B - 0.8f);
    }
    s = std::min(s, 0.99f);
    const float beta = 0.85f + 0.15f * (1.0f - s);
    inst->Ns[k] = beta * inst->Ns[k] + (1.0f - beta) * inst->Ps[k];
    Nn[k] = inst->estOutMul * inst->Ns[k];
    sumPs += inst->Ps[k];
    sumNs += inst->Ns[k];
  }
  const float n = static_cast<float>(inst->fftLen);
  inst->frameSnrDb = 10.0f * std::log10(sumPs / std::max(sumNs, floor));
  // The inner floor of 1e-5 keeps the reported level at -50 dB or higher.
  inst->noiseLevelDb = 10.0f * std::log10(std::max(sumNs * 4.0f / (32768.0f * 32768.0f * n * n), 1e-5f));
}

}  // namespace

extern "C" {

// The end values have one neighbour and are not rescaled: with the 0.25, 0.5, 0.25 kernel a
// constant 1 gives 0.75 there. x and y must not overlap, since y[0] is written before x[0] is last
// read.
void KYZ_PYXO_smooth(const float* x, float* y, const float* k, int n) {
  if (n < 2) {
    if (n == 1) y[0] = k[0] * x[0];
    return;
  }
  y[0] = k[0] * x[0] + k[-1] * x[1];
  y[n - 1] = k[0] * x[n - 1] + k[1] * x[n - 2];
  for (int i = 1; i < n - 1; ++i) y[i] = k[-1] * x[i + 1] + k[0] * x[i] + k[1] * x[i - 1];
}

void KYZ_PYXO_NoiseSpectrumVarEst(const float* P, float* Nn, int bins, KYZ_PYXO_NsInst* inst) {
  float Ptot = 0.0f;
  for (int k = 5; k < bins; ++k) Ptot += P[k];
  const int f = inst->frameCounter;

  if (inst->startMode == 0) {
    const float n2 = inst->fftLen / 2.0f;
    inst->startThreshold = 268.4355f * n2 * n2;
    // In mode 0 nine counted frames still use the fast start and the tenth may run the full
    // update. Quiet frames begin to count at frame 50.
    if (f > 49 || inst->startCounter > 9 || Ptot > inst->startThreshold) {
      if (inst->startCounter < kStartCounterCap) ++inst->startCounter;
      if (inst->startCounter < 10) {
        FastStart(P, Nn, bins, inst);
      } else if (Ptot >= inst->startThreshold) {
        FullUpdate(P, Nn, bins, inst);
      }
      // Below the threshold once started: every estimate stays as it is.
    } else {
      FastStart(P, Nn, bins, inst);
    }
    return;
  }

  inst->startThreshold = 100.0f;
  const int limit = inst->startMode == 1 ? 1 : 5;
  if (f < limit + 5 && inst->startCounter < limit) {
    if (Ptot > inst->startThreshold) ++inst->startCounter;
    FastStart(P, Nn, bins, inst);
  } else {
    // Latches the end of start-up, so a later frame cannot return to the fast start.
    inst->startCounter = limit + 1;
    FullUpdate(P, Nn, bins, inst);
  }
}

void KYZ_PYXO_ResidualEchoEst(const float* P, const float* Pe, int bins, KYZ_PYXO_NsInst* inst) {
  const float N = static_cast<float>(inst->fftLen);
  const float rate = static_cast<float>(inst->sampleRate);
  const int kA = Round(1500.0f * N / rate) + 1;
  const int kB = Round(100.0f * N / rate) + 1;
  const int mode = inst->echoMode;
  const float rmax = mode == 4 ? 4.0f : mode == 3 ? 8.0f : 16.0f;
  const float q = inst->qLast;

  float Ee[kNsMaxBins];
  float sp = 0.0f, sw = 0.0f, sn = 0.0f;
  for (int k = 0; k < bins; ++k) {
    if (q <= 0.0f || k < inst->bin500) {
      inst->Em[k] = Pe[k];
    } else {
      // Em decays by 2% a frame when Pe drops to zero, so Ee keeps an echo tail; the next line
      // stops that tail exceeding the near power.
      inst->Em[k] = 0.98f * inst->Em[k] + 0.02f * Pe[k];
    }
    inst->Em[k] = std::min(inst->Em[k], P[k]);
    Ee[k] = std::max(Pe[k], inst->Em[k]);
    if (k >= kB && k < kA) {
      // Power the echo could explain at up to rmax times its estimate is removed. With rmax 16, Ee
      // = 10 and P = 400, 240 remains as near signal.
      const float Rk = std::min(P[k] / (Ee[k] + kTiny), rmax);
      inst->resX[k] = 0.85f * inst->resX[k] + 0.15f * (P[k] - Rk * Ee[k]);
      inst->resY[k] = 0.85f * inst->resY[k] + 0.15f * P[k];
      sp += P[k];
      sw += P[k] * inst->resX[k] / (inst->resY[k] + kTiny);
      sn += inst->Nn[k];
    }
  }
  inst->resSP = 0.1f * sp + 0.9f * inst->resSP;
  inst->resSW = 0.1f * sw + 0.9f * inst->resSW;
  const float rho = inst->resSW / (inst->resSP + kTiny);
  inst->resSN = std::max(0.1f * sn + 0.9f * inst->resSN, 1000.0f * (kA - kB));

  const float d = 10.0f * std::log10(std::max(rho, kTiny));
  // The less unexplained near signal, the larger the echo factors: rho = 0.1 gives f1 of about 4
  // and f2 of about 2, while rho = 1 gives the lower limits 2 and 1.
  float f1 = std::min(std::max(std::pow(10.0f, (-1.5f * d - 9.0f) / 10.0f), 2.0f), 64.0f);
  float f2 = std::min(std::max(std::pow(10.0f, (-0.75f * d - 4.5f) / 10.0f), 1.0f), 4.0f);
  if (rho > 0.1f && inst->resSW / inst->resSN > 43.0f) {  // double talk
    f1 = std::min(f1, 4.0f);
    f2 = std::min(f2, 2.0f);
  }
  float capLow = f2;
  float capHigh = (mode == 3 || mode == 4) ? f2 : f1;
  // While either count runs, the adaptive caps give way to fixed ones. Both counts fall together,
  // once per call.
  if (inst->driftCount > 0 || inst->speakerSwitchCount > 0) {
    capLow = capHigh = mode == 4 ? 4.0f : mode == 3 ? 8.0f : 64.0f;
    if (inst->driftCount > 0) --inst->driftCount;
    if (inst->speakerSwitchCount > 0) --inst->speakerSwitchCount;
  }
  for (int k = 0; k < bins; ++k) {
    const float cap = k < 16 ? capLow : capHigh;
    inst->Er[k] = std::min(P[k], cap * Ee[k]);
  }
}

void KYZ_PYXO_CNG_NoiseEst(const float* Ps, float* C, float* Mc, int32_t* counter, int bins,
                           const KYZ_PYXO_NsInst* inst) {
  const int f = inst->frameCounter;
  if (f < 11) {
    for (int k = 0; k < bins; ++k) {
      C[k] = 0.9f * C[k] + 0.1f * Ps[k];
      Mc[k] = 0.9f * Mc[k] + 0.1f * Ps[k];
    }
  }
  const int period = f < 10 ? 200 : f < 1000 ? 400 : 1000;
  const int before = (*counter)++;
  // After the first ten frames this is the only step that can raise C. Since the old count is
  // tested, a period of 400 fires on the 401st call.
  if (before >= period) {
    for (int k = 0; k < bins; ++k) {
      C[k] = 0.1f * Mc[k] + 0.9f * C[k];
      Mc[k] = Ps[k];
    }
    *counter = 0;
  }
  for (int k = 0; k < bins; ++k) {
    if (Ps[k] < C[k]) C[k] = 0.1f * Ps[k] + 0.9f * C[k];
    Mc[k] = std::min(Mc[k], Ps[k]);
  }
}

}  // extern "C"
