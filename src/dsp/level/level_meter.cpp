#include "dsp/level/level_meter.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

constexpr float kResetLevelDb = -150.0f;
constexpr float kFallDbTimesMs = 80000.0f;  // 80 dB over releaseMs, per frame at sampleRate
constexpr int64_t kFullScale = 32768;

std::once_flag g_dbTableOnce;

void FillDbTable() {
  db_short[0] = -std::numeric_limits<float>::infinity();
  for (int i = 1; i < kDbShortEntries; ++i) {
    db_short[i] = static_cast<float>(20.0 * std::log10(static_cast<double>(i) / kFullScale));
  }
}

float ReadingOf(int64_t magnitude) {
  if (magnitude <= kFullScale) return db_short[magnitude];
  return static_cast<float>(20.0 * std::log10(static_cast<double>(magnitude) / kFullScale));
}

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// Calls sink(reading) once per frame; returns false for an unsupported channel count.
template <class Sample, class Sink>
bool RunMeter(KYZ_Level_memory* meter, const Sample* in, int n, Sink sink) {
  const int channels = meter->channels;
  if (channels != 1 && channels != 2) return false;
  std::call_once(g_dbTableOnce, FillDbTable);
  const int frames = n / channels;
  float previous = meter->level;
  for (int f = 0; f < frames; ++f) {
    int64_t peak = Magnitude(in[f * channels]);
    if (channels == 2) {
      const int64_t second = Magnitude(in[f * channels + 1]);
      if (second > peak) peak = second;
    }
    const float reading = ReadingOf(peak);
    const float held = previous - meter->fallPerFrame;
    previous = reading > held ? reading : held;
    sink(f, previous);
  }
  meter->level = previous;
  return true;
}

}  // namespace

extern "C" {

float db_short[kDbShortEntries];

void KYZ_LevelReset_API(KYZ_Level_memory* meter) { meter->level = kResetLevelDb; }

void KYZ_LevelCalcu_API(KYZ_Level_memory* meter) {
  meter->fallPerFrame = kFallDbTimesMs / (static_cast<float>(meter->sampleRate) * meter->releaseMs);
  std::call_once(g_dbTableOnce, FillDbTable);
}

void KYZ_LevelRun_API(KYZ_Level_memory* meter, const int16_t* in, int n, float* levels) {
  RunMeter(meter, in, n, [levels](int f, float v) { levels[f] = v; });
}

void KYZ_LevelRun_API_intin(KYZ_Level_memory* meter, const int32_t* in, int n, float* levels) {
  RunMeter(meter, in, n, [levels](int f, float v) { levels[f] = v; });
}

float KYZ_LevelRun_API_avgxdb(KYZ_Level_memory* meter, const int16_t* in, int n) {
  float sum = 0.0f;
  int frames = 0;
  if (!RunMeter(meter, in, n, [&](int, float v) {
        sum += v;
        ++frames;
      }) ||
      frames == 0) {
    return meter->level;
  }
  return sum / static_cast<float>(frames);
}

}  // extern "C"
