/*
 * Translates user settings in Hz, milliseconds and decibels into the sample counts and linear
 * gains the reverb blocks take. Fixed tables set the relative spacing of the delays, while the
 * user's values scale them; each delay is then limited to its line.
 */
#include "dsp/reverb/vreb_params.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kExcEdgeHz = 200.0f;
constexpr int32_t kFdnDelays[kVrebFdnLines] = {149, 211, 263, 293};
constexpr int32_t kFdnDiffusers[kVrebFdnLines] = {53, 65, 77, 91};
constexpr float kFdnDiffuserGain = 0.5f;
// Echo points in thousandths of the span.
constexpr int32_t kEchoPositions[kVrebEchoPoints] = {13, 41, 101, 121, 351, 473, 553, 871};

// A sample count within [1, limit]; NaN and infinities land on the nearer end.
int32_t Samples(float v, int32_t limit) {
  // The negated test also catches NaN. Both limits are tested before the cast because converting
  // an out-of-range float to an integer is undefined.
  if (!(v >= 1.0f)) return 1;
  if (v >= static_cast<float>(limit)) return limit;
  return static_cast<int32_t>(std::floor(v));
}

}  // namespace

extern "C" {

int VrebIfParser(VrebParams* p, const VrebInterface* in) {
  const float fs = static_cast<float>(in->fs);
  p->exc.excPre = ApeqFredivParam{1, in->excPreFreq, fs, kExcEdgeHz, kExcEdgeHz};
  p->exc.excPost = ApeqFredivParam{1, in->excPostFreq, fs, kExcEdgeHz, kExcEdgeHz};
  p->exc.excMix = in->excMix;

  // At 16000 Hz, a span of 0 to 100 ms gives s = 0 and e = 1600, so the first point, 13
  // thousandths, is 20.8 and becomes 20 samples.
  const float s = in->echoStartMs * fs / 1000.0f;
  const float e = in->echoEndMs * fs / 1000.0f;
  for (int k = 0; k < kVrebEchoPoints; ++k) {
    p->echo.echoDelay[k] =
        Samples(s + static_cast<float>(kEchoPositions[k]) / 1000.0f * (e - s), kVrebEchoLine);
  }
  p->echo.echoRatio = in->echoRatio;

  for (int i = 0; i < 2 * kVrebFdnLines; ++i) {
    p->fdn.fdnSection[i] = ApeqFredivParam{0, in->fdnFreq, fs, in->fdnUpper, in->fdnLower};
  }
  for (int i = 0; i < kVrebFdnLines; ++i) {
    // The product is formed in 64 bits so that a large multiplier cannot overflow before the
    // clamp. A multiplier of 3 gives 447, 633, 789 and 879; with 4 the last two lines both reach
    // 900.
    const int64_t d = static_cast<int64_t>(in->fdnDelayMultiplier) * kFdnDelays[i];
    p->fdn.fdnDelay[i] = static_cast<int32_t>(std::clamp<int64_t>(d, 1, kVrebTimeDelayLine));
    p->fdn.fdnDiffuser[i] = VrebDiffuserParams{kFdnDiffusers[i], kFdnDiffuserGain};
  }
  p->fdn.fdnMix = in->fdnMixGain;
  // Dividing by 20 makes these amplitude gains: -20 dB becomes 0.1.
  p->echoFeedback = std::pow(10.0f, in->echoFeedbackDb / 20.0f);
  p->fdnLevel = std::pow(10.0f, in->fdnLevelDb / 20.0f);
  for (int i = 0; i < 4; ++i) p->passThrough[i] = in->passThrough[i];
  p->outsideReverb = in->outsideReverb;
  return 0;
}

}  // extern "C"
