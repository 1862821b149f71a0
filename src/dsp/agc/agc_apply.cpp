/*
 * Turns the decided dB step into a new gain and hands it to KYZ_MicAdjust along with the report.
 * AgcApplyStep first lets the clipping and boost windows vote on the hardware boost, then scales
 * the gain, limits it for an analog microphone and commits it once the hold allows. While initDone
 * is 0 a start value replaces that result, and the analog floor comes after it. The order matters
 * because later stages overwrite or correct the gain left by earlier ones. Windows, votes and
 * holds live in the record, so their counts carry over from frame to frame.
 */
#include "dsp/agc/agc_apply.h"

#include <algorithm>
#include <cmath>

#include "dsp/agc/mic_profile.h"
#include "dsp/gain/clipping_detector.h"

namespace {

constexpr int32_t kFrameMs = 20;
constexpr int32_t kClockFastMs = 17000;
constexpr int32_t kVotePauseFrames = -100;  // a vote pauses its window for 100 frames
constexpr int32_t kLoudCountMax = 35;
constexpr int32_t kQuietCapFrames = 21;  // quiet frames at a high boost before the boost is capped
constexpr float kClipAnalysisGain = 0.55f;
constexpr float kBoostVoteGain = 0.95f;
constexpr float kWindowNoiseStartDb = 0.0f;
constexpr float kWindowLevelStartDb = -95.0f;
constexpr float kSavedDigitalMax = 8.912509f;  // +19 dB
constexpr double kFullVolume = 65535.0;

struct Limits {
  float rise, fall;  // the highest and lowest gain allowed
};

// How far an analog volume g may move in one frame (noise input N).
Limits AnalogLimits(float g, float candidate, float N) {
  // Noise above -58 dB halves the general range; the ranges below tighten it further as the volume
  // nears the top, where falls are allowed more room than rises.
  Limits l = N <= -58.0f ? Limits{g + 0.12f, g - 0.12f} : Limits{g + 0.06f, g - 0.06f};
  Limits t;
  if (g > 0.92f) {
    t = N <= -60.0f ? Limits{g + 0.03f, g - 0.04f} : Limits{g + 0.01f, g - 0.04f};
  } else if (g > 0.87f) {
    if (N <= -60.0f) {
      t = {std::min(g + 0.04f, 0.95f), g - 0.05f};
    } else if (N <= -55.0f) {
      t = {g + 0.025f, g - 0.04f};
    } else if (N <= -50.0f) {
      t = {g + 0.02f, g - 0.04f};
    } else {
      t = {g + 0.01f, g - 0.04f};
    }
  } else if (g > 0.82f) {
    t = N <= -56.0f ? Limits{std::min(g + 0.05f, 0.95f), g - 0.05f} : Limits{g + 0.025f, g - 0.04f};
  } else if (candidate <= 0.75f && g <= 0.75f) {
    // In the lower range the general limit is enough, but a candidate above 0.75 already gets the
    // tighter limits of the branch below.
    return l;
  } else {
    t = N <= -54.0f ? Limits{std::min(g + 0.1f, 0.85f), g - 0.05f} : Limits{g + 0.035f, g - 0.05f};
  }
  // The tighter bound of each side wins. With g = 0.90 and N = -62 the general range is 0.78 to
  // 1.02 and the narrow one 0.85 to 0.94, so the result is 0.85 to 0.94.
  return {std::min(l.rise, t.rise), std::max(l.fall, t.fall)};
}

float Limit(float candidate, float g, const Limits& l) {
  if (candidate > g) return std::min(candidate, l.rise);
  if (candidate < g) return std::max(candidate, l.fall);
  return candidate;
}

// Position of the boost (or stepped volume) in its range, for the feedback retuning.
float BoostRatio(const KYZ_MicProfile& p, float total) {
  if (p.micFlags & kMicStepBoost) {
    const float range = p.boostMaxDb - p.boostMinDb;
    return range != 0.0f ? total / range : 0.0f;
  }
  const float range = p.stepVolumeMaxDb - p.stepVolumeMinDb;
  return range != 0.0f ? p.stepVolumeDb / range : 0.0f;
}

struct Votes {
  int boost = 0, volume = 0;  // what KYZ_boostdB let move
  float r = 0.0f;             // dB change of the boost total
};

// Boost and stepped-volume feedback from the clipping and level windows.
Votes BoostFeedback(KYZ_AGC_memory* agc, const int16_t* x, int n, float s, const kyz_dsp::AgcDecision& d) {
  KYZ_MicProfile& p = agc->micProfile;
  const uint16_t bits = p.micFlags;
  int c = 0;
  if (bits & (kMicStepBoost | kMicStepVol)) {
    const double lm = agc->levelMaxDb;
    // Head start for the boost votes when the recent maximum is far below the threshold: with
    // refThrDb = -20, a maximum of -40 gives 1 and -50 gives 2.
    c = lm + 24.0 < agc->refThrDb ? 2 : lm + 16.0 < agc->refThrDb ? 1 : 0;
  }
  // The total is changed at the end of this function, so a new boost retunes the feedback one
  // frame later, and an unchanged one does not retune it again.
  if (agc->boostDbTotal != agc->lastBoostDbTotal) {
    if (bits & (kMicStepBoost | kMicStepVol))
      KYZ_BoostChangeFeedbackParameter(agc, BoostRatio(p, agc->boostDbTotal));
    agc->lastBoostDbTotal = agc->boostDbTotal;
  }

  // A long quiet spell at a high boost caps the boost one step lower.
  if (d.B >= -80.5f) {
    agc->quietCount = 0;
    agc->loudCount = std::min(kLoudCountMax, agc->loudCount + 1);
  } else if (agc->loudCount <= 29) {
    // Thirty louder frames since loudCount was last cleared end this check. AgcApplyStep clears it
    // when the boost goes up, so a fresh boost is put on probation again.
    const float range = p.boostMaxDb - p.boostMinDb;
    const bool highBoost = (bits & kMicStepBoost) ? range != 0.0f && agc->boostDbTotal / range > 0.8f
                                                  : (bits & kMicSwitchBoost) && agc->boostDbTotal > 0.5f;
    if (highBoost && ++agc->quietCount >= kQuietCapFrames) {
      agc->quietCount = 0;
      agc->boostCapDb = (bits & kMicStepBoost) ? agc->boostDbTotal - p.boostStepDb : 0.0f;
    }
  }

  if (agc->clipFrame >= 0) {
    // Both counts restart with the window, so sparse clips spread over a long time do not add up
    // to a vote.
    if (agc->clipFrame >= agc->clipWindow) agc->clipFrame = agc->lowGainCount = agc->clipCount = 0;
    const int clips = d.active && agc->gain < kClipAnalysisGain
                          ? KYZ_ClippingDetec(x, n, agc->channels, agc->sampleRate)
                          : 0;
    if (agc->gain < agc->lowGainThr) ++agc->lowGainCount;
    if (s < 0.0f) ++agc->clipCount;
    agc->clipCount += clips;
  }
  ++agc->clipFrame;
  int clipVote = 0;
  // Clipping at a low gain means the volume has little room left to fall, so both counts must pass
  // their limits before the boost is voted down. The pause is set after the increment above, which
  // makes it last exactly 100 frames.
  if (agc->lowGainCount > agc->lowGainLimit && agc->clipCount > agc->clipLimit) {
    clipVote = -1;
    agc->clipFrame = kVotePauseFrames;
    agc->lowGainCount = agc->clipCount = 0;
  }

  if (agc->boostFrame >= 0) {
    agc->windowMinNoiseDb = std::min(agc->windowMinNoiseDb, d.Nr);
    agc->windowMaxLevelDb = std::max(agc->windowMaxLevelDb, d.B);
    if (agc->boostFrame >= agc->boostWindow) {
      agc->boostFrame = 0;
      agc->boostVotes = c;
      agc->windowMinNoiseDb = kWindowNoiseStartDb;
      agc->windowMaxLevelDb = kWindowLevelStartDb;
    }
    // A rise asked for while the gain is already above 0.95 is a sign that volume alone will not
    // do. Such a frame counts double when the loudest level of the window is more than 20 dB under
    // the threshold.
    if (s > 0.0f && agc->gain > kBoostVoteGain)
      agc->boostVotes += agc->windowMaxLevelDb + 20.0f < agc->refThrDb ? 2 : 1;
  }
  ++agc->boostFrame;
  int windowVote = 0;
  // The noise must have dropped below -40 dB at least once in the window, otherwise more boost
  // would mainly lift noise.
  if (agc->boostVotes > agc->boostVoteLimit && agc->windowMinNoiseDb < -40.0f) {
    windowVote = 1;
    agc->boostFrame = kVotePauseFrames;
    agc->boostVotes = c;
    agc->windowMinNoiseDb = kWindowNoiseStartDb;
    agc->windowMaxLevelDb = kWindowLevelStartDb;
  }

  // Opposite votes cancel to 0, yet both windows have already been paused.
  int v = windowVote + clipVote;
  const KYZ_MicProfile& saved = agc->savedMicProfile;
  // On the first frame a matching saved profile with more boost or stepped volume overrides the
  // window votes, so the climb to the old setting starts at once.
  if (d.match == 1 && agc->initDone == 0 &&
      (saved.boostDb > p.boostDb || saved.stepVolumeDb > p.stepVolumeDb))
    v = 1;
  Votes votes;
  votes.r = KYZ_boostdB(agc, v, agc->boostDbTotal, agc->boostCapDb, &votes.boost, &votes.volume);
  agc->boostDbTotal += votes.r;
  return votes;
}

// T1: the spacing of committed rises; T1 + T2: the hold below which a fall may commit.
void Holds(const KYZ_AGC_memory* agc, bool analog, float A, int32_t* t1, int32_t* t2) {
  const bool early = agc->clockMs < kClockFastMs;
  *t1 = early ? (analog ? 2500 : 1300) : (analog ? 4000 : 3000);
  if (A > 10.0f) {
    *t2 = early ? -220 : -360;
  } else if (A > 7.0f) {
    *t2 = early ? -340 : -560;
  } else {
    *t2 = analog ? -200 : early ? -400 : -800;
  }
}

void FirstFrameGain(KYZ_AGC_memory* agc, const kyz_dsp::AgcDecision& d, bool analog, bool digital) {
  const KYZ_MicProfile& p = agc->micProfile;
  const KYZ_MicProfile& saved = agc->savedMicProfile;
  if (!analog && digital) {
    if (agc->sameProfile == 1 && agc->savedVolume > 0) {
      const float v = static_cast<float>(agc->savedVolume / kFullVolume);
      if (v >= p.digitalGainMin && v <= p.digitalGainMax) {
        agc->gain = std::min(v, kSavedDigitalMax);
        agc->clockMs += 11900;  // the early fast-fall rules are skipped
      } else {
        agc->gain = static_cast<float>(std::pow(10.0, agc->initGainDb / 20.0));
      }
      return;
    }
    const float lo = 20.0f * std::log10(p.digitalGainMin);
    const float hi = 20.0f * std::log10(p.digitalGainMax);
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires.
    agc->initGainDb = std::clamp(agc->initGainDb, lo, std::max(lo, hi));
    agc->levelOffsetDb = std::clamp(agc->levelOffsetDb, lo, std::max(lo, hi));
    agc->gain = static_cast<float>(std::pow(10.0, agc->initGainDb / 20.0));
    return;
  }
  if (!analog) return;
  if (d.match == 1) {
    if (agc->boostDbTotal < saved.boostDb || p.stepVolumeDb < saved.stepVolumeDb) {
      agc->gain = 1.0f;
      // Advancing the clock brings the end of the early hold times nearer, as a known microphone
      // needs less settling.
      agc->clockMs += 3400;
      return;
    }
    if (saved.analogVolume >= 1.0f && saved.analogVolume <= 65535.0f) {
      agc->gain = std::max(static_cast<float>(saved.analogVolume / kFullVolume), 0.4f);
      agc->clockMs += 1700;
      return;
    }
  }
  agc->gain = 0.9f;
}

// Keeps an analog volume from sinking below what quiet rooms needed before.
void TrackAnalogFloor(KYZ_AGC_memory* agc, float R) {
  if (R > -78.0f) ++agc->activeCount;
  // The remembered minimum gives way only after 101 active frames, and AgcApplyStep restarts that
  // count when the analog volume changes. Readings between -80 and -78 dB count neither as active
  // nor as silent.
  if (agc->activeCount > 100 && agc->gain < agc->minGainMem && agc->minGainLock == 0) {
    agc->minGainMem = agc->gain;
    agc->activeCount = 0;
  }
  if (R <= -80.0f) {
    // The test precedes the increment, so the 26th silent frame in a row (520 ms) triggers this
    // block and starts a new run.
    if (agc->silentCount++ > 24) {
      agc->silentCount = 0;
      if (agc->gain < agc->minGainMem && agc->gain > agc->floorGain) agc->floorGain = agc->gain;
      if (agc->gain < std::min(agc->minGainMem, 0.4f)) agc->gain += 0.01f;
      agc->recoverCount = std::min(5, agc->recoverCount + 1);
    }
  } else {
    agc->silentCount = 0;
  }
  // After four silent runs the floor takes hold: with floorGain = 0.30 the gain is lifted to at
  // least 0.313.
  if (agc->recoverCount >= 4 && agc->gain < agc->floorGain + 0.013f) agc->gain = agc->floorGain + 0.013f;
}

}  // namespace

