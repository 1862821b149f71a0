/*
 * Weighs a frame's level, noise and reference against thresholds shifted by the ES feedback, and
 * lets a step through only after enough waiting time has built up. AgcDecideStep settles the noise
 * input, puts the readings on one scale, drops quiet frames and sends the rest down a rising or a
 * falling path. Each path has its own counter in the record, and the falling path also drains the
 * rising one. UpStep and DownStep size the step by noise, speech level and microphone type, and
 * AgcDecision carries the readings on to the gain update.
 */
#include "dsp/agc/agc_decision.h"

#include <algorithm>
#include <cmath>

#include "dsp/agc/es_state.h"
#include "dsp/gain/level_tracker.h"

namespace {

constexpr int32_t kFrameMs = 20;
constexpr float kWarmupNoiseCapDb = -41.0f;  // the noise input stays at or below this while warming up
constexpr float kPreGainCompensationDb = 5.192746f;
constexpr float kQuietMarginDb = 9.8f;
constexpr int32_t kClockFastMs = 17000;    // the early, faster rules hold below this
constexpr int kFastUpSteps = 5;            // the first up steps use the larger factors
// At 8000 samples per second these lags correspond to about 222 Hz down to 108 Hz.
constexpr int kLagMin = 36, kLagMax = 74;  // voiced pitch lags at 8 kHz
constexpr float kJumpNotSeenBelowDb = -39.5f;
constexpr float kJumpRiseDb = 8.5f;
constexpr int32_t kBurstHoldMs = 900;
constexpr int32_t kLowGainBurstHoldMs = 1900;
constexpr int32_t kQuietSpeechBurstHoldMs = 1000;

// Up-step factors by noise input: columns f1, f2 (digital, first five steps and later), f3, f4
// (boost and stepped volume), rows N < -80, < -70, < -60 and above.
constexpr float kUpFactor[4][4] = {
    {3.0f, 2.8f, 1.28f, 1.21f},
    {2.3f, 2.3f, 1.17f, 1.12f},
    {1.8f, 1.6f, 1.12f, 1.05f},
    {1.6f, 1.1f, 1.0f, 1.0f},
};

float UpFactor(float N, int column) {
  const int row = N < -80.0f ? 0 : N < -70.0f ? 1 : N < -60.0f ? 2 : 3;
  return kUpFactor[row][column];
}

// Truncates v toward zero and clamps it to [lo, hi]; NaN gives lo.
int ClampIndex(float v, int lo, int hi) {
  // The negated comparison also catches NaN, and both range checks come before the cast because
  // converting an out-of-range float to int is undefined.
  if (!(v >= static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return std::clamp(static_cast<int>(v), lo, hi);
}

bool Voiced(int lag) { return lag >= kLagMin && lag <= kLagMax; }

// Learns where the noise jumps as the analog gain rises (kind -20) and returns the table row.
int LearnNoiseJump(KYZ_AGC_memory* agc, float N) {
  KYZ_MicProfile& p = agc->micProfile;
  int j = 0;
  if (p.micFlags & kMicStepBoost) {
    j = p.boostStepDb != 0.0f
            ? ClampIndex((agc->boostDbTotal - p.boostMinDb) / p.boostStepDb, 0, kJumpRows - 1)
            : 0;
  } else if (p.micFlags & kMicStepVol) {
    j = p.stepVolumeStepDb != 0.0f ? ClampIndex(p.stepVolumeDb / p.stepVolumeStepDb, 0, kJumpRows - 1) : 0;
  }
  float* row = p.noiseJumpTable[j];
  // Column 0 stands for a gain of 0.80 and each column for 0.01 more, so 0.935 lands in column 13.
  // Gains below or beyond the table give an index that the next line rejects.
  const int k = ClampIndex(agc->gain * 100.0f, -1, kJumpColumns + 80) - 80;
  if (k >= 0 && k < kJumpColumns) row[k] = N;
  // Scanning downward lets the lowest jump win, since a later match overwrites an earlier one.
  // With -36 dB in column 13 and -46 dB in column 12 the rise of 10 dB sets the jump gain to 0.93.
  for (int c = kJumpColumns - 1; c >= 1; --c) {
    if (row[c] > kJumpNotSeenBelowDb && row[c] < 0.0f && row[c] - row[c - 1] > kJumpRiseDb) {
      p.jumpGain[j] = static_cast<float>(c + 80) / 100.0f;
    }
  }
  return j;
}

float UpStep(KYZ_AGC_memory* agc, float N, float S, bool digital) {
  const float up = agc->stepUpDb;
  const float lm = agc->levelMaxDb;
  const bool pitch = agc->pitchHoldMs > 0;
  if (digital) {
    const bool early = agc->boostUpCount < kFastUpSteps;
    float f = UpFactor(N, early ? 0 : 1);
    if (early) {
      ++agc->boostUpCount;
      if (S < -15.0f) {
        f *= 1.2f;
      } else if (S < -12.0f) {
        f *= 1.1f;
      }
      if (pitch) f *= lm < -23.0f ? 4.0f : lm < -18.0f ? 3.0f : lm < -12.0f ? 2.0f : 1.0f;
      float U = up * f;
      // Speech already close to the target discards the factors collected above and takes a small
      // step, so the gain does not overshoot.
      if (S > -7.0f && S < 0.0f) U = up * 0.5f;
      if (S > -4.0f && S < 0.0f) U = up * 0.3f;
      return U;
    }
    agc->boostUpCount = kFastUpSteps;
    if (S < -15.0f) {
      f *= 1.4f;
    } else if (S < -12.0f) {
      f *= 1.2f;
    }
    // The factors multiply: on a later step with N = -72, S = -13, pitch and lm = -20 the result
    // is 2.3 * 1.2 * 4, about 11 times stepUpDb.
    if (pitch) f *= lm < -23.0f ? 5.0f : lm < -18.0f ? 4.0f : lm < -12.0f ? 3.0f : 1.0f;
    return up * f;
  }
  if (agc->micProfile.micFlags & (kMicStepBoost | kMicSwitchBoost | kMicStepVol)) {
    const bool early = agc->boostUpCount < kFastUpSteps;
    if (early) ++agc->boostUpCount;
    float U = up * UpFactor(N, early ? 2 : 3);
    if (S > -7.0f && S < 0.0f && agc->gain > 0.5f) U = up * 0.7f;
    if (pitch) {
      if (S < -15.0f) {
        U *= 1.5f;
      } else if (S < -12.0f) {
        U *= 1.1f;
      }
    }
    return U;
  }
  return agc->gain > 0.5f ? up * 0.7f : up;
}

float DownStep(const KYZ_AGC_memory* agc, float N, float A, float B, float S, bool digital) {
  const float down = agc->stepDownDb;
  const KYZ_ES_memory& es = agc->es;
  float D;
  if (!digital) {
    if (N > -35.0f || (A + es.fbOffsetDb > -2.8f && es.esModeCopy != 0)) {
      D = down * -1.25f;
    } else if (N > -40.0f) {
      D = down * -1.1f;
    } else {
      D = -down;
    }
    // Speech more than 6 dB down replaces the noise-based choice, so noise alone does not push
    // quiet speech down at full speed.
    if (S < -6.0f) D = down * -0.6f;
    return D;
  }
  if (N > -35.0f) {
    D = -down;
  } else {
    const bool high = B > -0.4f || A > -0.4f;
    D = N > -40.0f ? down * (high ? -0.8f : -0.7f) : down * (high ? -0.7f : -0.6f);
  }
  if (S < -7.0f) D = down * -0.3f;
  // Falls are negative, so min picks the stronger one; a reference far too high gets at least this
  // much even if the speech level asked for a gentle fall.
  if (A > 5.5f) D = std::min(D, -1.7f);
  if (A > 7.0f) D = std::min(D, -3.2f);
  // Shortly after a reset the level is still unknown: fall faster.
  const int32_t clock = agc->clockMs;
  // These clock stages replace the value worked out above. With stepDownDb = 1, a clock of 2000
  // and B = -0.2 the fall is -3.1 dB. A start from a saved digital volume adds 11900 ms and so
  // lands in the last stage, at -1.3 dB.
  if (clock <= 3399) {
    D = down * ((B > -0.5f || A > -0.5f) ? -3.1f : -1.8f);
    if (A > 8.0f) D = -4.0f;
  } else if (clock <= 5099) {
    D = down * ((B > -0.4f || A > -0.4f) ? -2.5f : -1.5f);
    if (A > 7.0f) D = -3.0f;
  } else if (clock <= 16999) {
    D = down * -1.3f;
    if (A > 6.0f) D = -2.0f;
  }
  return D;
}

}  // namespace

namespace kyz_dsp {

void AgcDecideStep(KYZ_AGC_memory* agc, KYZ_AGCStep* step, int lag, float pa, AgcDecision* d) {
  KYZ_MicProfile& p = agc->micProfile;
  KYZ_ES_memory& es = agc->es;
  const uint16_t bits = p.micFlags;
  const bool analog = (bits & kMicAnalog) != 0;
  const bool digital = (bits & kMicDigital) != 0;
  const float gain = agc->gain;
  const float Lm = agc->levelMeanDb;
  const float Nm = agc->noiseMeanDb;
  const float off = agc->levelOffsetDb;

  float Nx = agc->noisePeakDb;
  // A noise level of 0 dB or less from the caller replaces the measured peak. In feedback mode 1
  // the ES gain is added to it in dB, about -6 for a gain of 0.5; the test above 0 protects the
  // logarithm.
  if (step->noiseLevelDb <= 0.0f) {
    Nx = step->noiseLevelDb;
    if (agc->feedbackMode == 1 && es.esGain > 0.0f) Nx += 20.0f * std::log10(es.esGain);
  }

  d->match = 0;
  // The match lasts until AgcApplyStep sets initDone, whereas sameProfile stays set for later
  // frames.
  if (agc->micKind == -20 && agc->initDone == 0) {
    const KYZ_MicProfile& s = agc->savedMicProfile;
    if (p.micFlags == s.micFlags && p.boostStepDb == s.boostStepDb && p.boostMinDb == s.boostMinDb &&
        p.boostMaxDb == s.boostMaxDb) {
      d->match = 1;
      agc->sameProfile = 1;
    }
  }

  agc->warmupMs = std::max(0, agc->warmupMs - kFrameMs);
  // Noise of -30 dB counts as -41 dB during warm-up, so trackers that have not settled do not look
  // like a noisy room.
  const float N = agc->warmupMs > 0 && Nx > kWarmupNoiseCapDb ? kWarmupNoiseCapDb : Nx;
  d->N = N;

  const bool F = analog && gain > 0.15f && N > -45.0f;
  // Both calls work on the ES sub-record, whose mode and feedback adjustments are read from here
  // on, so they must come before the thresholds.
  KYZ_SCDetect_Simplex(&es, F ? 1 : 0, gain);
  KYZ_FB_Simplex(&es, agc->feedbackMode);

  float R = step->refLevelDb;
  if (F && es.esModeCopy != 0) R += 0.5f;
  const float c = (agc->flags & kAgcPreGain) ? kPreGainCompensationDb : 0.0f;

  float A, B, Nr, S;
  if (!analog) {
    // Above unity gain the reference level is used, otherwise the measured mean with the pre-gain
    // compensation.
    A = (gain > 1.0f ? R : Lm + c) - off;
    B = std::min(Lm - off, 0.0f);
    Nr = Nm + c - off;
    // Kept just below 0 because the step rules test S < 0 before they use the speech level.
    S = std::min(agc->speechLevelDb - off, -0.0001f);
  } else {
    A = R;
    B = std::min(Lm + 3.0f, 0.0f);
    Nr = std::min(Nm + 3.0f, 0.0f);
    S = agc->speechLevelDb;
  }
  d->A = A, d->B = B, d->Nr = Nr;

  bool noisy = false, loud = false;
  float gDb = 0.0f;
  d->jump = 0;
  if (digital) {
    gDb = 20.0f * std::log10(gain);
    noisy = N >= (gDb < 9.0f ? -41.0f : gDb <= 15.0f ? -43.0f : -44.0f);
    loud = N > -34.0f && gDb > 6.0f;
  } else if (analog) {
    if (agc->micKind == -20) d->jump = LearnNoiseJump(agc, N);
    noisy = N >= (gain < 0.4f ? -41.0f : gain > 0.75f ? -43.0f : -42.0f);
    loud = gain <= 0.45f ? (N > -32.0f && gain > 0.3f) : N > -34.0f;
  }

  float T;
  if (!analog) {
    T = (N < -65.0f || agc->clockMs < kClockFastMs) ? -50.0f : -38.0f;
  } else {
    T = (N < -51.0f || Nm < -55.0f || gain < 0.05f) ? -95.0f : -40.0f;
  }

  const float C = agc->levelCeilDb;
  // Apart from loud noise, a frame must reach T and either stand 9.8 dB above the noise or reach
  // the ceiling. With Nr = -60 and T = -50 a level of -49 passes.
  const bool heard =
      loud || (B > Nr + kQuietMarginDb && B >= T) || (B <= Nr + kQuietMarginDb && B >= C && B >= T);
  // A quiet frame returns before the counters, so waiting time gathered so far is neither lost nor
  // extended.
  if (!heard && A + es.fbOffsetDb < C) {
    d->active = false;
    step->stepDb = 0.0f;
    return;
  }
  d->active = true;

  const float P = digital ? (gDb < 7.0f ? 1.35f : 1.5f) : analog ? (gain < 0.4f ? 1.4f : 1.5f) : 1.5f;
  const bool farBelowSpeech = S < 0.0f && agc->levelPeakDb < S - 18.0f;
  const bool suppressed = farBelowSpeech && ((analog && gain > 0.4f) || (digital && gDb > 7.0f));
  // The order of these three lines sets the priority: a low gain replaces the burst's 900 ms with
  // 1900, and quiet speech with pitch replaces either with 1000.
  if (!suppressed && pa > P) agc->burstHoldMs = kBurstHoldMs;
  if ((analog && gain < 0.1f) || (digital && gDb < 4.0f)) agc->burstHoldMs = kLowGainBurstHoldMs;
  if (S < -18.0f && agc->pitchHoldMs > 80) agc->burstHoldMs = kQuietSpeechBurstHoldMs;

  if (analog || es.esMode == 0) {
    KYZ_Max_dbCalcu(&agc->levelMaxDb, &agc->levelMaxCount, agc->levelMaxHistory, kLevelMaxHistory, B);
  }

  const bool followNoise = (agc->flags & kAgcFollowNoise) != 0;
  const float a = followNoise ? 0.0f : 1.5f;
  const float b = followNoise ? 6.0f : 9.0f;
  const float dd = followNoise ? 3.0f : 4.0f;
  // This picks the path and does not yet mean a fall. With kAgcFollowNoise clear, Nr = -50 and no
  // feedback adjustment, a level above -25 dB bars a rise; noisy input or a reference at the
  // ceiling does so too.
  bool down =
      (B > Nr + 16.0f + b || B >= dd + agc->refThrDb + es.fbLevelAdjDb) && B >= es.fbFloorAdjDb - 26.0f;
  if (!down && (A + es.fbOffsetDb >= C || es.esKindCopy != 0 || noisy)) down = true;

  if (!down) {
    if (es.esMode == 0 && agc->burstHoldMs > 0) {
      const float lm = agc->levelMaxDb;
      if (lm < -9.0f || Voiced(lag)) {
        // Low and voiced input earns waiting time faster: a maximum under -18 dB with a voiced lag
        // adds 180 ms per frame, so a hold of 1000 ms is passed on the sixth frame instead of the
        // 51st.
        agc->upCountMs += 20 + 40 * (lm < -9.0f) + 20 * (lm < -12.0f) + 20 * (lm < -18.0f) + 80 * Voiced(lag);
      } else {
        agc->upCountMs += kFrameMs;
      }
    }
    if (static_cast<float>(agc->upCountMs) <= es.fbUpHoldAdjMs + static_cast<float>(agc->upHoldMs)) {
      step->stepDb = 0.0f;
      return;
    }
    // Cleared before the level check, so a recent maximum of -2 dB or more costs the whole wait
    // and not just this frame.
    agc->upCountMs = 0;
    if (agc->levelMaxDb >= -2.0f) {
      step->stepDb = 0.0f;
      return;
    }
    step->stepDb = UpStep(agc, N, S, digital);
    return;
  }

  agc->upCountMs = std::max(0, agc->upCountMs - kFrameMs);
  if (B <= a + C && A + es.fbOffsetDb <= a + C && !loud) {
    // Drains at half the rate it fills, so short dips between loud passages do not start the wait
    // for a fall from the beginning.
    agc->downCountMs = std::max(0, agc->downCountMs - kFrameMs / 2);
    step->stepDb = 0.0f;
    return;
  }
  agc->downCountMs += kFrameMs;
  if (static_cast<float>(agc->downCountMs) <= es.fbDownHoldAdjMs + static_cast<float>(agc->downHoldMs)) {
    step->stepDb = 0.0f;
    return;
  }
  agc->downCountMs = 0;
  step->stepDb = DownStep(agc, N, A, B, S, digital);
}

}  // namespace kyz_dsp
