/*
 * Places the knee points of a level curve, as input and output pairs in dB, from a measured level
 * or from fixed values. KYZ_UpdateDy picks the curve by flags and esKind and then has
 * KYZ_DynamicCalcu_API process the record; the other functions just write points and leave that
 * call to their caller.
 */
#include "dsp/gain/gain_curve.h"

#include <algorithm>

namespace {

constexpr float kLevelMinDb = -69.0f;
constexpr float kLevelMaxDb = -17.0f;
constexpr float kLowShiftDb = 20.0f;
constexpr float kLowerSlope = 1.73f;  // line through the second knee
constexpr float kUpperSlope = 0.37f;  // line through the last knee

float& X(KYZ_Dynamic_memory* c, int k) { return c->curve[k][0]; }
float& Y(KYZ_Dynamic_memory* c, int k) { return c->curve[k][1]; }

// The third knee: where the slope-1.73 line through the second knee meets the slope-0.37 line
// through the last.
void PlaceThirdKnee(KYZ_Dynamic_memory* c) {
  // Points 1 and 3 must be set first. For KYZ_UpdateCurv2 at level -40 they are (-39.57, -38.98)
  // and (-6, -3), so the lines meet at about (-22.25, -9.01); LimitThirdKnee then lowers the
  // output to -22.25, since the margin there is 0.
  const float x1 = X(c, 1), y1 = Y(c, 1), x3 = X(c, 3), y3 = Y(c, 3);
  const float x2 = (y3 - y1 + kLowerSlope * x1 - kUpperSlope * x3) / (kLowerSlope - kUpperSlope);
  X(c, 2) = x2;
  Y(c, 2) = y1 + kLowerSlope * (x2 - x1);
}

// Headroom of the third knee over the identity line for a level.
float ThirdKneeMargin(float level, float belowMargin) {
  if (level > -42.5f) return 0.0f;
  // Grows from 0 at -42.5 towards 7 at -49.5; level -45 gives 2.5.
  if (level > -49.5f) return -42.5f - level;
  return belowMargin;
}

void LimitThirdKnee(KYZ_Dynamic_memory* c, float level, float belowMargin) {
  Y(c, 2) = std::min(Y(c, 2), X(c, 2) + ThirdKneeMargin(level, belowMargin));
}

void SetPoint(KYZ_Dynamic_memory* c, int k, float x, float y) {
  X(c, k) = x;
  Y(c, k) = y;
}

}  // namespace

