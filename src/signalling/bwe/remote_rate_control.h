// remote_rate_control.h: RemoteRateControl turns the over-use detector's verdicts and the incoming
// bit rate into a target bit rate: it holds while the path is under-used, increases (faster while
// the maximum is unknown, slower near it) while it is normal, and decreases to a share of the
// incoming rate on over-use, learning the average maximum on the way. The estimate becomes valid
// once incoming rate has been seen for more than 500 ms, and it stays within the configured bounds.
// Threads: not thread-safe; its owner calls it from one thread (under the owner's lock).
#pragma once

#include <cstdint>

#include "signalling/bwe/bwe_types.h"

namespace AVREST {

class RemoteRateControl {
 public:
  static constexpr uint32_t kDefaultMaxBitRate = 4000000;
  static constexpr uint32_t kInitialBitRate = 115000;

  explicit RemoteRateControl(uint32_t minBitrate);

  // Every field but the minimum back to its first value.
  void Reset();
  bool ValidEstimate() const { return initialized_bit_rate_; }
  uint32_t LatestEstimate() const { return current_bit_rate_; }
  // Whether a further over-use may lower the rate again now: after max(min(rtt, 200), 10) ms since
  // the last change, or while the estimate exceeds the incoming rate by more than 105 %.
  bool TimeToReduceFurther(int64_t nowMs, uint32_t incomingBitrate) const;
  void SetRtt(uint32_t rttMs) { rtt_ = rttMs; }
  // Takes one input (an over-use waiting is kept, only its rate and noise refreshed); the region.
  RateControlRegion Update(const RateControlInput* input, int64_t nowMs);
  uint32_t UpdateBandwidthEstimate(int64_t nowMs);
  // 0, or -1 when min > max (nothing changes); the estimate is clamped into the new bounds.
  int32_t SetConfiguredBitRates(uint32_t minBitrate, uint32_t maxBitrate);

  // Read-only views for tests and diagnostics.
  RateControlState State() const { return rate_control_state_; }
  RateControlState CameFromState() const { return came_from_state_; }
  RateControlRegion Region() const { return rate_control_region_; }
  float AvgMaxBitRateKbps() const { return avg_max_bit_rate_; }
  float VarMaxBitRate() const { return var_max_bit_rate_; }
  float Beta() const { return beta_; }
  int64_t LastBitRateChange() const { return last_bit_rate_change_; }
  uint32_t MinBitRate() const { return min_configured_bit_rate_; }
  uint32_t MaxBitRate() const { return max_configured_bit_rate_; }

 private:
  uint32_t ChangeBitRate(uint32_t currentBitRate, uint32_t incomingBitRate, double noiseVar, int64_t nowMs);
  double RateIncreaseFactor(int64_t nowMs, int64_t lastMs, uint32_t reactionTimeMs, double noiseVar) const;
  void UpdateChangePeriod(int64_t nowMs);
  void UpdateMaxBitRateEstimate(float incomingBitRateKbps);
  void ChangeState(const RateControlInput& input, int64_t nowMs);
  void ChangeState(RateControlState newState);
  void ChangeRegion(RateControlRegion region);
  uint32_t Clamp(uint32_t bitRate) const;

  uint32_t min_configured_bit_rate_;
  uint32_t max_configured_bit_rate_ = kDefaultMaxBitRate;
  uint32_t current_bit_rate_ = kInitialBitRate;
  uint32_t max_hold_rate_ = 0;
  float avg_max_bit_rate_ = -1.0f;
  float var_max_bit_rate_ = 0.4f;
  RateControlState rate_control_state_ = kRcHold;
  RateControlState came_from_state_ = kRcDecrease;
  RateControlRegion rate_control_region_ = kRcMaxUnknown;
  int64_t last_bit_rate_change_ = -1;
  RateControlInput current_input_{kBwNormal, 0, 1.0};
  bool updated_ = false;
  int64_t time_first_incoming_estimate_ = -1;
  bool initialized_bit_rate_ = false;
  float avg_change_period_ = 1000.0f;
  int64_t last_change_ms_ = -1;
  float beta_ = 0.9f;
  uint32_t rtt_ = 200;
};

}  // namespace AVREST
