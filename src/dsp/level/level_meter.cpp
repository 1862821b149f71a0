#include "dsp/level/level_meter.h"

#include <algorithm>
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

constexpr int kBelowMaxFrames = 1056;
constexpr int kChunkFrames = 16;
constexpr int kMaxExactFalls = 32;  // beyond this many close contenders the frame-by-frame run is cheaper

uint32_t Magnitude32(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

uint32_t FramePeak(const int32_t* in, int f, int channels) {
  const uint32_t first = Magnitude32(in[f * channels]);
  if (channels == 1) return first;
  const uint32_t second = Magnitude32(in[f * channels + 1]);
  return second > first ? second : first;
}

// A negative level after k frames of falling by c, each frame rounded to float as the meter does. Within
// one binade every frame removes the same whole number of the binade's spacings (unless c lies exactly
// halfway between two), so a run of frames that stays inside it is one exact subtraction.
float FallBy(float v, int k, float c) {
  while (k > 0) {
    int e = 0;
    std::frexp(v, &e);  // |v| in [2^(e-1), 2^e), spacing 2^(e-24)
    const double spacing = std::ldexp(1.0, e - 24);
    const double steps = std::ldexp(static_cast<double>(c), 24 - e);
    const double whole = std::floor(steps);
    const double room = std::ldexp(1.0, e) + static_cast<double>(v) - static_cast<double>(c) - spacing;
    if (v > -0x1p-100f || steps - whole == 0.5 || room < 0.0) {
      v -= c;
      --k;
      continue;
    }
    const double step = (steps - whole > 0.5 ? whole + 1.0 : whole) * spacing;
    int m = k;
    if (step > 0.0) {
      const double fit = std::floor(room / step) + 1.0;
      if (fit < m) m = static_cast<int>(fit);
    }
    v = static_cast<float>(static_cast<double>(v) - m * step);
    k -= m;
  }
  return v;
}

// At least FallBy(v, k, c): the exact fall plus twice half a spacing per frame.
double FallCeiling(float v, int k, float c) {
  if (std::isinf(v)) return v;
  const double fall = static_cast<double>(k) * c;
  return v - fall + k * (-static_cast<double>(v) + fall + 1.0) * 0x1p-23;
}

// At least the largest magnitude, and at most one above it: the ones' complement magnitudes take one
// compare per sample where the exact ones need two.
uint32_t PeakBound(const int32_t* in, int n) {
  int32_t high = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t m = in[i] ^ (in[i] >> 31);
    high = m > high ? m : high;
  }
  return static_cast<uint32_t>(high) + 1;
}

// The meter's level after the block: the largest of the start level and every reading, each fallen by
// the frames after it. Most readings cannot win by a wide margin; the few that might fall exactly.
float FinalLevel(const KYZ_Level_memory* meter, const int32_t* in, int frames, uint32_t blockBound) {
  const int channels = meter->channels;
  const float fall = meter->fallPerFrame;
  const float top = db_short[blockBound];
  float best = FallBy(meter->level, frames, fall);
  int exact = 0;
  for (int k = (frames - 1) / kChunkFrames; k >= 0; --k) {
    const int first = k * kChunkFrames;
    const int last = std::min(frames, first + kChunkFrames) - 1;
    const int nearest = frames - 1 - last;
    // Nothing in this chunk or before it can beat best (the ceiling is convex in the frame count).
    if (std::max(FallCeiling(top, nearest, fall), FallCeiling(top, frames - 1, fall)) < best) break;
    const float chunkTop = db_short[PeakBound(in + first * channels, (last + 1 - first) * channels)];
    if (std::max(FallCeiling(chunkTop, nearest, fall), FallCeiling(chunkTop, frames - 1 - first, fall)) <
        best) {
      continue;
    }
    for (int f = last; f >= first; --f) {
      const uint32_t peak = FramePeak(in, f, channels);
      if (peak == 0) continue;
      const float reading = db_short[peak];
      const int after = frames - 1 - f;
      if (FallCeiling(reading, after, fall) < best) continue;
      if (++exact > kMaxExactFalls) {
        KYZ_Level_memory copy = *meter;
        RunMeter(&copy, in, frames * channels, [](int, float) {});
        return copy.level;
      }
      best = std::max(best, FallBy(reading, after, fall));
    }
  }
  return best;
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
  if (!RunMeter(meter, in, n,
                [&](int, float v) {
                  sum += v;
                  ++frames;
                }) ||
      frames == 0) {
    return meter->level;
  }
  return sum / static_cast<float>(frames);
}

}  // extern "C"

namespace kyz_dsp {

bool LevelRunBelow(KYZ_Level_memory* meter, const int32_t* in, int n, float ceiling, uint32_t* peak) {
  const int channels = meter->channels;
  if (channels != 1 && channels != 2) return false;
  const int frames = n / channels;
  if (frames < 1 || frames > kBelowMaxFrames) return false;
  if (!(meter->level < 0.0f && std::isfinite(meter->level))) return false;
  if (!(meter->fallPerFrame >= 0.0f && std::isfinite(meter->fallPerFrame))) return false;
  std::call_once(g_dbTableOnce, FillDbTable);
  const uint32_t bound = PeakBound(in, frames * channels);
  if (bound >= kFullScale) return false;
  if (!(std::max(meter->level, db_short[bound]) <= ceiling)) return false;
  meter->level = FinalLevel(meter, in, frames, bound);
  *peak = bound;
  return true;
}

}  // namespace kyz_dsp
