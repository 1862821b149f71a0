/*
 * Turns a frame's power, noise and echo estimates into spectral gains and applies them to the
 * packed spectrum. NoiseSuppress folds the powers into bands, estimates how likely speech is in
 * each, mixes a speech gain with a floor, and spreads the result back to bins. With an echo
 * estimate, EchoClamps then lowers or restores the bin gains and leaves qLast and echoMode for the
 * following frame, and ComfortNoise fills in last. Smoothed SNR, speech absence, clean power and
 * the echo counters live in the instance, so the frames of a channel must arrive in order.
 */
#include "aec/ns/ns_gain_rule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aec/ns/ns_band_tables.h"
#include "dsp/sample_convert.h"

namespace {

constexpr float kEchoFloorLin = 0.000316228f;  // -70 dB
constexpr float kTiny = 1e-10f;
constexpr int kEchoStartFrames = 500;   // frames with a -50 dB floor when an echo estimate is given
constexpr float kClampGain = 0.01778f;  // -35 dB
constexpr float kOpenGain = 0.1f;

// Rounds to nearest for values of zero or more, since the cast truncates toward zero.
int Round(float x) { return static_cast<int>(x + 0.5f); }

// In per-bin mode a band is a bin, so a plain copy keeps the later steps identical for both
// layouts.
void ToBands(const KYZ_PYXO_NsInst* inst, const float* in, float* out) {
  if (inst->useFFT) {
    std::memcpy(out, in, sizeof(float) * inst->numBands);
  } else {
    inst->bin2bark(in, out, inst->bins, inst->bandLower, inst->bandUpper, inst->bandLowerWeight,
                   inst->bandUpperWeight);
  }
}

void ToBins(const KYZ_PYXO_NsInst* inst, const float* in, float* out) {
  if (inst->useFFT) {
    std::memcpy(out, in, sizeof(float) * inst->numBands);
  } else {
    inst->bark2bin(out, in, inst->bins, inst->bandLower, inst->bandUpper, inst->bandLowerWeight,
                   inst->bandUpperWeight);
  }
}

// The network gain of bin k of an N-point transform (the network's bins are 50 Hz wide).
float NetworkGain(const float* g, int k, float binHz) {
  // The 0.495 sends an exact half down: with 62.5 Hz bins, k = 2 gives 2.5 + 0.495 = 2.995 and
  // picks entry 2. Bins above 8 kHz share the last entry.
  int i = static_cast<int>(binHz / 50.0f * k + 0.495f);
  if (i > kNsRnnBins - 1) i = kNsRnnBins - 1;
  return g[i];
}

int CountOpen(const float* G, int nb) {
  int open = 0;
  for (int k = 0; k < nb; ++k) open += G[k] >= kOpenGain;
  return open;
}

float MeanOf(const float* v, int from, int to) {
  return to > from ? KYZ_PYXO_ns_mean(v + from, to - from) : 0.0f;
}

// Follows a rising value at once and a falling one slowly (faster while it is small).
void FollowEnergy(float& mem, float v, float absFloor) {
  // With v at 0 and mem at 1000, one step gives 800, because a small v takes the 0.2 weight. A v
  // above 100 times absFloor decays with 0.02 instead.
  if (v <= mem) {
    mem = v <= 100.0f * absFloor ? 0.2f * v + 0.8f * mem : 0.02f * v + 0.98f * mem;
  } else {
    mem = v;
  }
}

void SortAscending(float* v, int n) { std::sort(v, v + n); }

// Step 14: clamps of echo-dominated bins and the echo decision for the next frame.
void EchoClamps(KYZ_PYXO_NsInst* inst, const float* P, float* Gb, const float* Gs, int N) {
  const int bins = N / 2 + 1;
  const float rate = static_cast<float>(inst->sampleRate);
  const int b150 = inst->bin150, b500 = inst->bin500, b4000 = inst->bin4000;

  int low = 0;
  // bin500 holds one more than the bin of 500 Hz, so this half-open range includes that bin. The
  // test below tolerates two bins at or above 0.31.
  for (int k = b150; k < b500; ++k) low += Gb[k] < 0.31f;
  if (low >= (b500 - b150) - 2) {
    const int k1400 = Round(1400.0f * N / rate);
    const int k3000 = Round(3000.0f * N / rate) + 1;
    const float m1 = KYZ_PYXO_GetMedian(Gb + b150, k1400 - b150 + 1);
    const float m2 = KYZ_PYXO_GetMedian(Gb + k3000, b4000 - k3000);
    // Suppression in the low bins together with a median gain under 0.1 between about 3 and 4 kHz
    // leads to a common cap below 4 kHz, at the median of the 150 to 1400 Hz gains.
    if (m2 < 0.1f) {
      for (int k = 0; k < b4000; ++k) Gb[k] = std::min(Gb[k], m1);
    }
  }
  if (inst->echoFlag[2] > 0) {
    for (int k = b500; k < bins; ++k) {
      if (Gb[k] < 0.1778f) Gb[k] = std::min(Gb[k], inst->binFloor[k]);
    }
  }
  // Mean output power of the two ranges, measured after the clamps above. The low one jumps up
  // with a rise, while the high one is smoothed in both directions, so a single loud high frame
  // rarely passes the comparison below.
  float lowE = 0.0f, highE = 0.0f;
  for (int k = b150; k < b500; ++k) lowE += Gb[k] * Gb[k] * P[k];
  for (int k = b500; k < b4000; ++k) highE += Gb[k] * Gb[k] * P[k];
  lowE = b500 > b150 ? lowE / (b500 - b150) : 0.0f;
  highE = b4000 > b500 ? highE / (b4000 - b500) : 0.0f;
  FollowEnergy(inst->lowEnergyMem, lowE, inst->absFloor);
  inst->highEnergyMem = 0.2f * highE + 0.8f * inst->highEnergyMem;
  // Acts when the high range carries at least four times (6 dB) the power of the low one. Bins
  // from 500 Hz up drop to the smallest gain found there, at most 0.1, and the lower bins to their
  // median.
  if (inst->echoFlag[0] > 0 && 4.0f * inst->lowEnergyMem <= inst->highEnergyMem) {
    float v = b4000 > b500 ? KYZ_PYXO_GetMin(Gb + b500, b4000 - b500) : 1.0f;
    v = std::min(v, 0.1f);
    for (int k = b500; k < bins; ++k) Gb[k] = std::min(Gb[k], v);
    const float m = KYZ_PYXO_GetMedian(Gb + b150, b500 - b150);
    for (int k = 0; k < b500; ++k) Gb[k] = std::min(Gb[k], m);
  }
  float sP = 0.0f, sY = 0.0f;
  for (int k = b150; k < b4000; ++k) {
    sP += P[k];
    sY += Gb[k] * Gb[k] * P[k];
  }
  // Input power is tracked with a fast rise and output power with plain smoothing. The gains used
  // here already contain this frame's clamps, so the decision judges the clamped result even if
  // those clamps are undone further down.
  FollowEnergy(inst->inEnergyMem, sP, inst->absFloor);
  inst->outEnergyMem = 0.2f * sY + 0.8f * inst->outEnergyMem;
  const int now = inst->inEnergyMem <= 100.0f * inst->outEnergyMem ? 1 : 0;  // less than 20 dB removed

  // Hysteresis: a frame that agrees with the decision resets the count. Going from 0 to 1 takes
  // two disagreeing frames in a row; going back takes 11, or 21 while echoFlag[4] was set within
  // the last few frames.
  if (now == inst->echoDecision) {
    inst->echoDecisionCount = 0;
  } else {
    const int before = inst->echoDecisionCount++;
    const int limit = inst->framesSinceFlag5 < 6 ? 20 : 10;
    if ((inst->echoDecision == 0 && before > 0) || (inst->echoDecision == 1 && before >= limit)) {
      inst->echoDecision = now;
      inst->echoDecisionCount = 0;
    }
  }
  if (inst->echoFlag[4]) {
    inst->framesSinceFlag5 = 0;
  } else if (inst->framesSinceFlag5 < 1000000) {
    // The cap keeps the counter from overflowing in a long session; values from 6 up all act
    // alike.
    ++inst->framesSinceFlag5;
  }

  // Read with the echoMode of the previous frame, as the new one is stored at the end. The result
  // is 0 in mode 4, otherwise 1.0 for decision 0 and 0.8 for decision 1.
  inst->qLast = inst->echoMode == 4 ? 0.0f : std::max(1.0f - inst->echoDecision, 0.8f);
  int mode = inst->echoMode;
  if (inst->echoDecision == 0) {
    mode = 0;
  } else {
    // Decision 1 takes this frame's clamps back by restoring the gains saved before them: below 4
    // kHz for policies under 1, over the whole spectrum otherwise.
    const int restoreTo = inst->policy < 1 ? b4000 : bins;
    std::memcpy(Gb, Gs, sizeof(float) * restoreTo);
    const int flag2Low = inst->echoFlag[1] < 1 ? 1 : 0;
    switch (inst->policy) {
      case 0:
        mode = 0;
        break;
      case 1:
        mode = flag2Low;
        break;
      case 2:
        // Gives 1 or 2 without the network or in mode 10, and 2 or 3 in other network modes; the
        // higher value applies while echoFlag[1] is below 1.
        mode = ((inst->rnnMode < 1 || inst->rnnMode == 10) ? 1 : 2) + flag2Low;
        break;
      default:
        break;
    }
  }
  // The order of these overrides matters: a zero nld replaces the mode chosen above, and policies
  // 3 and 4 replace even that.
  if (inst->nld == 0) mode = 2;
  if (inst->policy == 3 || inst->policy == 4) mode = inst->policy;
  inst->echoMode = mode;
}

// Adds noise of random phase at the tracked level to bins whose gain lies under the floor. Sample
// rates outside the switch get none, and DC and Nyquist stay untouched.
void ComfortNoise(KYZ_PYXO_NsInst* inst, const float* P, const float* Gb, float* S, int bins, float fd) {
  int step;
  switch (inst->sampleRate) {
    case 8000:
      step = 4;
      break;
    case 16000:
      step = 2;
      break;
    case 32000:
    case 48000:
      step = 1;
      break;
    default:
      return;
  }
  const float cn = std::pow(10.0f, fd / 20.0f);
  float zr[kNsMaxBins], zi[kNsMaxBins];
  for (int k = 1; k <= bins - 2; ++k) {
    const uint32_t r = inst->seed * 69069u + 1u;
    // Seven random bits choose one of 128 phases. The largest index is 127 * 4 = 508, inside the
    // 512-entry tables.
    const int i = static_cast<int>((r >> 24) & 127u) * step;
    // Dropping the top bit does not alter the sequence of indices, since the low 31 bits of the
    // next product depend on the low 31 bits of the seed alone.
    inst->seed = r & 0x7fffffffu;
    const float a = std::sqrt(inst->cngLevel[k]);
    zr[k] = a * inst->cosTable[i];
    zi[k] = -a * inst->sinTable[i];
  }
  for (int k = 1; k <= bins - 2; ++k) {
    // Noise stronger than the input bin is left out. The weight grows with the gap below the
    // floor: for fd = -20, cn is 0.1, and a gain of 0.04 gives w = 0.0006.
    if (inst->cngLevel[k] <= P[k]) {
      const float w = 0.01f * std::max(cn - Gb[k], 0.0f);
      S[2 * k] += w * zr[k];
      S[2 * k + 1] += w * zi[k];
    }
  }
}

}  // namespace

