#include "signalling/bwe/remote_rate_control.h"

#include <algorithm>
#include <cmath>

namespace AVREST {

namespace {

constexpr int64_t kInitialRateSpanMs = 500;
constexpr uint32_t kResponseExtraMs = 300;
constexpr float kMaxRateAlpha = 0.05f;
constexpr float kMinMaxRateVar = 0.4f;
constexpr float kMaxMaxRateVar = 2.5f;
constexpr float kBetaNearMax = 0.95f;
constexpr float kBetaOther = 0.9f;
constexpr uint32_t kSanityIncomingBps = 100000;
constexpr uint32_t kSanityCurrentBps = 150000;

// A rate as u32: a negative or NaN value is 0, one beyond 32 bits the largest value.
uint32_t ToRate(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

}  // namespace

const char* BandwidthUsageName(int32_t usage) {
  switch (usage) {
    case kBwNormal:
      return "NORMAL";
    case kBwUnderusing:
      return "UNDER USING";
    case kBwOverusing:
      return "OVER USING";
    default:
      return "";
  }
}

const char* RateControlStateName(int32_t state) {
  switch (state) {
    case kRcHold:
      return "HOLD";
    case kRcIncrease:
      return "INCREASE";
    case kRcDecrease:
      return "DECREASE";
    default:
      return "";
  }
}

RemoteRateControl::RemoteRateControl(uint32_t minBitrate) : min_configured_bit_rate_(minBitrate) {}

void RemoteRateControl::Reset() {
  const uint32_t minBitrate = min_configured_bit_rate_;
  *this = RemoteRateControl(minBitrate);
  came_from_state_ = kRcHold;
}

uint32_t RemoteRateControl::Clamp(uint32_t bitRate) const {
  return std::min(std::max(bitRate, min_configured_bit_rate_), max_configured_bit_rate_);
}

int32_t RemoteRateControl::SetConfiguredBitRates(uint32_t minBitrate, uint32_t maxBitrate) {
  if (minBitrate > maxBitrate) return -1;
  min_configured_bit_rate_ = minBitrate;
  max_configured_bit_rate_ = maxBitrate;
  current_bit_rate_ = Clamp(current_bit_rate_);
  return 0;
}

bool RemoteRateControl::TimeToReduceFurther(int64_t nowMs, uint32_t incomingBitrate) const {
  const int64_t interval = std::max<int64_t>(std::min<int64_t>(rtt_, 200), 10);
  if (nowMs - last_bit_rate_change_ >= interval) return true;
  if (ValidEstimate()) {
    const int32_t threshold = static_cast<int32_t>(ToRate(1.05 * incomingBitrate));
    const int32_t difference = static_cast<int32_t>(current_bit_rate_ - incomingBitrate);
    return difference > threshold;
  }
  return false;
}

RateControlRegion RemoteRateControl::Update(const RateControlInput* input, int64_t nowMs) {
  if (input == nullptr) return rate_control_region_;
  if (!initialized_bit_rate_) {
    if (time_first_incoming_estimate_ < 0) {
      if (input->_incomingBitRate > 0) time_first_incoming_estimate_ = nowMs;
    } else if (nowMs - time_first_incoming_estimate_ > kInitialRateSpanMs && input->_incomingBitRate > 0) {
      current_bit_rate_ = Clamp(input->_incomingBitRate);
      initialized_bit_rate_ = true;
    }
  }
  const uint32_t floor = static_cast<uint32_t>(uint64_t{input->_incomingBitRate} * 8 / 10);
  if (current_bit_rate_ < floor) current_bit_rate_ = Clamp(floor);
  if (updated_ && current_input_._bwState == kBwOverusing) {
    // An over-use waiting is never overwritten: only its figures are refreshed.
    current_input_._noiseVar = input->_noiseVar;
    current_input_._incomingBitRate = input->_incomingBitRate;
    return rate_control_region_;
  }
  updated_ = true;
  current_input_ = *input;
  return rate_control_region_;
}

uint32_t RemoteRateControl::UpdateBandwidthEstimate(int64_t nowMs) {
  current_bit_rate_ = Clamp(
      ChangeBitRate(current_bit_rate_, current_input_._incomingBitRate, current_input_._noiseVar, nowMs));
  return current_bit_rate_;
}

uint32_t RemoteRateControl::ChangeBitRate(uint32_t currentBitRate, uint32_t incomingBitRate, double noiseVar,
                                          int64_t nowMs) {
  if (!updated_) return current_bit_rate_;
  updated_ = false;
  UpdateChangePeriod(nowMs);
  ChangeState(current_input_, nowMs);
  const float incomingKbps = static_cast<float>(incomingBitRate) / 1000.0f;
  const float stdMax = std::sqrt(var_max_bit_rate_ * avg_max_bit_rate_);
  switch (rate_control_state_) {
    case kRcHold:
      max_hold_rate_ = std::max(max_hold_rate_, incomingBitRate);
      break;
    case kRcIncrease: {
      if (avg_max_bit_rate_ >= 0) {
        if (incomingKbps > avg_max_bit_rate_ + 3 * stdMax) {
          ChangeRegion(kRcMaxUnknown);
          avg_max_bit_rate_ = -1.0f;
        } else if (incomingKbps > avg_max_bit_rate_ + 2.5f * stdMax) {
          ChangeRegion(kRcAboveMax);
        }
      }
      const uint32_t responseTime = ToRate(avg_change_period_ + 0.5f) + rtt_ + kResponseExtraMs;
      const double alpha = RateIncreaseFactor(nowMs, last_bit_rate_change_, responseTime, noiseVar);
      currentBitRate = ToRate(ToRate(currentBitRate * alpha) + 1000.0);
      if (max_hold_rate_ > 0 &&
          beta_ * static_cast<float>(max_hold_rate_) > static_cast<float>(currentBitRate)) {
        currentBitRate = ToRate(beta_ * static_cast<float>(max_hold_rate_));
        avg_max_bit_rate_ = beta_ * static_cast<float>(max_hold_rate_) / 1000.0f;
        ChangeRegion(kRcNearMax);
        max_hold_rate_ = 0;
        last_bit_rate_change_ = nowMs;
        // Back to the level held before: no sanity check on a recovery.
        return currentBitRate;
      }
      max_hold_rate_ = 0;
      last_bit_rate_change_ = nowMs;
      break;
    }
    case kRcDecrease:
      if (incomingBitRate < min_configured_bit_rate_) {
        currentBitRate = min_configured_bit_rate_;
      } else {
        currentBitRate = ToRate(beta_ * static_cast<double>(incomingBitRate) + 0.5);
        if (currentBitRate > current_bit_rate_) {
          // Never an increase while over-using.
          if (rate_control_region_ != kRcMaxUnknown) {
            currentBitRate = ToRate(beta_ * avg_max_bit_rate_ * 1000 + 0.5f);
          }
          currentBitRate = std::min(currentBitRate, current_bit_rate_);
        }
        ChangeRegion(kRcNearMax);
        if (incomingKbps < avg_max_bit_rate_ - 3 * stdMax) avg_max_bit_rate_ = -1.0f;
        UpdateMaxBitRateEstimate(incomingKbps);
      }
      ChangeState(kRcHold);
      last_bit_rate_change_ = nowMs;
      break;
  }
  if ((incomingBitRate > kSanityIncomingBps || currentBitRate > kSanityCurrentBps) &&
      currentBitRate > 1.5 * incomingBitRate) {
    // The sender is too far off: keep the rate.
    currentBitRate = current_bit_rate_;
    last_bit_rate_change_ = nowMs;
  }
  return currentBitRate;
}

double RemoteRateControl::RateIncreaseFactor(int64_t nowMs, int64_t lastMs, uint32_t reactionTimeMs,
                                             double noiseVar) const {
  // alpha = 1.005 + B / (1 + e^(b (d tr - (c1 s2 + c2))))
  constexpr double B = 0.0407;
  constexpr double b = 0.0025;
  constexpr double c1 = -6700.0 / (33 * 33);
  constexpr double c2 = 800.0;
  constexpr double d = 0.85;
  double alpha = 1.005 + B / (1 + std::exp(b * (d * reactionTimeMs - (c1 * noiseVar + c2))));
  if (!(alpha >= 1.005)) {
    alpha = 1.005;  // also for a NaN noise figure
  } else if (alpha > 1.3) {
    alpha = 1.3;
  }
  if (lastMs > -1) alpha = std::pow(alpha, static_cast<double>(nowMs - lastMs) / 1000.0);
  if (rate_control_region_ == kRcNearMax) {
    alpha = alpha - (alpha - 1.0) / 2.0;
  } else if (rate_control_region_ == kRcMaxUnknown) {
    alpha = alpha + (alpha - 1.0) * 2.0;
  }
  return alpha;
}

void RemoteRateControl::UpdateChangePeriod(int64_t nowMs) {
  int64_t period = 0;
  if (last_change_ms_ > -1) period = nowMs - last_change_ms_;
  last_change_ms_ = nowMs;
  avg_change_period_ = 0.9f * avg_change_period_ + 0.1f * static_cast<float>(period);
}

void RemoteRateControl::UpdateMaxBitRateEstimate(float incomingKbps) {
  if (avg_max_bit_rate_ == -1.0f) {
    avg_max_bit_rate_ = incomingKbps;
  } else {
    avg_max_bit_rate_ = (1 - kMaxRateAlpha) * avg_max_bit_rate_ + kMaxRateAlpha * incomingKbps;
  }
  const float norm = std::max(avg_max_bit_rate_, 1.0f);
  var_max_bit_rate_ = (1 - kMaxRateAlpha) * var_max_bit_rate_ + kMaxRateAlpha *
                                                                    (avg_max_bit_rate_ - incomingKbps) *
                                                                    (avg_max_bit_rate_ - incomingKbps) / norm;
  var_max_bit_rate_ = std::min(std::max(var_max_bit_rate_, kMinMaxRateVar), kMaxMaxRateVar);
}

void RemoteRateControl::ChangeState(const RateControlInput& input, int64_t nowMs) {
  switch (input._bwState) {
    case kBwNormal:
      if (rate_control_state_ == kRcHold) {
        last_bit_rate_change_ = nowMs;
        ChangeState(kRcIncrease);
      }
      break;
    case kBwOverusing:
      if (rate_control_state_ != kRcDecrease) ChangeState(kRcDecrease);
      break;
    case kBwUnderusing:
      ChangeState(kRcHold);
      break;
  }
}

void RemoteRateControl::ChangeState(RateControlState newState) {
  came_from_state_ = rate_control_state_;
  rate_control_state_ = newState;
}

void RemoteRateControl::ChangeRegion(RateControlRegion region) {
  rate_control_region_ = region;
  beta_ = region == kRcNearMax ? kBetaNearMax : kBetaOther;
}

}  // namespace AVREST
