/*
 * Tracks the delay between a far and a near signal, one pair of blocks per call, with a matcher
 * configured by ecMode. Calcu sets up the matcher and the noise generator and has to precede Run,
 * which passes far through the generator, feeds the matcher and reads its delay. Outside modes 0
 * and 1, Run also gathers similarities, from which modes 2 and 3 adjust the confirmation
 * thresholds.
 */
#include "dsp/echo/ec_delay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNoiseDb = -85.0f;
constexpr int kUniformNoise = 1;
constexpr double kSimAMin = 0.57;
constexpr double kSimBMin = 0.578;
constexpr float kTimeBLimitMs = 2000.0f;
constexpr int32_t kCalibratedLongBlock = 14;

struct ModeSettings {
  int32_t shortBlock, quietBlock, longBlock;
  float matchSim, confirmSim, confirmSimQuiet;
  int32_t maxDelayMs;
  float timeALimitMs, rmsMin;
};

ModeSettings SettingsFor(int mode) {
  switch (mode) {
    case 0:
    case 2:
      return {20, 25, 30, 0.65f, 0.6f, 0.67f, 780, 3000.0f, 2000.0f};
    case 1:
    case 3:
      return {6, 15, 26, 0.6f, 0.62f, 0.62f, 1800, 4000.0f, 4000.0f};
    default:
      return {20, 25, 30, 0.65f, 0.6f, 0.67f, 780, 7000.0f, 5000.0f};
  }
}

bool UsesFirstMatcher(int mode) { return mode == 0 || mode == 1; }

float Rms(const int16_t* x, int n) {
  if (n <= 0) return 0.0f;
  float sum = 0.0f;
  // The product fits 32 bits: the extreme, -32768 squared, is 2^30.
  for (int i = 0; i < n; ++i) sum += static_cast<float>(int32_t{x[i]} * x[i]);
  return std::sqrt(sum / static_cast<float>(n));
}

float Similarity(const FPAUTHENTICATE_memory* m) {
  return static_cast<float>(FPAUTHENTICATE_samerate_API(m));
}

void Accumulate(float* time, float* maxSim, float t, float s) {
  *time += t;
  *maxSim = std::max(*maxSim, s);
}

// Confirmation threshold of the long block from the best similarity seen.
void FinishA(KYZ_ECDelay_memory* e) {
  FPAUTHENTICATE_memory* m = &e->matcher;
  const double best = e->maxSimA;
  if (e->ecMode == 3) {
    // A best of 0.66 gives 0.63 and 0.60 gives 0.575; from 0.64 to 0.65 the current threshold
    // stays. The clamp turns 0.70 - 0.03 into 0.64.
    double c = m->confirmSim;
    if (best > 0.65) {
      c = best - 0.03;
    } else if (best < 0.64) {
      c = best - 0.025;
    }
    m->confirmSim = static_cast<float>(std::clamp(c, 0.57, 0.64));
  } else if (e->ecMode == 2) {
    // A best of 0.61 gives 0.575. At 0.58 the result 0.545 is raised to 0.565, and the long block
    // also shrinks from 30 to 14.
    if (best < 0.625) m->confirmSim = static_cast<float>(best - 0.035);
    if (m->confirmSim < 0.565) m->confirmSim = 0.565f;
    if (best < 0.59) m->longBlock = kCalibratedLongBlock;
  }
  m->reblockLong = 1;
  e->doneA = 1;
}

// Confirmation threshold of the short block.
void FinishB(KYZ_ECDelay_memory* e) {
  FPAUTHENTICATE_memory* m = &e->matcher;
  const double best = e->maxSimB;
  if (e->ecMode == 3) {
    // A best of 0.60 gives 0.58; 0.58 gives 0.56, raised to 0.57.
    if (best < 0.63) m->confirmSimFirst = static_cast<float>(best - 0.02);
    if (m->confirmSimFirst < 0.57) m->confirmSimFirst = 0.57f;
  } else if (e->ecMode == 2) {
    if (best < 0.62) m->confirmSimFirst = static_cast<float>(best - 0.02);
    if (m->confirmSimFirst < 0.56) m->confirmSimFirst = 0.56f;
  }
  m->reblockFirst = 1;
  e->doneB = 1;
}

