#include "dsp/agc/mic_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/sample_convert.h"

namespace {

constexpr float kAnalogGainMin = 0.013f;
constexpr float kAnalogGainMax = 1.0f;
constexpr float kDigitalMaxCapDb = 36.0f;
constexpr float kDigitalMinFloorDb = -20.0f;
constexpr float kStepVolumeMaxDb = 30.0f;
constexpr float kStepVolumeStepDb = 10.0f;
constexpr float kSwitchBoostOn = 0.5f;  // a switched boost counts as on above this total
constexpr double kFullVolume = 65535.0;
constexpr float kUpStep = 1.001f;  // a linear step above this is a rise

struct KindRow {
  int32_t kind;
  uint16_t stepped;                                 // props[3] > 0
  uint16_t positive;                                // props[3] <= 0, props[0] > -0.5
  uint16_t negative;                                // props[3] <= 0, props[0] <= -0.5
  bool fixedStepped, fixedPositive, fixedNegative;  // digital limits fixed at the analog range
};

constexpr KindRow kKinds[] = {
    {-30, 0x0F, 0x58, 0x48, false, true, false}, {-20, 0x0F, 0x59, 0x08, false, true, false},
    {10, 0x0F, 0x0D, 0x08, false, false, false}, {-5, 0x20, 0x20, 0x20, false, false, false},
    {-1, 0x30, 0x30, 0x30, true, true, true},
};

// Position r of the boost (or stepped volume) within its range; 0 for an empty range.
float RangePosition(float value, float low, float high) {
  const float range = high - low;
  return range != 0.0f ? value / range : 0.0f;
}

// One factor of a modifier: applied when the gain lies below `below` (always for a negative bound).
struct Factor {
  double below;
  float factor;
};
constexpr double kAlways = -1.0;

// The product of the factors whose condition holds; `precise` compares the gain in double precision.
template <size_t N>
float Product(const Factor (&factors)[N], float g, bool precise) {
  float f = 1.0f;
  for (const Factor& k : factors) {
    if (k.factor == 0.0f) break;
    const bool holds =
        k.below < 0.0 || (precise ? static_cast<double>(g) < k.below : g < static_cast<float>(k.below));
    if (holds) f *= k.factor;
  }
  return f;
}

using Factors = Factor[3];

// The three position classes of a stepped boost or stepped volume: r < 0.2, 0.2 <= r < 0.5, r >= 0.5.
struct SteppedRule {
  Factors low, middle, high;
};
// The two classes of a switched boost: on (total above 0.5) and off.
struct SwitchRule {
  Factors on, off;
};

struct ModifierTable {
  SteppedRule stepBoost, stepVol;
  SwitchRule switchBoost;
  Factors analog;   // mid and slow; in fast every other profile
  bool analogOnly;  // false: the last rule holds for any profile without the bits above (fast)
  bool precise;
};

constexpr ModifierTable kFast = {
    {{{kAlways, 1.25f}, {0.5, 1.3f}}, {{kAlways, 1.1f}, {0.35, 1.2f}}, {{0.2, 1.4f}}},
    {{{kAlways, 1.25f}, {0.5, 1.3f}}, {{kAlways, 1.1f}, {0.35, 1.2f}}, {{0.2, 1.4f}}},
    {{{0.45, 1.05f}, {0.25, 1.2f}}, {{0.45, 1.2f}, {0.25, 1.4f}}},
    {{0.4, 1.3f}, {0.25, 1.4f}},
    false,
    false,
};
constexpr ModifierTable kMid = {
    {{{0.45, 1.08f}}, {{0.35, 1.05f}}, {{0.2, 1.13f}}},
    {{{0.5, 1.05f}}, {{0.35, 1.05f}}, {{0.2, 1.2f}}},
    {{{0.45, 1.05f}, {0.25, 1.1f}}, {{0.45, 1.1f}, {0.25, 1.05f}}},
    {{0.4, 1.15f}, {0.25, 1.1f}, {0.1, 1.1f}},
    true,
    true,
};
constexpr ModifierTable kSlow = {
    {{{0.4, 1.05f}}, {{0.35, 1.05f}}, {{0.2, 1.05f}}},
    {{{0.5, 1.05f}}, {{0.35, 1.005f}}, {{0.2, 1.05f}}},
    {{{0.45, 1.05f}, {0.25, 1.1f}}, {{0.45, 1.1f}, {0.25, 1.05f}}},
    {{0.25, 1.05f}},
    true,
    true,
};

float Stepped(const SteppedRule& rule, float r, float g, bool precise) {
  if (r < 0.2f) return Product(rule.low, g, precise);
  if (r < 0.5f) return Product(rule.middle, g, precise);
  return Product(rule.high, g, precise);
}

float Modifier(const ModifierTable& t, const KYZ_AGC_memory* agc, float total, float g, float l) {
  if (l == 1.0f || !(l > kUpStep)) return 1.0f;
  const KYZ_MicProfile& p = agc->micProfile;
  const uint16_t bits = p.micFlags;
  if (bits & kMicStepBoost)
    return Stepped(t.stepBoost, RangePosition(total, p.boostMinDb, p.boostMaxDb), g, t.precise);
  if (bits & kMicStepVol) {
    return Stepped(t.stepVol, RangePosition(total, p.stepVolumeMinDb, p.stepVolumeMaxDb), g, t.precise);
  }
  if (bits & kMicSwitchBoost) {
    return Product(total > kSwitchBoostOn ? t.switchBoost.on : t.switchBoost.off, g, t.precise);
  }
  if (t.analogOnly && !(bits & kMicAnalog)) return 1.0f;
  return Product(t.analog, g, t.precise);
}

}  // namespace

