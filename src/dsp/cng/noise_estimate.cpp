/*
 * Measures each accepted frame with the record's level meter and feeds the frame's peak to the
 * peak noise tracker. Both run functions advance the same meter and tracker, so a frame should go
 * through one of them, not both. They differ in what they return: a change flag or the mean level.
 */
#include "dsp/cng/noise_estimate.h"

#include <algorithm>

#include "dsp/agc/agc.h"
#include "dsp/gain/level_tracker.h"

namespace {

constexpr float kNoFrameDb = -90.0f;
constexpr float kFloorReadingDb = -140.0f;

int Frames(const KYZ_AGC_memory* agc, int n) {
  if (agc->channels == 1) return n;
  if (agc->channels == 2) return n / 2;
  // Zero frames makes both run functions reject other channel counts.
  return 0;
}

int TrackPeak(KYZ_AGC_memory* agc, float peak) {
  return KYZ_noise_db3(nullptr, &agc->noisePeakDb, &agc->noisePeakCount, agc->noisePeakHistory,
                       kNoisePeakHistory, peak);
}

}  // namespace

extern "C" {

void KYZ_GetNoiseReset_API(KYZ_AGC_memory* agc) { KYZ_AGCReset_API(agc); }

void KYZ_GetNoiseCalcu_API(KYZ_AGC_memory* agc) {
  agc->level.channels = agc->channels;
  agc->level.sampleRate = agc->sampleRate;
  agc->level.timeValue = 0.5f;
  agc->level.releaseMs = 300.0f;
  KYZ_LevelCalcu_API(&agc->level);
}

int KYZ_GetNoiseRun_API(KYZ_AGC_memory* agc, const int16_t* frame, int n) {
  const int frames = Frames(agc, n);
  // A frame without samples measures nothing: it must not pull the floor down to -80 dB.
  if (n < 0 || frames < 1 || frames > kAgcMaxFrames) return 0;
  // Holds one reading per sample frame, which is why the length is checked first; 960 stereo
  // samples use 480 entries.
  float readings[kAgcMaxFrames];
  KYZ_LevelRun_API(&agc->level, frame, n, readings);
  float peak = kFloorReadingDb;
  for (int i = 0; i < frames; ++i) peak = std::max(peak, readings[i]);
  return TrackPeak(agc, peak);
}

float KYZ_GetNoiseandAvgRun_API(KYZ_AGC_memory* agc, const int16_t* frame, int n) {
  const int frames = Frames(agc, n);
  if (n < 0 || frames < 1 || frames > kAgcMaxFrames) return kNoFrameDb;
  float readings[kAgcMaxFrames];
  KYZ_LevelRun_API(&agc->level, frame, n, readings);
  const kyz_dsp::FrameLevels lv = kyz_dsp::MeasureFrameLevels(readings, frames);
  TrackPeak(agc, lv.peak);
  return lv.mean;
}

}  // extern "C"
