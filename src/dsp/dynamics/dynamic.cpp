#include "dsp/dynamics/dynamic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/sample_convert.h"

namespace {

constexpr double kStepFraction = 0.05;  // a step is 95 % covered after the given time
constexpr float kFixedCoefficient = 0.5f;

int PointCount(const KYZ_Dynamic_memory* s) {
  const int p = s->pointCount;
  return p < 1 ? 1 : p > kDynamicMaxPoints ? kDynamicMaxPoints : p;
}

int Points(const KYZ_Dynamic_memory* s) {
  const int p = s->points;
  return p < 1 ? 1 : p > kDynamicMaxPoints ? kDynamicMaxPoints : p;
}

float GainDb(const KYZ_Dynamic_memory* s, float level, bool limit) {
  if (limit && level > s->zeroCrossLevel) return -level;
  const int p = Points(s);
  int segment = -1;
  if (level <= s->thresholds[0]) {
    segment = 0;
  } else if (level > s->thresholds[p - 1]) {
    segment = p;
  } else {
    for (int k = 1; k < p; ++k) {
      if (s->thresholds[k - 1] < level && level <= s->thresholds[k]) {
        segment = k;
        break;
      }
    }
  }
  if (segment < 0) return 0.0f;
  return s->slopeMinus1[segment] * level + s->intercept[segment];
}

float Smooth(const KYZ_Dynamic_memory* s, float target, float previous) {
  return target <= previous ? s->attack1 * target + s->attack2 * previous
                            : s->release1 * target + s->release2 * previous;
}

float TargetOf(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

template <class Sample>
int16_t Apply(float gain, Sample v) {
  return kyz_dsp::SatTrunc16(static_cast<double>(gain * static_cast<float>(v)));
}

// The same rounding as Apply in a form the compiler vectorises; gain must be finite.
template <class Sample>
void ApplyConstant(float gain, const Sample* in, int n, int16_t* out) {
  for (int i = 0; i < n; ++i) {
    float v = gain * static_cast<float>(in[i]);
    v = v < 32767.0f ? v : 32767.0f;
    v = v > -32768.0f ? v : -32768.0f;
    out[i] = static_cast<int16_t>(static_cast<int32_t>(v));
  }
}

void Report(float* gains, int mode, int f, float db, float target, float gain) {
  if (mode == 1) {
    gains[f] = db;
  } else if (mode == 2) {
    gains[f] = target;
  } else if (mode == 3) {
    gains[f] = gain;
  }
}

template <class Sample>
void Run(KYZ_Dynamic_memory* s, const Sample* in, const float* levels, int n, int16_t* out, float* gains,
         bool limit) {
  const int channels = s->channels;
  if (s->bypass == 1 || (channels != 1 && channels != 2)) {
    for (int i = 0; i < n; ++i) out[i] = kyz_dsp::Sat16(in[i]);
    return;
  }
  const int frames = n / channels;
  if (frames < 1) return;
  const bool pinned = limit && s->limitMode == 1 && s->zeroCrossLevel > 0.0f;
  const int mode = gains ? s->bufferMode : 0;
  // Levels below the knee give one gain for many frames in a row: the power runs only when it changes.
  float lastDb = 0.0f;
  float target = 1.0f;
  float gain = s->previousGain;
  for (int f = 0; f < frames; ++f) {
    const float db = GainDb(s, levels[f], pinned);
    if (f == 0 || !(db == lastDb)) target = TargetOf(db);
    lastDb = db;
    gain = Smooth(s, target, gain);
    for (int c = 0; c < channels; ++c) out[f * channels + c] = Apply(gain, in[f * channels + c]);
    Report(gains, mode, f, db, target, gain);
  }
  s->previousGain = gain;
  s->previousTarget = target;
}

}  // namespace

namespace kyz_dsp {

float DynamicFlatCeiling(const KYZ_Dynamic_memory* s) {
  const float none = -std::numeric_limits<float>::infinity();
  if (s->bypass == 1 || (s->channels != 1 && s->channels != 2) || s->slopeMinus1[0] != 0.0f) return none;
  float ceiling = s->thresholds[0];
  if (s->limitMode == 1 && s->zeroCrossLevel > 0.0f && s->zeroCrossLevel < ceiling) ceiling = s->zeroCrossLevel;
  return ceiling;
}

void DynamicRunFlat(KYZ_Dynamic_memory* s, const int32_t* in, int n, int16_t* out, float* gains) {
  const int channels = s->channels;
  const int frames = n / channels;
  if (frames < 1) return;
  // Every level is negative, so the flat segment's product with it is the same signed zero throughout.
  const float db = s->slopeMinus1[0] * -1.0f + s->intercept[0];
  const float target = TargetOf(db);
  const int mode = gains ? s->bufferMode : 0;
  float gain = s->previousGain;
  int f = 0;
  // Frame by frame until the smoothing reaches its fixed point; from there every frame gets that gain.
  while (f < frames) {
    const float next = Smooth(s, target, gain);
    for (int c = 0; c < channels; ++c) out[f * channels + c] = Apply(next, in[f * channels + c]);
    Report(gains, mode, f, db, target, next);
    ++f;
    const bool settled = next == gain;
    gain = next;
    if (settled) break;
  }
  if (f < frames) {
    const int done = f * channels, rest = (frames - f) * channels;
    if (std::isfinite(gain)) {
      ApplyConstant(gain, in + done, rest, out + done);
    } else {
      for (int i = 0; i < rest; ++i) out[done + i] = Apply(gain, in[done + i]);
    }
    if (mode == 1) {
      std::fill(gains + f, gains + frames, db);
    } else if (mode == 2) {
      std::fill(gains + f, gains + frames, target);
    } else if (mode == 3) {
      std::fill(gains + f, gains + frames, gain);
    }
  }
  s->previousGain = gain;
  s->previousTarget = target;
}

}  // namespace kyz_dsp


extern "C" {

void KYZ_DynamicReset_API(KYZ_Dynamic_memory* state) {
  state->previousGain = 1.0f;
  state->previousTarget = 1.0f;
}

void KYZ_DynamicCalcu_API(KYZ_Dynamic_memory* s) {
  const int p = PointCount(s);
  s->points = p;
  for (int k = 0; k < p; ++k) s->thresholds[k] = s->curve[k][0];
  const float x0 = s->curve[0][0];
  const float y0 = s->curve[0][1];
  s->slopeMinus1[0] = s->lowSlope - 1.0f;
  s->intercept[0] = y0 - s->lowSlope * x0;
  for (int k = 1; k < p; ++k) {
    const float xa = s->curve[k - 1][0], ya = s->curve[k - 1][1];
    const float xb = s->curve[k][0], yb = s->curve[k][1];
    const float span = xb - xa;
    if (span == 0.0f) {
      // An empty segment is never selected; keep its values finite.
      s->slopeMinus1[k] = 0.0f;
      s->intercept[k] = yb;
      continue;
    }
    s->slopeMinus1[k] = (yb - ya) / span - 1.0f;
    s->intercept[k] = (ya * xb - yb * xa) / span;
  }
  const float xl = s->curve[p - 1][0];
  const float yl = s->curve[p - 1][1];
  // A last point at 0 dB input leaves no room for the top segment: continue at unity gain.
  const float slope = xl != 0.0f ? (yl - s->topOutput) / xl : 1.0f;
  s->slopeMinus1[p] = slope - 1.0f;
  s->intercept[p] = xl != 0.0f ? s->topOutput : yl;
  s->zeroCrossLevel = slope > 0.0f ? -s->topOutput / slope : -1.0f;
  if (s->limitMode >= 2) s->limitMode = 0;
  if (s->sampleRate != 0) {
    const double a = std::pow(kStepFraction, 1.0 / (s->attackMs / 1000.0 * s->sampleRate));
    const double r = std::pow(kStepFraction, 1.0 / (s->releaseMs / 1000.0 * s->sampleRate));
    s->attack1 = static_cast<float>(1.0 - a);
    s->attack2 = static_cast<float>(a);
    s->release1 = static_cast<float>(1.0 - r);
    s->release2 = static_cast<float>(r);
  } else {
    s->attack1 = s->attack2 = s->release1 = s->release2 = kFixedCoefficient;
  }
}

void KYZ_DynamicRun_API(KYZ_Dynamic_memory* state, const int16_t* in, const float* levels, int n, int16_t* out,
                        float* gains) {
  Run(state, in, levels, n, out, gains, false);
}

void KYZ_DynamicRun_API_intinsout(KYZ_Dynamic_memory* state, const int32_t* in, const float* levels, int n,
                                  int16_t* out, float* gains) {
  Run(state, in, levels, n, out, gains, true);
}

void KYZ_Gain_d_To_Gain(const float* target, float* gain, float* previousGain, float* previousTarget, int m,
                        float attack1, float attack2, float release1, float release2) {
  if (m < 1) return;
  float previous = *previousGain;
  for (int i = 0; i < m; ++i) {
    const float t = target[i];
    previous = t <= previous ? attack1 * t + attack2 * previous : release1 * t + release2 * previous;
    gain[i] = previous;
  }
  *previousGain = previous;
  *previousTarget = target[m - 1];
}

}  // extern "C"