namespace kyz_dsp {

void AgcApplyStep(KYZ_AGC_memory* agc, const int16_t* x, int n, const KYZ_AGCStep* step,
                  KYZ_AGCReport* report, const AgcDecision& d) {
  KYZ_MicProfile& p = agc->micProfile;
  KYZ_ES_memory& es = agc->es;
  const bool analog = (p.micFlags & kMicAnalog) != 0;
  const bool digital = (p.micFlags & kMicDigital) != 0;
  const float s = step->stepDb;
  // Converts dB to a linear factor; a step of -6 dB gives about 0.5, and a step of 0 gives 1 and
  // leaves g as it is.
  const float l = static_cast<float>(std::pow(10.0, s / 20.0));

  Votes votes;
  if (p.micFlags & (kMicSwitchBoost | kMicStepVol)) {
    votes = BoostFeedback(agc, x, n, s, d);
  } else {
    agc->boostDbTotal = 0.0f;
  }
  p.boostDb = agc->boostDbTotal;

  const float g = agc->gain;
  float candidate = g * l;
  if (agc->gainModifier) candidate *= agc->gainModifier(agc, agc->boostDbTotal, g, l);

  if (analog) {
    candidate = Limit(candidate, g, AnalogLimits(g, candidate, d.N));
    if (g > 0.87f && g <= 0.92f) {
      // A rise that would cross the mark 0.2 below the jump gain of this row is dropped whole, not
      // shortened. For a known microphone the saved profile's mark is checked too when the noise
      // is above -58 dB.
      const float t = p.jumpGain[d.jump] - 0.2f;
      if (candidate >= t && g < t) {
        candidate = g;
      } else if (agc->sameProfile == 1) {
        const float t2 = agc->savedMicProfile.jumpGain[d.jump] - 0.2f;
        if (candidate >= t2 && g < t2 && g >= 0.85f && d.N > -58.0f) candidate = g;
      }
    }
  }

  int32_t t1, t2;
  Holds(agc, analog, d.A, &t1, &t2);
  agc->applyHoldMs = std::max(0, agc->applyHoldMs - kFrameMs);
  bool commit = false;
  if (candidate > g) {
    // Pitch heard for long enough drains the hold by 40 ms a frame instead of 20, so a 1300 ms
    // hold ends after 33 frames rather than 65.
    if (agc->pitchHoldMs > 100) agc->applyHoldMs = std::max(0, agc->applyHoldMs - kFrameMs);
    commit = agc->applyHoldMs == 0;
  } else if (candidate < g) {
    // t2 is negative, so a fall waits for part of the hold only. With t1 = 1300 and t2 = -400 it
    // may commit below 900 ms, which is 21 frames after the last commit; an active ES mode skips
    // the wait.
    commit = agc->applyHoldMs < t1 + t2 || es.esModeCopy != 0;
  }
  if (commit) {
    agc->gain = candidate;
    if (!analog) agc->applyHoldMs = t1;
  }

  if (votes.boost != 0 || votes.volume != 0) {
    // The gain is rescaled by a factor taken from the boost change, but not below the remembered
    // minimum.
    agc->gain = std::max(agc->gain * KYZ_volSmoothgain(votes.r), agc->minGainMem);
  }

  // Runs after the normal update so that the start value is not scaled by the first step.
  if (agc->initDone == 0) {
    FirstFrameGain(agc, d, analog, digital);
    agc->initDone = 1;
  }

  if (analog) TrackAnalogFloor(agc, step->refLevelDb);

  // KYZ_MicAdjust gets the gain by pointer and the report, so the old volume is kept here to
  // notice a change.
  const float analogBefore = p.analogVolume;
  KYZ_MicAdjust(agc, report, votes.boost, &agc->gain);
  if (analog && p.analogVolume != analogBefore) agc->activeCount = 0;
  if (votes.boost >= 1) agc->loudCount = 0;

  if (es.esModeCopy != 0 && s < 0.0f) {
    es.prevGain = agc->gain;
    // With esCountLimit = 3 the fourth falling frame raises esGain. The count restarts even when
    // the gain is too close to its minimum for that.
    if (es.esCount++ >= es.esCountLimit) {
      es.esCount = 0;
      if (agc->gain > p.analogGainMin + 0.01f) es.esGain = std::min(es.esGain * es.esGainStep, es.esGainMax);
    }
  }
}

}  // namespace kyz_dsp
