/*
 * Estimates speech level by gating a fast meter with a voice-activity detector. A run optionally
 * removes DC in place, lets the detector judge the result, and only for active frames meters the
 * samples and adds the readings to the statistics. The query derives both level and score from
 * those statistics.
 */
#include "dsp/vad/speech_level.h"

namespace {

constexpr int kStatsWindow = 3;
constexpr float kFastTimeValue = 0.05f;
constexpr float kFastReleaseMs = 100.0f;
constexpr float kNoLevelDb = -150.0f;

}  // namespace

extern "C" {

void KYZ_PESVResetCalcu_API(KYZ_PESV_memory* pesv) {
  // Each set-up call receives only its own sub-record, so channels and rate are copied into it
  // first.
  pesv->stats.sampleRate = pesv->sampleRate;
  pesv->stats.windowLength = kStatsWindow;
  KYZ_VWLevelReset_API_Peak(&pesv->stats);

  pesv->level.channels = pesv->channels;
  pesv->level.sampleRate = pesv->sampleRate;
  pesv->level.timeValue = kFastTimeValue;
  pesv->level.releaseMs = kFastReleaseMs;
  KYZ_LevelCalcu_API(&pesv->level);
  KYZ_LevelReset_API(&pesv->level);

  pesv->vad.channels = pesv->channels;
  pesv->vad.sampleRate = pesv->sampleRate;
  KYZ_VADCalcu_API(&pesv->vad);
  KYZ_VADReset_API(&pesv->vad);

  pesv->dcc.channels = pesv->channels;
  pesv->dcc.sampleRate = pesv->sampleRate;
  KYZ_DCCReset_API(&pesv->dcc);
  KYZ_DCCCalcu_API(&pesv->dcc);
}

void KYZ_PESVRun_API(KYZ_PESV_memory* pesv, int16_t* x, int n) {
  const int ch = pesv->channels;
  // The frame limit keeps the readings within the fixed array below.
  if ((ch != 1 && ch != 2) || n <= 0 || n / ch > kPesvMaxFrames) return;
  if (pesv->removeDc) KYZ_DCCRun_API(&pesv->dcc, x, n, x);
  KYZ_VADRun_API(&pesv->vad, x, n);
  // Only threshold decisions count, not frames the hang carries.
  if (pesv->vad.vadActive != 1 || pesv->level.channels != ch) return;
  float readings[kPesvMaxFrames];
  // This meter is not run on inactive frames, so its state continues from the last speech frame.
  KYZ_LevelRun_API(&pesv->level, x, n, readings);
  KYZ_VWLevelRun_API_Peak(&pesv->stats, readings, n / ch);
}

void KYZ_PESV_API(const KYZ_PESV_memory* pesv, float* level, float* score, float* third, float* fourth) {
  const float db = KYZ_Statistics_API(&pesv->stats);
  if (level) *level = db;
  if (score) *score = KYZ_levelquality(db);
  if (third) *third = kNoLevelDb;
  if (fourth) *fourth = 0.0f;
}

}  // extern "C"
