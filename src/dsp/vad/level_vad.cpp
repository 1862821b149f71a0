/*
 * Decides speech frame by frame from meter readings in dB. A run call reduces the frame to half
 * means, mean and peak, feeds the peak to the noise tracker, and passes the means and the updated
 * floor to a decision rule. A rule either declares speech and refills the hang, or clears the
 * active state and lets the hang decide. Active state and hang count live in the record and carry
 * over between calls, so frames must arrive in order, after the meter has been configured and the
 * record reset.
 */
#include "dsp/vad/level_vad.h"

#include <algorithm>
#include <iterator>

#include "dsp/gain/level_tracker.h"

namespace {

constexpr int kMeterChunk = 1056;  // readings measured per pass
constexpr float kSpeechMeanDb = -22.0f;
constexpr float kThresholdMinDb = -50.0f;
constexpr float kThresholdMaxDb = -15.0f;
constexpr float kHangTargetDb = -54.0f;  // the hang's threshold falls toward this
constexpr int kAgcHang = 11;
constexpr int kVipHang = 100;
constexpr int kMeanFrames = 4;  // three previous frame means and the current one
constexpr float kExtSpeech = 0.5f;
constexpr int32_t kExtHoldMs = 200;
constexpr int kQuietBeforeRise = 49;

struct FrameStats {
  float m1, m2, mean, peak;
};

// The meter's readings of one frame: the means of its two halves, their mean and the peak. False
// (nothing changed) for channel counts other than 1 or 2, a meter set up for another count, or no
// sample frame.
bool Measure(KYZ_VAD_memory* vad, const int16_t* x, int n, FrameStats* s) {
  const int ch = vad->channels;
  if ((ch != 1 && ch != 2) || vad->level.channels != ch || n <= 0) return false;
  const int frames = n / ch;
  if (frames == 0) return false;
  const int half = frames / 2;
  float first = 0.0f, rest = 0.0f, peak = -140.0f;
  float readings[kMeterChunk];
  // The readings buffer is fixed, so long frames are measured in passes: 2000 sample frames take
  // one of 1056 and one of 944. The meter carries its state across them.
  for (int done = 0; done < frames; done += kMeterChunk) {
    const int m = std::min(kMeterChunk, frames - done);
    KYZ_LevelRun_API(&vad->level, x + static_cast<size_t>(done) * ch, m * ch, readings);
    for (int i = 0; i < m; ++i) {
      (done + i < half ? first : rest) += readings[i];
      peak = std::max(peak, readings[i]);
    }
  }
  // Both halves are scaled by 2 / frames even when frames is odd, which keeps their average equal
  // to the true frame mean: 5 readings split into 2 and 3, and (m1 + m2) / 2 is still the sum over
  // 5.
  s->m1 = 2.0f * first / static_cast<float>(frames);
  s->m2 = 2.0f * rest / static_cast<float>(frames);
  s->mean = (s->m1 + s->m2) / 2.0f;
  s->peak = peak;
  vad->meanDb = s->mean;
  vad->peakDb = s->peak;
  return true;
}

// The threshold rise of a falling or rising frame when the floor is deep.
float Slant(float t, float N, float m1, float m2) {
  // With a floor below -42 dB a falling or level frame adds 0.9 dB, while a rising one nets 0.7 -
  // 0.37 = 0.33 dB. Above that floor a rising frame just loses 0.37 dB.
  if (N < -42.0f) t += m1 >= m2 ? 0.9f : 0.7f;
  if (m1 < m2) t -= 0.37f;
  return t;
}

// After speech: the threshold falls from t toward -54 dB over `frames` frames of hang.
int Hang(int32_t* hang, int frames, float t, float N, float m1, float m2, float M, float* lastThreshold) {
  if (*hang <= 0) return 0;
  if (--*hang == 0) return 0;
  // The remaining count weights the pull toward -54 dB, so the threshold is lowest right after
  // speech and climbs back to t as the hang runs out. With t = -32 and 11 frames, the first hang
  // frame (count 10) gets -52 and the last (count 1) gets -34, before the rise corrections.
  float t2 = t + (kHangTargetDb - t) / static_cast<float>(frames) * static_cast<float>(*hang);
  if (m1 < m2) t2 -= 0.17f;
  if (m1 + 0.35f < m2) t2 -= 0.67f;
  if (lastThreshold) *lastThreshold = t2;
  return static_cast<double>(t2) < M && static_cast<double>(N) - 1.0 < M;
}

// Hysteresis of 4 dB: with N = -60 and a falling frame the threshold is -45.1 dB while active and
// -41.1 dB while inactive.
float VipThreshold(int32_t active, float N, float m1, float m2) {
  return std::clamp(Slant(N + (active == 1 ? 14.0f : 18.0f), N, m1, m2), kThresholdMinDb, kThresholdMaxDb);
}

// Loudness a frame needs beside the reference level a.
float ReferenceFloor(float a, bool middleSegment) {
  if (a < -14.0f) return -26.0f;
  // This slope starts at -26 dB just above a = -14 and reaches -18.5 dB just below -9; a = -10
  // gives -20.
  if (middleSegment && a > -14.0f && a < -9.0f) return 1.5f * a - 5.0f;
  return -17.0f;
}

int Speech(int32_t* active, int32_t* hang, int hangFrames) {
  *active = 1;
  *hang = hangFrames;
  return 1;
}

int VipRule(int32_t* active, int32_t* hang, float N, float m1, float m2, float M, float a, float mx, int b,
            bool middleSegment, float* lastThreshold) {
  const float t = VipThreshold(*active, N, m1, m2);
  *lastThreshold = t;
  if (M >= a - 14.0f && M > t && M >= ReferenceFloor(a, middleSegment)) {
    // Level alone does not start speech: it also takes b, an already active state, or a hang above
    // 50. As the hang restarts at 100, a frame can resume without b after up to 49 non-speech
    // frames.
    if (*hang > 50 || b != 0 || *active == 1) return Speech(active, hang, kVipHang);
  } else if (mx >= -16.0f && t < mx && a - 13.0f < mx && b != 0) {
    return Speech(active, hang, kVipHang);
  }
  *active = 0;
  // Hang replaces *lastThreshold with its lowered value while the count is still running, so the
  // caller sees the threshold last applied.
  return Hang(hang, kVipHang, t, N, m1, m2, M, lastThreshold);
}

int TrackNoise(KYZ_VAD_memory* vad, float peak, bool vip) {
  auto* track = vip ? KYZ_noise_dbvip : KYZ_noise_db3;
  return track(nullptr, &vad->noiseDb, &vad->noiseCount, vad->noiseHistory, kVadHistory, peak);
}

}  // namespace