extern "C" {

void KYZ_StaticCurvReset(KYZ_Dynamic_memory* curve, uint32_t flags) {
  curve->pointCount = 1;
  curve->lowSlope = 1.0f;
  if (flags & kCurveCompressor) {
    SetPoint(curve, 0, -15.0f, -3.1f);
    curve->topOutput = -1.2f;
  } else {
    SetPoint(curve, 0, -1.8f, -1.8f);
    curve->topOutput = 0.0f;
  }
}

// Leaves pointCount and the last knee alone, so the record must already hold point 3 for the third
// knee to be placed.
void KYZ_UpdateCurv(KYZ_Dynamic_memory* curve, float level) {
  const float n = std::clamp(level, kLevelMinDb, kLevelMaxDb);
  SetPoint(curve, 0, n - 5.0f, n - 5.0f);
  SetPoint(curve, 1, n + 0.28f, n + 2.69f);
  PlaceThirdKnee(curve);
}

void KYZ_UpdateCurv2(KYZ_Dynamic_memory* curve, float level) {
  const float n = std::clamp(level, kLevelMinDb, kLevelMaxDb);
  curve->pointCount = 4;
  SetPoint(curve, 0, n - 3.0f, n - 3.0f);
  SetPoint(curve, 1, n + 0.43f, n + 1.02f);
  SetPoint(curve, 3, -6.0f, -3.0f);
  PlaceThirdKnee(curve);
  LimitThirdKnee(curve, level, 7.0f);
  curve->topOutput = -1.2f;
}

void KYZ_UpdateCurv3(KYZ_Dynamic_memory* curve, int vad, int low, float level) {
  const bool lowered = low == kCurveLowFlag;
  const float shift = lowered ? kLowShiftDb : 0.0f;
  const float n = std::clamp(level, kLevelMinDb - shift, kLevelMaxDb - shift);
  const bool speech = vad == 1;
  curve->pointCount = 4;
  const float first = speech ? n - 2.0f : n + 3.0f;
  SetPoint(curve, 0, first, first);
  if (speech) {
    SetPoint(curve, 1, n + 1.43f, n + 2.72f);
    SetPoint(curve, 3, -6.0f, -3.0f);
  } else {
    SetPoint(curve, 1, n + 9.43f, n + 11.02f);
    SetPoint(curve, 3, -10.0f, -10.0f);
  }
  curve->lowSlope = speech ? 1.0f : 1.5f;
  PlaceThirdKnee(curve);
  if (lowered) {
    const float x2 = X(curve, 2);
    // The third knee was placed from the unraised second knee, so this must follow it. The first
    // two knees move up by about 20 dB but stay left of the third, keeping inputs in rising order:
    // speech at level -40 puts x2 near -22.23, so x1 is cut from -18.57 to -25.23 and x0 lands
    // 0.001 below it.
    SetPoint(curve, 1, std::min(n + 21.43f, x2 - 3.0f), std::min(n + 22.72f, x2 - 2.0f));
    const float x0 = std::min(n + 18.0f, X(curve, 1) - 0.001f);
    SetPoint(curve, 0, x0, x0);
  }
  LimitThirdKnee(curve, level, speech ? 7.0f : 1.75f);
  curve->topOutput = -1.2f;
}

void KYZ_GainCurv(KYZ_Dynamic_memory* curve, float level) {
  const double fromLevel = static_cast<double>(level) - 10.0;
  const double fromTop = static_cast<double>(curve->topOutput) - 0.5;
  // The output stays at least 0.5 dB under topOutput, which must therefore be set beforehand.
  SetPoint(curve, 0, -10.0f, static_cast<float>(fromTop < fromLevel ? fromTop : fromLevel));
}

void KYZ_GainSpeechCurv(KYZ_Dynamic_memory* curve, float noiseLevel, float speechLevel) {
  if (speechLevel - noiseLevel > 9.0f) {
    // Lifts speech by 10.5 dB up to an output of -20: -40 becomes -29.5, while -15 is lowered to
    // -20.
    SetPoint(curve, 0, speechLevel, std::min(-20.0f, speechLevel + 10.5f));
  } else {
    SetPoint(curve, 0, -12.0f, -12.0f);
  }
}

int KYZ_UpdateDy(KYZ_Dynamic_memory* dyn, uint32_t flags, int esKind, int vad, int low, float noise) {
  if (flags & kCurveFollowNoise) {
    KYZ_UpdateCurv3(dyn, vad, low, noise);
    if (!(flags & kCurveFromEsKind)) {
      KYZ_DynamicCalcu_API(dyn);
      return 1;
    }
  } else {
    if (!(flags & kCurveFromEsKind)) return 0;
    KYZ_StaticCurvReset(dyn, flags);
  }
  if (esKind == 0) {
    KYZ_DynamicCalcu_API(dyn);
    return 1;
  }
  // A nonzero esKind replaces the points with a single knee, but lowSlope from the step above
  // remains.
  dyn->pointCount = 1;
  if (esKind == 2) {
    const float y = std::max(noise, -40.0f) + 4.0f;
    SetPoint(dyn, 0, y, y);
    // For a negative y this lies slightly above the knee: noise at -50 gives y = -36 and a top of
    // -34.92.
    dyn->topOutput = 0.97f * y;
  } else {
    SetPoint(dyn, 0, noise, noise);
    dyn->topOutput = 0.0f;
  }
  KYZ_DynamicCalcu_API(dyn);
  return 2;
}

}  // extern "C"