extern "C" {

void KYZ_SetMicProperty(KYZ_AGC_memory* agc, int32_t kind, const float* props, float maxGainDb,
                        float minGainDb) {
  KYZ_MicProfile& p = agc->micProfile;
  p.analogGainMin = kAnalogGainMin;
  p.analogGainMax = kAnalogGainMax;
  p.boostMinDb = props[1];
  p.boostMaxDb = props[2];
  p.boostStepDb = props[3];
  uint16_t bits = 0;
  bool fixedLimits = false;
  for (const KindRow& row : kKinds) {
    if (row.kind != kind) continue;
    if (props[3] > 0.0f) {
      bits = row.stepped, fixedLimits = row.fixedStepped;
    } else if (props[0] > -0.5f) {
      bits = row.positive, fixedLimits = row.fixedPositive;
    } else {
      bits = row.negative, fixedLimits = row.fixedNegative;
    }
  }
  p.micFlags = bits;
  if (fixedLimits) {
    p.digitalGainMin = kAnalogGainMin;
    p.digitalGainMax = kAnalogGainMax;
  } else {
    const float hi = std::min(maxGainDb, kDigitalMaxCapDb);
    const float lo = std::max(minGainDb, kDigitalMinFloorDb);
    p.digitalGainMax = static_cast<float>(std::pow(10.0, hi / 20.0));
    p.digitalGainMin = static_cast<float>(std::pow(10.0, std::min(lo, hi) / 20.0));
  }
  p.stepVolumeMinDb = 0.0f;
  p.stepVolumeMaxDb = kStepVolumeMaxDb;
  p.stepVolumeStepDb = kStepVolumeStepDb;
}

void KYZ_MicAdjust(KYZ_AGC_memory* agc, KYZ_AGCReport* report, int boostVote, float* gain) {
  KYZ_MicProfile& p = agc->micProfile;
  const uint16_t bits = p.micFlags;
  if (bits & kMicAnalog) {
    *gain = std::clamp(*gain, p.analogGainMin, p.analogGainMax);
    report->analogVolume = kyz_dsp::SatTrunc32(static_cast<double>(*gain) * kFullVolume);
    p.analogVolume = static_cast<float>(report->analogVolume);
  }
  if (bits & kMicSwitchBoost) report->volume = boostVote;
  int32_t w = static_cast<int32_t>(kFullVolume);
  if (bits & kMicDigital) {
    *gain = std::clamp(*gain, p.digitalGainMin, p.digitalGainMax);
    w = kyz_dsp::SatTrunc32(static_cast<double>(*gain) * kFullVolume);
    p.digitalVolume = static_cast<float>(w);
  }
  if (bits & kMicStepVol) w = kyz_dsp::SatTrunc32(w * std::pow(10.0, p.stepVolumeDb / 20.0));
  if (bits & (kMicDigital | kMicStepVol)) report->volume = w;
}

float KYZ_boostdB(KYZ_AGC_memory* agc, int v, float total, float cap, int* boostVote, int* volumeVote) {
  KYZ_MicProfile& p = agc->micProfile;
  if (v == 0) {
    *boostVote = *volumeVote = 0;
    return 0.0f;
  }
  const uint16_t bits = p.micFlags;
  const bool rise = v >= 1;
  const bool mayRise = (bits & kMicBoostMayRise) != 0;
  bool boostMoves = false;
  if (bits & kMicStepBoost) {
    boostMoves = rise ? mayRise && total + 1.0f <= std::min(p.boostMaxDb, cap) : total - 1.0f >= p.boostMinDb;
  } else if (bits & kMicSwitchBoost) {
    boostMoves = rise ? mayRise && total <= std::min(cap, kSwitchBoostOn) : total >= kSwitchBoostOn;
  }
  *boostVote = boostMoves ? v : 0;
  bool volumeMoves = false;
  if (bits & kMicStepVol) {
    volumeMoves = rise ? p.stepVolumeDb + 1.0f <= std::min(p.stepVolumeMaxDb, cap)
                       : p.stepVolumeDb - 1.0f >= p.stepVolumeMinDb;
  }
  *volumeVote = volumeMoves ? v : 0;
  const float d = p.stepVolumeStepDb * static_cast<float>(*volumeVote);
  p.stepVolumeDb += d;
  return d + std::fabs(p.boostStepDb) * static_cast<float>(*boostVote);
}

void KYZ_BoostChangeFeedbackParameter(KYZ_AGC_memory* agc, float ratio) {
  if (ratio >= 0.6f) {
    agc->clipWindow = 420, agc->lowGainThr = 0.63f, agc->lowGainLimit = 50, agc->clipLimit = 3;
    agc->boostVoteLimit = 5, agc->stepUpDb = 0.73f, agc->stepDownDb = 1.08f;
  } else if (ratio >= 0.3f) {
    agc->clipWindow = 400, agc->lowGainThr = 0.58f, agc->lowGainLimit = 60, agc->clipLimit = 3;
    agc->boostVoteLimit = 5, agc->stepUpDb = 0.77f, agc->stepDownDb = 0.93f;
  } else {
    agc->clipWindow = 400, agc->lowGainThr = 0.4f, agc->lowGainLimit = 65, agc->clipLimit = 4;
    agc->boostVoteLimit = 4;
  }
}

float KYZ_GainMicMod_fast(KYZ_AGC_memory* agc, float total, float gain, float l) {
  return Modifier(kFast, agc, total, gain, l);
}

float KYZ_GainMicMod_mid(KYZ_AGC_memory* agc, float total, float gain, float l) {
  return Modifier(kMid, agc, total, gain, l);
}

float KYZ_GainMicMod_slow(KYZ_AGC_memory* agc, float total, float gain, float l) {
  return Modifier(kSlow, agc, total, gain, l);
}

float KYZ_volSmoothgain(float x) {
  double e;
  if (std::fabs(x) < 1.1f) {
    e = -25.0 * x / 20.0;
  } else {
    e = x > 0.0f ? (x + 4.0) / -20.0 : x / -20.0;
  }
  return static_cast<float>(std::pow(10.0, e));
}

void KYZ_MicChange(void) {}

}  // extern "C"