extern "C" {

void NoiseSuppress(const float* P, float* Nn, const float* Er, float* presence, KYZ_PYXO_NsInst* inst,
                   float* S, int N) {
  const int bins = N / 2 + 1;
  const float rate = static_cast<float>(inst->sampleRate);
  const float binHz = rate / N;
  const bool echo = Er != nullptr;
  const int nb = inst->numBands;
  const float q = echo ? inst->qLast : 0.0f;
  const float* netGains = inst->rnnAvgGains;

  // 1. The network raises the noise estimate where it hears no speech.
  if ((inst->rnnMode == 3 || inst->rnnMode == 4) && netGains) {
    // Nn is raised in place, so the caller sees the change. Below 500 Hz a gain of 0.2 lifts it to
    // at least 0.81 * P; above, 0.2 is squared to 0.04 first and gives about 0.92 * P. With echo,
    // the low bins take part only if q is at least 0.85.
    const int k500 = static_cast<int>(500.0f * N / rate);
    for (int k = 0; k < bins; ++k) {
      const float gain = NetworkGain(netGains, k, binHz);
      if (k < k500) {
        if (!echo || q >= 0.85f) {
          const float f = gain < 0.3f ? 0.9f : 1.0f - gain;
          Nn[k] = std::max(Nn[k], f * f * P[k]);
        }
      } else {
        const float f = gain < 0.3f ? gain * gain : gain;
        Nn[k] = std::max(Nn[k], (1.0f - f) * (1.0f - f) * P[k]);
      }
    }
  }

  // 2.-3. Bands.
  float Pb[kNsMaxBins], Nb[kNsMaxBins], Cb[kNsMaxBins], Eb[kNsMaxBins], Db[kNsMaxBins];
  ToBands(inst, P, Pb);
  ToBands(inst, Nn, Nb);
  ToBands(inst, inst->cngLevel, Cb);
  // With the flag at zero, the noise share vanishes and the gain works against the echo estimate
  // alone.
  if (!inst->stationaryNoise) std::fill(Nb, Nb + nb, 0.0f);
  if (echo) {
    ToBands(inst, Er, Eb);
  } else {
    std::fill(Eb, Eb + nb, 0.0f);
  }
  // The disturbance is capped at the input power, so overestimates in Nb and Eb cannot exceed what
  // was measured.
  for (int k = 0; k < nb; ++k) Db[k] = std::min(Pb[k], Nb[k] + Eb[k]);

  // 4.-5. Floors.
  float fd = inst->maxSuppressDb;
  if (echo && inst->frameCounter <= kEchoStartFrames) fd = -50.0f;
  float Gmin[kNsMaxBins];
  float fe;
  if (!inst->lowNoiseNoEcho) {
    // Replaces the start-up floor chosen above, which therefore applies in the other branch alone.
    fd = inst->maxSuppressDb;
    if (echo) {
      std::fill(Gmin, Gmin + nb, kEchoFloorLin);
      fe = -70.0f;
    } else {
      std::fill(Gmin, Gmin + nb, inst->effFloor);
      fe = fd;
    }
  } else {
    const float a = std::pow(10.0f, std::trunc(fd) / 10.0f);
    const float b = 1e-7f;
    float sum = 0.0f;
    for (int k = 0; k < nb; ++k) {
      Cb[k] = std::max(Cb[k], 0.1f);
      // Blends two power floors by level: a for background noise and 1e-7 for echo. With fd = -20,
      // Cb = 100 and no echo, g2 is 0.01 and the floor 0.1; Eb = 50 halves g2 and lowers the floor
      // to about 0.07.
      const float g2 = (Cb[k] * a + 2.0f * b * Eb[k]) / (Cb[k] + kTiny + 2.0f * Eb[k]);
      Gmin[k] = std::sqrt(g2);
      sum += g2;
    }
    // The mean is taken before the cap at effFloor below, so fe describes the uncapped floors.
    fe = 10.0f * std::log10((sum + kTiny) / nb) + 1.0f;
    for (int k = 0; k < nb; ++k) Gmin[k] = std::min(Gmin[k], inst->effFloor);
  }
  inst->floorDb = fd;

  // 6. Presence thresholds.
  float lo = -20.0f, hi = -15.0f;
  if ((inst->echoFlag[1] != 0 || inst->echoActivity != 0) && inst->echoMode <= 1) {
    lo = -15.0f;
    hi = -10.0f;
  }

  // 7. Decision-directed a-priori SNR and local presence.
  float xi[kNsMaxBins], nu[kNsMaxBins], pl[kNsMaxBins];
  // Higher q smooths the SNR more: beta is 0.2 at q = 0 and 0.6 at q = 1.
  const float beta = 0.2f + 0.4f * q;
  float xiSum = 0.0f;
  for (int k = 0; k < nb; ++k) {
    const float D = Db[k] + kTiny;
    const float gamma = std::max(Pb[k] / D, 1.0f);
    const float A = inst->prevCleanPow[k];
    const float alpha = inst->alpha0 + 0.6f * A / (Db[k] + A + kTiny);
    // Mixes the SNR of this frame with that of the last cleaned frame. For alpha0 = 0.1 and Db = A
    // = 1, alpha is 0.4; with Pb = 3, gamma is 3 and x = 0.4 * 2 + 0.6 * 1 = 1.4.
    float x = alpha * (gamma - 1.0f) + (1.0f - alpha) * A / D;
    // The negated test also catches NaN, which a plain comparison with zero would let through into
    // the smoothed memory and the logarithm.
    if (!(x > 0.0f)) x = 1e-5f;
    xi[k] = x;
    nu[k] = gamma * x / (x + 1.0f);
    inst->xiSmooth[k] = beta * inst->xiSmooth[k] + (1.0f - beta) * x;
    xiSum += inst->xiSmooth[k];
    const float db = 10.0f * std::log10(inst->xiSmooth[k]);
    if (db <= lo) {
      pl[k] = 0.1f;
    } else if (db < hi) {
      // Linear in dB between the thresholds: with -20 and -15, a value of -17.5 dB gives 0.55.
      pl[k] = 0.1f + 0.9f * (db - lo) / (hi - lo);
    } else {
      pl[k] = 1.0f;
    }
  }

  // 8. Frame presence. The threshold memory can sit at or above -5 dB when the floors differ; the
  // ramp is then a step and its value is kept within 0.1 ... 1.
  const float frameXi = 10.0f * std::log10(xiSum / nb);
  // With equal floors fe and fd the memory settles at -10 dB.
  inst->frameThreshold = 0.5f * inst->frameThreshold + 0.5f * (fe - fd - 10.0f);
  const float T = inst->frameThreshold;
  float pf;
  if (frameXi <= -10.0f) {
    pf = 0.1f;
  } else if (frameXi <= -5.0f) {
    // For T = -10 and frameXi = -7.5 this gives 0.1 + 0.9 * 0.5 = 0.55. The test on T keeps the
    // divisor away from zero.
    pf = T < -5.0f - 1e-6f ? 0.1f + 0.9f * (frameXi - T) / (-5.0f - T) : 1.0f;
    pf = std::min(std::max(pf, 0.1f), 1.0f);
  } else {
    pf = 1.0f;
  }
  if (inst->rnnMode >= 1 && inst->onlyNs >= 1) pf = 1.0f;

  // 9. Presence probability and gain per band.
  float G[kNsMaxBins], ps[kNsMaxBins];
  const float c = 0.9f * q + 0.05f;
  for (int k = 0; k < nb; ++k) {
    // With the network on, the lowest bands ignore the frame-wide presence, so a quiet frame
    // cannot close them on its own.
    const float p = (inst->rnnMode >= 1 && k <= inst->lowBandsExempt) ? pl[k] : pf * pl[k];
    const float qh = std::min(1.0f - p, 0.998f);
    inst->absenceSmooth[k] = c * inst->absenceSmooth[k] + (1.0f - c) * qh;
    // Taking the larger value lets absence rise at once, while its fall follows the smoothing
    // constant c, from 0.05 at q = 0 to 0.95 at q = 1.
    const float qk = std::max(inst->absenceSmooth[k], qh);
    float s;
    if (qk >= 0.9f) {
      s = 0.001f;
    } else {
      // Bayes' rule with qk as prior absence: qk = 0.5, xi = 1 and nu = 1 give 0.5 / (0.5 + 0.368)
      // = 0.58.
      s = (1.0f - qk) / ((1.0f - qk) + qk * (1.0f + xi[k]) * std::exp(-nu[k]));
    }
    ps[k] = s;
    presence[k] = s;
    // The speech gain counts by the presence probability and the floor by the rest, so an absent
    // band ends close to Gmin.
    float g = s * xi[k] / (1.0f + xi[k]) * KYZ_PYXO_exp_expint(nu[k]) + (1.0f - s) * Gmin[k];
    G[k] = std::min(std::max(g, Gmin[k]), 1.0f);
  }

  // 10. Per-bin floor.
  if (!inst->lowNoiseNoEcho) {
    std::fill(inst->binFloor, inst->binFloor + bins, kEchoFloorLin);
  } else {
    ToBins(inst, Gmin, inst->binFloor);
  }

  // 11. Clean power memory; echo clamps per band.
  for (int k = 0; k < nb; ++k) inst->prevCleanPow[k] = G[k] * G[k] * Pb[k];
  if (echo) {
    for (int k = inst->lowBandsExempt + 1; k < nb; ++k) {
      if (G[k] < kClampGain) G[k] = std::min(G[k], inst->lowNoiseNoEcho ? Gmin[k] : kEchoFloorLin);
    }
    // When too few bands reach a gain of 0.1, the frame is treated as having no speech and every
    // band goes to its floor.
    if (CountOpen(G, nb) < inst->minOpenBands) std::copy(Gmin, Gmin + nb, G);
  }

  // 12. High band above 16 kHz follows the bands below it.
  if (echo) {
    if (inst->sampleRate > 16000) {
      float sG = 0.0f, sp = 0.0f;
      for (int k = inst->highBandStart; k < inst->highBandLimit && k < nb; ++k) {
        sG += G[k];
        sp += ps[k];
      }
      const float e = std::min(std::pow(10.0f, -inst->echoReturnDb / 20.0f), 1.0f);
      // The sums over the reference bands are scaled by 3. For sp = 1.5, sG = 1.2 and an echo
      // return of 20 dB, e is 0.1 and the cap 0.5 * 0.4 + 0.5 * 0.4 * 0.1 = 0.22.
      const float cap = (sp / 3.0f) * (sG / 3.0f) + (1.0f - sp / 3.0f) * (sG / 3.0f) * e;
      for (int k = inst->highBandLimit; k < nb; ++k) G[k] = std::min(G[k], cap);
    }
    // Counted again because the cap may have closed more bands.
    if (CountOpen(G, nb) < inst->minOpenBands) std::copy(Gmin, Gmin + nb, G);
  }

  // 13. Per-bin gains.
  inst->meanEchoGain = MeanOf(G, 3, nb);
  float Gb[kNsMaxBins], Gs[kNsMaxBins];
  ToBins(inst, G, Gb);
  // EchoClamps needs these untouched gains to undo its clamps.
  std::memcpy(Gs, Gb, sizeof(float) * bins);

  // 14. Echo clamps per bin and the echo decision.
  if (echo) EchoClamps(inst, P, Gb, Gs, N);

  // 15. Network modes 1 and 2 cap the gain by the network's.
  if ((inst->rnnMode == 1 || inst->rnnMode == 2) && netGains) {
    const float floor2 = echo ? kEchoFloorLin : 0.01f;
    for (int k = 0; k < bins; ++k) {
      // A bin gain of 0.5 with a network gain of 0.2 becomes 0.2 (if effFloor is lower), and the
      // next line halves it to 0.1. Results stay at or above floor2.
      Gb[k] = std::min(Gb[k], std::max(inst->effFloor, NetworkGain(netGains, k, binHz)));
      if (Gb[k] < 0.3f) Gb[k] = std::max(0.5f * Gb[k], floor2);
    }
  }

  // 16.-17. Mean gain and the edges of the spectrum.
  inst->meanEchoGain = MeanOf(Gb, inst->bin500 + 3, bins);
  if (inst->frameMs == 20) {
    for (int k = 0; k < inst->bin100; ++k) Gb[k] = std::min(0.31f * Gb[k], 0.01f);
  } else {
    const int edge[4] = {0, 1, bins - 2, bins - 1};
    for (int k : edge) Gb[k] = std::min(0.5f * Gb[k], 0.17f);
  }

  // 18.-19.
  KYZ_PYXO_MultiByGain(S, Gb, 0, bins);
  // Must follow the multiplication, or the added noise would itself be attenuated.
  if (echo) ComfortNoise(inst, P, Gb, S, bins, fd);
}

void KYZ_PYXO_Bin2Bark(const float* v, float* bands, int count, const int16_t* lower, const int16_t* upper,
                       const float* lw, const float* uw) {
  std::fill(bands, bands + kNsBandCount, 0.0f);
  for (int k = 0; k < count; ++k) {
    bands[lower[k]] += v[k] * lw[k];
    bands[upper[k]] += v[k] * uw[k];
  }
}

void KYZ_PYXO_Bark2Bin(float* v, const float* bands, int count, const int16_t* lower, const int16_t* upper,
                       const float* lw, const float* uw) {
  for (int k = 0; k < count; ++k) v[k] = bands[lower[k]] * lw[k] + bands[upper[k]] * uw[k];
}

void KYZ_PYXO_Bin2Bark_Update(const float* v, float* bands, int count, const int16_t* lower,
                              const int16_t* upper, const float* lw, const float* uw) {
  std::fill(bands, bands + kNsBandCount, 0.0f);
  // For 513 bins h is 257: entries 0 to 255 take two bins each and entry 256 takes bin 512.
  const int h = (count - 1) / 2 + 1;
  for (int i = 0; i < h; ++i) {
    const float x = i < h - 1 ? v[2 * i] + v[2 * i + 1] : v[2 * i];
    bands[lower[i]] += x * lw[i];
    bands[upper[i]] += x * uw[i];
  }
}

void KYZ_PYXO_Bark2Bin_Update(float* v, const float* bands, int count, const int16_t* lower,
                              const int16_t* upper, const float* lw, const float* uw) {
  const int h = (count - 1) / 2 + 1;
  for (int i = 0; i < h; ++i) {
    const float x = bands[lower[i]] * lw[i] + bands[upper[i]] * uw[i];
    v[2 * i] = x;
    if (i < h - 1) v[2 * i + 1] = x;
  }
}

void KYZ_PYXO_MultiByGain(float* a, const float* g, int, int bins) {
  a[0] = 0.0f;
  a[1] *= g[bins - 1];
  for (int k = 1; k <= bins - 2; ++k) {
    a[2 * k] *= g[k];
    a[2 * k + 1] *= g[k];
  }
}

float KYZ_PYXO_exp_expint(float v) {
  // Written so that a NaN lands on the first entry instead of in an undefined conversion.
  const float x = v > 0.01f ? (v < 5.12f ? v : 5.12f) : 0.01f;
  // For v = 0.5 the sum is 50.5, so entry 50 is used, at index 49.
  const int entry = static_cast<int>(100.0f * x + 0.5f);
  return KYZ_PYXO_EXP_EXPINT_TABLE[std::min(std::max(entry, 1), kNsExpintTableSize) - 1];
}

float KYZ_PYXO_GetMedian(const float* values, int count) {
  // The upper limit protects the fixed stack copy. An even count takes the upper middle value,
  // such as the third of four.
  if (count < 1 || count > kNsMedianMax) return 0.0f;
  float copy[kNsMedianMax];
  std::memcpy(copy, values, sizeof(float) * count);
  SortAscending(copy, count);
  return copy[count / 2];
}

float KYZ_PYXO_GetMax(const float* values, int count) {
  // Reads the first value unconditionally, so at least one must exist.
  float m = values[0];
  for (int i = 1; i < count; ++i) m = std::max(m, values[i]);
  return m;
}

float KYZ_PYXO_GetMin(const float* values, int count) {
  float m = values[0];
  for (int i = 1; i < count; ++i) m = std::min(m, values[i]);
  return m;
}

float KYZ_PYXO_ns_mean(const float* values, int count) {
  if (count < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) sum += values[i];
  return sum / count;
}

void KYZ_PYXO_Float2Short(const float* in, int16_t* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = kyz_dsp::SatTrunc16(in[i]);
}

}  // extern "C"
