#include "dsp/dynamics/dynamic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/sample_convert.h"

namespace {

constexpr double kStepFraction = 0.05;  // a step is 95 % covered after the given time
constexpr float kFixedCoefficient = 0.5f;
constexpr int kRunChunk = 64;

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

// Falling targets take the attack pair, rising ones the release pair; chosen without a branch.
float Smooth(const KYZ_Dynamic_memory* s, float target, float previous) {
  const bool falling = target <= previous;
  const float a = falling ? s->attack1 : s->release1;
  const float b = falling ? s->attack2 : s->release2;
  return a * target + b * previous;
}

// 2^(j/64), correctly rounded.
constexpr double kExp2Sixtyfourths[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};
constexpr double kLog2Of10 = 0x1.a934f0979a371p+1;
// ln(2)^k / k!, the Taylor series of 2^r.
constexpr double kExp2Series[6] = {0x1.62e42fefa39efp-1, 0x1.ebfbdff82c58fp-3,  0x1.c6b08d704a0c0p-5,
                                   0x1.3b2ab6fba4e77p-7, 0x1.5d87fe78a6731p-10, 0x1.430912f86c787p-13};
// Far more double units in the last place than the table power can be off by (below 200 for |y| <= 30).
constexpr uint64_t kRoundingGuard = 1024;

// 10^(db/20) as float, exactly as static_cast<float>(std::pow(10.0, db / 20.0)) gives it. A table power of
// two, accurate to a few hundred double units in the last place, rounds to the same float unless it lies
// that close to a point halfway between two floats; there (a few times in a million) the library decides.
float TargetOf(float db) {
  const double y = static_cast<double>(db) * 0.05;
  if (!(std::fabs(y) <= 30.0)) return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
  // scaled = k + 64 r with k whole and |r| <= 1/128: 10^y = 2^(k/64) 2^r.
  const double scaled = y * (kLog2Of10 * 64.0);
  constexpr double kShifter = 0x1.8p52;  // adding it rounds to a whole number held in the low bits
  const double biased = scaled + kShifter;
  const double whole = biased - kShifter;
  uint64_t wholeBits;
  std::memcpy(&wholeBits, &biased, sizeof wholeBits);
  const int k = static_cast<int>(static_cast<int64_t>(wholeBits << 12) >> 12);
  const double r = (scaled - whole) * (1.0 / 64.0);
  const double r2 = r * r;
  const double series =
      (1.0 + r * kExp2Series[0]) + r2 * ((kExp2Series[1] + r * kExp2Series[2]) +
                                         r2 * ((kExp2Series[3] + r * kExp2Series[4]) + r2 * kExp2Series[5]));
  const uint64_t scaleBits = static_cast<uint64_t>((k >> 6) + 1023) << 52;
  double scale;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  const double power = kExp2Sixtyfourths[k & 63] * series * scale;
  uint64_t bits;
  std::memcpy(&bits, &power, sizeof bits);
  // The 29 bits below a float's last place; rounding turns at their midpoint.
  const uint64_t below = bits & ((uint64_t{1} << 29) - 1);
  const uint64_t half = uint64_t{1} << 28;
  if ((below > half ? below - half : half - below) <= kRoundingGuard) {
    return static_cast<float>(std::pow(10.0, static_cast<double>(db) / 20.0));
  }
  return static_cast<float>(power);
}

template <class Sample>
int16_t Apply(float gain, Sample v) {
  return kyz_dsp::SatTrunc16(static_cast<double>(gain * static_cast<float>(v)));
}

// The same rounding as Apply in forms the compiler vectorises; gain must be finite and peak at least the
// largest magnitude in. When no product can reach full scale there is nothing to clip.
void ApplyConstant(float gain, const int32_t* in, int n, int16_t* out, uint32_t peak) {
  if (std::fabs(static_cast<double>(gain)) * peak < 32000.0) {
    for (int i = 0; i < n; ++i) {
      out[i] = static_cast<int16_t>(static_cast<int32_t>(gain * static_cast<float>(in[i])));
    }
    return;
  }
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
  // Levels and powers a chunk at a time, so that frames overlap; only the smoothing runs in order. Levels
  // below the knee give one gain for many frames in a row: the power runs only when it changes.
  float db[kRunChunk];
  float targets[kRunChunk];
  float lastDb = 0.0f;
  float target = 1.0f;
  float gain = s->previousGain;
  for (int from = 0; from < frames; from += kRunChunk) {
    const int m = std::min(kRunChunk, frames - from);
    for (int i = 0; i < m; ++i) db[i] = GainDb(s, levels[from + i], pinned);
    for (int i = 0; i < m; ++i) {
      if (from + i == 0 || !(db[i] == lastDb)) target = TargetOf(db[i]);
      lastDb = db[i];
      targets[i] = target;
    }
    for (int i = 0; i < m; ++i) {
      const int f = from + i;
      gain = Smooth(s, targets[i], gain);
      for (int c = 0; c < channels; ++c) out[f * channels + c] = Apply(gain, in[f * channels + c]);
      Report(gains, mode, f, db[i], targets[i], gain);
    }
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
  if (s->limitMode == 1 && s->zeroCrossLevel > 0.0f && s->zeroCrossLevel < ceiling) {
    ceiling = s->zeroCrossLevel;
  }
  return ceiling;
}

void DynamicRunFlat(KYZ_Dynamic_memory* s, const int32_t* in, int n, int16_t* out, float* gains,
                    uint32_t peak) {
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
      ApplyConstant(gain, in + done, rest, out + done, peak);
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

void KYZ_DynamicRun_API(KYZ_Dynamic_memory* state, const int16_t* in, const float* levels, int n,
                        int16_t* out, float* gains) {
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