void Calibrate(KYZ_ECDelay_memory* e, const int16_t* far, int farLen) {
  FPAUTHENTICATE_memory* m = &e->matcher;
  if (e->rate1 > 0 && Rms(far, farLen) > e->rmsMin) {
    // Only blocks louder than rmsMin count as time: 160 samples at 16000 Hz add 10 ms, so a 4000
    // ms limit takes 400 of them. Gathering runs past the limit while the best similarity is still
    // below its minimum.
    const float t = static_cast<float>(farLen) * 1000.0f / static_cast<float>(e->rate1);
    const float s = Similarity(m);
    if ((e->timeA < e->timeALimitMs || e->maxSimA < kSimAMin) && m->block == m->longBlock) {
      Accumulate(&e->timeA, &e->maxSimA, t, s);
    }
    if ((e->timeB < e->timeBLimitMs || e->maxSimB < kSimBMin) && m->block == m->shortBlock) {
      Accumulate(&e->timeB, &e->maxSimB, t, s);
    }
  }
  // Once FinishA has run, FinishB cannot run until a Reset, so the short block is adjusted only if
  // it qualifies on an earlier call.
  if (e->doneA) return;
  if (e->timeA >= e->timeALimitMs && e->maxSimA >= kSimAMin) {
    FinishA(e);
    return;
  }
  if (!e->doneB && e->timeB >= e->timeBLimitMs && e->maxSimB >= kSimBMin) FinishB(e);
}

}  // namespace

namespace kyz_dsp {

bool AddMaskingNoise(KYZ_Generator_memory* noise, const int16_t* in, int n, int16_t* out) {
  // The bound protects Run's stack buffer of kEcDelayMaxBlock samples.
  if (n < 0 || n > kEcDelayMaxBlock) return false;
  KYZ_GeneratorRun_API(noise, in, n, out);
  return true;
}

void ConfigureMaskingNoise(KYZ_Generator_memory* noise, int rate, float levelDb) {
  noise->channels = 1;
  noise->sampleRate = rate;
  noise->type = kUniformNoise;
  noise->levelDb = levelDb;
  KYZ_GeneratorCalcu_API(noise);
}

}  // namespace kyz_dsp

extern "C" {

void KYZ_ECDelayReset_API(KYZ_ECDelay_memory* e) {
  FPAUTHENTICATEReset_API(&e->matcher);
  KYZ_GeneratorReset_API(&e->noise);
  e->maxSimA = e->timeA = e->maxSimB = e->timeB = 0.0f;
  e->doneB = e->doneA = 0;
}

int KYZ_ECDelayCalcu_API(KYZ_ECDelay_memory* e) {
  FPAUTHENTICATE_memory* m = &e->matcher;
  if (!kyz_dsp::AhrafsAccepts(KYZ_AHRAFS_MODE_SPEECH, e->rate1) ||
      !kyz_dsp::AhrafsAccepts(KYZ_AHRAFS_MODE_SPEECH, e->rate2)) {
    return kFpRefused;
  }
  const ModeSettings s = SettingsFor(e->ecMode);
  // This call comes before the mode's values so that it cannot overwrite them.
  FPAUTHENTICATEecdelaySettings_API(m);  // the settings every mode shares
  m->rate1 = e->rate1;
  m->rate2 = e->rate2;
  m->shortBlock = s.shortBlock;
  m->quietBlock = s.quietBlock;
  m->longBlock = s.longBlock;
  m->matchSim = s.matchSim;
  m->confirmSim = m->confirmSimFirst = s.confirmSim;
  m->confirmSimQuiet = s.confirmSimQuiet;
  m->maxDelayMs = s.maxDelayMs;
  e->timeALimitMs = s.timeALimitMs;
  e->timeBLimitMs = kTimeBLimitMs;
  e->rmsMin = s.rmsMin;
  FPAUTHENTICATECalcu_API(m);
  kyz_dsp::ConfigureMaskingNoise(&e->noise, e->rate1, kNoiseDb);
  return 0;
}

float KYZ_ECDelayRun_API(KYZ_ECDelay_memory* e, const int16_t* far, int farLen, const int16_t* near,
                         int nearLen) {
  FPAUTHENTICATE_memory* m = &e->matcher;
  int16_t noisy[kEcDelayMaxBlock];
  // Rejected lengths return the last delay without running the matcher.
  if (!kyz_dsp::FpAccepts(m, farLen, nearLen) || !kyz_dsp::AddMaskingNoise(&e->noise, far, farLen, noisy)) {
    return m->delayMsNow;
  }
  if (UsesFirstMatcher(e->ecMode)) {
    FPAUTHENTICATERun_API_ecdelay(m, noisy, farLen, near, nearLen);
  } else {
    FPAUTHENTICATERun_API_ecdelay_v1(m, noisy, farLen, near, nearLen);
  }
  const float d = FPAUTHENTICATE_delayRealtime_API(m);
  // Loudness is measured on far itself, without the noise. New thresholds act from the next call
  // on, as d is already read.
  if (!UsesFirstMatcher(e->ecMode)) Calibrate(e, far, farLen);
  return d;
}

}  // extern "C"
