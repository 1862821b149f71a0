/*
 * Averages per-frame dB readings over the last W blocks, sorts the averages into 1 dB bins and
 * derives one loudness figure from the bins. Reset has to come first, because each run updates the
 * window sum and the bin means in place. The statistic only reads the record, so it can be asked
 * for between blocks without disturbing the window. The score mappings and the block extremes use
 * none of this state.
 */
#include "dsp/level/level_statistics.h"

#include <cmath>

namespace {

constexpr float kFloorDb = -150.0f;
constexpr float kResetBlockSeconds = 0.02f;
constexpr float kEmptyMarker = 1234.0f;
constexpr float kNoBinMarker = 12345.0f;
constexpr float kSignificantShare = 0.015f;
constexpr float kCandidateShare = 0.0078f;
constexpr float kIsolatedNextShare = 0.01f;
constexpr float kIsolatedDrop = 0.004f;

int WindowLength(const KYZ_VWLevel_memory* vw) {
  const int w = vw->windowLength;
  return w < 1 ? 1 : w > kVWLevelRing ? kVWLevelRing : w;
}

// First significant bin from the loudest, or -1.
int FirstSignificantBin(const KYZ_VWLevel_memory* vw) {
  const float total = static_cast<float>(vw->calls);
  // Stops before the last bin because the test below looks at the next quieter one;
  // KYZ_Statistics_API falls back to the last bin itself.
  for (int k = 0; k < kVWLevelBins - 1; ++k) {
    const float share = vw->binCount[k] / total;
    if (share > kSignificantShare) return k;
    if (share > kCandidateShare) {
      const float next = vw->binCount[k + 1] / total;
      // A share between 0.78% and 1.5% is dropped when the next bin falls away: 1.2% followed by
      // 0.5% is skipped, 1.2% followed by 0.9% is taken.
      const bool isolated = next <= kIsolatedNextShare && share - next >= kIsolatedDrop;
      if (!isolated) return k;
    }
  }
  return -1;
}

}  // namespace

extern "C" {

void KYZ_VWLevelReset_API_Peak(KYZ_VWLevel_memory* vw) {
  const int w = WindowLength(vw);
  const float block = static_cast<float>(vw->sampleRate) * kResetBlockSeconds * kFloorDb;
  for (float& r : vw->ring) r = block;
  vw->windowSum = static_cast<float>(w) * block;
  vw->position = 0;
  for (int k = 0; k < kVWLevelBins; ++k) {
    vw->binMean[k] = 0.0f;
    vw->binCount[k] = 0;
  }
  vw->calls = 0;
}

void KYZ_VWLevelRun_API_Peak(KYZ_VWLevel_memory* vw, const float* levels, int n) {
  if (n < 1) return;
  const int w = WindowLength(vw);
  if (vw->position < 0 || vw->position >= w) vw->position = 0;
  vw->calls += 1;
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += levels[i];
  // Swapping the oldest block for the new one keeps windowSum equal to the first W ring entries,
  // up to rounding. A changed windowLength breaks that until the next Reset.
  vw->windowSum += s - vw->ring[vw->position];
  vw->ring[vw->position] = s;
  vw->position = (vw->position + 1) % w;
  // The current n stands for all W blocks, so this is a true mean only while the blocks are
  // equally long.
  float average = vw->windowSum / static_cast<float>(w * n);
  // The negated test also sends a NaN average to the floor.
  if (!(average > kFloorDb)) average = kFloorDb;
  // Truncation towards zero puts -12.7 dB in bin 12. Averages above 0 dB land in bin 0, those at
  // -39 dB or lower in bin 39.
  float bin = -std::trunc(average);
  bin = bin < 0.0f ? 0.0f : bin > kVWLevelBins - 1 ? kVWLevelBins - 1 : bin;
  const int k = static_cast<int>(bin);
  vw->binCount[k] += 1;
  // Running mean: the count is raised first, so a bin's first average divides by 1 and replaces
  // the 0.
  vw->binMean[k] += (average - vw->binMean[k]) / static_cast<float>(vw->binCount[k]);
}

float KYZ_Statistics_API(const KYZ_VWLevel_memory* vw) {
  if (vw->calls == 0) return kEmptyMarker;
  const int found = FirstSignificantBin(vw);
  float result = kNoBinMarker;
  if (found == 0) {
    result = vw->binMean[0];
  } else if (found > 0) {
    float weighted = 0.0f;
    float counted = 0.0f;
    // Louder bins that were passed over as insignificant still weigh in, each by its count.
    for (int j = 0; j <= found; ++j) {
      weighted += vw->binMean[j] * static_cast<float>(vw->binCount[j]);
      counted += static_cast<float>(vw->binCount[j]);
    }
    result = weighted / counted;
  }
  if (result == kNoBinMarker && vw->binCount[kVWLevelBins - 1] > 0) result = vw->binMean[kVWLevelBins - 1];
  return result;
}

float KYZ_Statistics_API_wex(const KYZ_VWLevel_memory* vw) { return KYZ_Statistics_API(vw); }

// The segments meet at their ends (-2.5 dB gives 4.4 from both sides). Neither end is clamped: +1
// dB gives 4.89.
float KYZ_levelquality(float db) {
  if (db >= -2.5f) return (db + 2.5f) * 0.14f + 4.4f;
  if (db >= -6.8f) return (db + 6.8f) * 0.20930234f + 3.5f;
  if (db >= -13.5f) return (db + 13.5f) * 0.14925374f + 2.5f;
  if (db >= -23.5f) return (db + 23.5f) * 0.1f + 1.5f;
  if (db >= -38.0f) return (db + 38.0f) * 0.068965517f + 0.5f;
  return (db + 150.0f) * 0.0044642859f;
}

float KYZ_level(float score) {
  if (score >= 4.4f) return (score - 4.75f) * 7.142859f;
  if (score >= 3.5f) return (score - 4.4f) * 4.7777777f - 2.5f;
  if (score >= 2.5f) return (score - 3.5f) * 6.7f - 6.8f;
  if (score >= 1.5f) return (score - 2.5f) * 10.0f - 13.5f;
  if (score >= 0.5f) return (score - 1.5f) * 14.5f - 23.5f;
  return (score - 0.5f) * 224.0f - 38.0f;
}

void KYZ_WaveForm(const int16_t* in, int n, int16_t* max, int16_t* min) {
  // Starting from the opposite extremes lets the first sample set both.
  int16_t hi = -32768;
  int16_t lo = 32767;
  for (int i = 0; i < n; ++i) {
    if (in[i] > hi) hi = in[i];
    if (in[i] < lo) lo = in[i];
  }
  *max = hi;
  *min = lo;
}

}  // extern "C"