extern "C" {

void KYZ_VADReset_API(KYZ_VAD_memory* vad) {
  KYZ_LevelReset_API(&vad->level);
  vad->noiseDb = 0.0f;
  vad->noiseCount = 0;
  std::fill(std::begin(vad->noiseHistory), std::end(vad->noiseHistory), 0.0f);
  // Below the -100 dB minimum used for mx, so unfilled history entries cannot raise it.
  std::fill(std::begin(vad->meanHistory), std::end(vad->meanHistory), -140.0f);
  vad->vadActive = 1;
  vad->reserved1 = 0.0f;
  vad->peakDb = -95.0f;
  vad->meanDb = -95.0f;
  vad->vadHang = kAgcHang;
  vad->holdMs = 0;
  // Negative selects the plain rule; an external probability therefore has to be written after the
  // reset.
  vad->extProb = -1.0f;
  vad->reserved2 = 0;
  vad->combinedVad = 1;
  vad->quietFrames = 0;
  vad->riseCount = 0;
  vad->noisySpeech = 0;
}

void KYZ_Options_for_PYXO_VAD(KYZ_VAD_memory* vad) {
  vad->level.timeValue = 0.5f;
  vad->level.releaseMs = 300.0f;
}

void KYZ_VADCalcu_API(KYZ_VAD_memory* vad) {
  vad->level.channels = vad->channels;
  vad->level.sampleRate = vad->sampleRate;
  // Overwrites the meter's time settings on every set-up, before the meter is configured from
  // them.
  KYZ_Options_for_PYXO_VAD(vad);
  KYZ_LevelCalcu_API(&vad->level);
}

int KYZ_VADRun_API(KYZ_VAD_memory* vad, const int16_t* x, int n) {
  FrameStats s;
  if (!Measure(vad, x, n, &s)) return 0;
  // The floor is updated first, so the frame's own peak already influences the threshold it is
  // judged by.
  TrackNoise(vad, s.peak, false);
  return KYZ_AGCVAD(&vad->vadActive, &vad->vadHang, vad->noiseDb, s.m1, s.m2, s.mean);
}

int KYZ_VAD2Run_API(KYZ_VAD_memory* vad, const int16_t* x, int n, float a, int b) {
  FrameStats s;
  if (!Measure(vad, x, n, &s)) return 0;
  TrackNoise(vad, s.peak, true);
  float* means = vad->meanHistory;
  // Shifts the oldest of four means out; after the current one is stored last, entries 0 to 2 are
  // the three previous frames.
  std::copy(means + 1, means + kMeanFrames, means);
  means[kMeanFrames - 1] = s.mean;
  const float mx = std::max({-100.0f, means[0], means[1], means[2]});
  if (vad->extProb >= 0.0f) {
    return KYZ_vipVADwithextern(vad, &vad->vadActive, &vad->vadHang, vad->noiseDb, s.m1, s.m2, s.mean, a, mx,
                                b, vad->extProb);
  }
  return KYZ_vipVAD(&vad->vadActive, &vad->vadHang, vad->noiseDb, s.m1, s.m2, s.mean, a, mx, b);
}

int KYZ_VAD2mod3Run_API(KYZ_VAD_memory* vad, const int16_t* x, int n, float a, float b) {
  FrameStats s;
  if (!Measure(vad, x, n, &s)) return 0;
  TrackNoise(vad, s.peak, true);
  return KYZ_vipVADmod3(&vad->vadActive, &vad->vadHang, vad->noiseDb, s.m1, s.m2, s.mean, a, b);
}

int KYZ_AGCVAD(int32_t* active, int32_t* hang, float N, float m1, float m2, float M) {
  // For N = -50 and a falling frame this gives -47.43 dB while active and -40.75 dB while
  // inactive.
  float t = Slant(*active == 1 ? N + 1.672f : (N + 8.7f) - 0.35f, N, m1, m2);
  // Tested before the clamp: from -22 dB up a frame is speech however high the noise floor is.
  if (M >= kSpeechMeanDb) return Speech(active, hang, kAgcHang);
  t = std::clamp(t, kThresholdMinDb, kThresholdMaxDb);
  if (t < M) return Speech(active, hang, kAgcHang);
  *active = 0;
  return Hang(hang, kAgcHang, t, N, m1, m2, M, nullptr);
}

int KYZ_vipVAD(int32_t* active, int32_t* hang, float N, float m1, float m2, float M, float a, float mx,
               int b) {
  float t;
  return VipRule(active, hang, N, m1, m2, M, a, mx, b, true, &t);
}

int KYZ_vipVADmod3(int32_t* active, int32_t* hang, float N, float m1, float m2, float M, float a, float b) {
  const float t = VipThreshold(*active, N, m1, m2);
  if (M >= a - 11.0f && M >= -15.0f && M > t) {
    if (*hang >= 1 || static_cast<double>(b) > 1.2) return Speech(active, hang, kAgcHang);
    if (*active == 1) return Speech(active, hang, kAgcHang);
    // The hang is spent and the state is already 0 here, so there is nothing to clear or count
    // down.
    return 0;
  }
  *active = 0;
  return Hang(hang, kAgcHang, t, N, m1, m2, M, nullptr);
}

int KYZ_vipVADwithextern(KYZ_VAD_memory* vad, int32_t* active, int32_t* hang, float N, float m1, float m2,
                         float M, float a, float mx, int b, float p) {
  vad->noisySpeech = 0;
  // One call counts as 20 ms. A hold of 200 covers the call that sets it and the nine after it.
  if (vad->holdMs >= 1) vad->holdMs -= 20;
  float t = 0.0f;  // the last threshold the rule computed
  const int r = VipRule(active, hang, N, m1, m2, M, a, mx, b, false, &t);
  // Uses the rule's active state, not its return value, so frames carried by the hang do not
  // count.
  vad->combinedVad = p > kExtSpeech && *active == 1;
  bool follow = vad->holdMs >= 1;  // the combined decision follows the rule's state
  if (vad->quietFrames >= kQuietBeforeRise) {
    if (m1 + 0.3f < m2 && t + 3.5f < M) {
      // A rise of more than 1.5 dB between the halves counts double, enough on its own to pass the
      // riseCount > 1 test below.
      vad->riseCount += m1 + 1.5f < m2 ? 2 : 1;
    } else {
      vad->riseCount = 0;
    }
    if (t < -40.0f && (t + 4.0f < M || (t < M && vad->riseCount > 1))) vad->noisySpeech = 1;
    if (vad->holdMs < 1 && (*active == 1 || (vad->extFlag == 1 && p > kExtSpeech))) {
      vad->holdMs = kExtHoldMs;
      follow = true;
    }
  }
  // While following, an active rule is sufficient without p: with p = 0.2 and *active = 1 the
  // combined decision becomes 1.
  if (follow && ((m1 + 0.2f < m2 && t + 4.0f < M) || *active == 1)) vad->combinedVad = *active;
  const bool quiet = *active == 0 && (vad->extFlag != 1 || p < kExtSpeech);
  // Updated last, so the test against 49 above sees only earlier frames.
  vad->quietFrames = quiet ? vad->quietFrames + 1 : 0;
  if (vad->combinedVad == 1) vad->noisySpeech = 0;
  return r;
}

}  // extern "C"
