#include "dsp/dynamics/dynamic.h"

#include <cmath>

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

float Smooth(KYZ_Dynamic_memory* s, float target) {
  const float previous = s->previousGain;
  const float gain = target <= previous ? s->attack1 * target + s->attack2 * previous
                                        : s->release1 * target + s->release2 * previous;
  s->previousGain = gain;
  s->previousTarget = target;
  return gain;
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
  const bool pinned = limit && s->limitMode == 1 && s->zeroCrossLevel > 0.0f;
  const int mode = gains ? s->bufferMode : 0;
  for (int f = 0; f < frames; ++f) {
    const float db = GainDb(s, levels[f], pinned);
    const float target = static_cast<float>(std::pow(10.0, db / 20.0));
    const float gain = Smooth(s, target);
    for (int c = 0; c < channels; ++c) {
      const int i = f * channels + c;
      out[i] = kyz_dsp::SatTrunc16(static_cast<double>(gain * static_cast<float>(in[i])));
    }
    if (mode == 1) {
      gains[f] = db;
    } else if (mode == 2) {
      gains[f] = target;
    } else if (mode == 3) {
      gains[f] = gain;
    }
  }
}

}  // namespace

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
