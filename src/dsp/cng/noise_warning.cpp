/*
 * Keeps a running score of loud speech over noise and reports when it reaches a noise-dependent
 * threshold. A speech frame goes through SpeechScore, another frame through FallRate, and the
 * clamped result is stored before the comparison. warned stays set until reset, even after the
 * score has dropped and the calls return 0 again.
 */
#include "dsp/cng/noise_warning.h"

#include <algorithm>
#include <cstdint>

#include "dsp/sample_convert.h"

namespace {

constexpr int64_t kFrameMs = 20;
constexpr int64_t kScoreMax = 26000;
constexpr int64_t kScoreMaxWarned = 28000;

// Caller floats times a frame, truncated toward zero; saturated so no rate can overflow the score.
int64_t Per(float rate) { return kyz_dsp::SatTrunc32(static_cast<double>(rate) * kFrameMs); }
int64_t Trunc(double v) { return kyz_dsp::SatTrunc32(v); }

int64_t SpeechScore(const KYZ_NoiseWarning_memory* w, int64_t s0, float L, float N, float P) {
  const float d = L - N;
  const int64_t r = Per(w->riseRate);
  int64_t score = s0 + kFrameMs;
  if (N > -38.0f) {
    if (L > -17.0f && d < 16.0f) score = s0 + 2 * kFrameMs;
    if (P > -16.0f) score += r;
    if (L > -16.0f && P > -9.0f) score += r;
    // Speech far enough above the noise cancels the additions made so far, so the score holds
    // still.
    if (d > 25.0f) score = s0;
  } else if (N > -48.0f) {
    if (P > -16.0f) score += r;
    if (L > -18.0f && P > -9.0f) score += r;
    if (L > -16.0f && d < 16.0f) score += kFrameMs;
    if (d > 26.0f) score = s0;
  } else {
    if (L > -18.0f && P > -16.0f) score += r;
    if (L > -18.0f && P > -9.0f) score += r;
    if (L > -19.0f && d < 18.0f) score += kFrameMs;
    if (d > 29.0f) score = s0;
    if (L > -19.0f && L < -12.0f) {
      // These additions follow the cancelling test, so they count even for a large distance: N =
      // -60 and L = -15 still add extraRise, which is not multiplied by the frame time.
      score += Trunc(w->extraRise);
      if (L > -18.0f && P > -9.0f) score += Trunc(static_cast<double>(w->riseRate) * kFrameMs * 1.5);
    }
  }
  return score;
}

// Quiet rooms lose the score faster.
float FallRate(float fallRate, float N) {
  if (N > -38.0f) return fallRate - 4.0f;
  if (N > -42.0f) return fallRate;
  if (N > -48.0f) return fallRate + 2.0f;
  return fallRate + 12.0f;
}

int64_t Threshold(float base, float N) {
  // The pieces join without a jump. With base 1000 the threshold is 17400 down to N = -31, 20000
  // at -38 and 21200 from -44 downwards.
  if (N > -31.0f) return Trunc((base - 130.0) * kFrameMs);
  if (N > -38.0f) return Trunc((base - 130.0) * kFrameMs + (N + 31.0) * -371.42856);
  if (N > -44.0f) return Trunc(base * static_cast<double>(kFrameMs) + (N + 38.0) * -200.0);
  return Trunc((base + 60.0) * kFrameMs);
}

}  // namespace

extern "C" {

void KYZ_NoiseWarningReset_API(KYZ_NoiseWarning_memory* w) { w->score = w->warned = 0; }

int KYZ_NoiseWarningRun_API(KYZ_NoiseWarning_memory* w, int, int speech, float L, float N, float P) {
  const int64_t s0 = w->score;
  int64_t score;
  if (speech != 0) {
    score = SpeechScore(w, s0, L, N, P);
  } else {
    score = s0 - Per(FallRate(w->fallRate, N));
  }
  // The sum is limited in 64 bits before it is narrowed. A threshold between the two ceilings can
  // be reached only once warned is set.
  w->score = static_cast<int32_t>(std::clamp<int64_t>(score, 0, w->warned ? kScoreMaxWarned : kScoreMax));
  if (w->score >= Threshold(w->thresholdBase, N)) {
    w->warned = 1;
    return 1;
  }
  return 0;
}

}  // extern "C"
