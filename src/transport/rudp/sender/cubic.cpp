/*
 * Computes a congestion window in packets that follows a cubic curve over the time since the last
 * loss, but is never below a slower linear estimate. A loss stores the window as the peak and ends
 * the epoch; the next acknowledgement opens a new epoch from the window passed in. The caller
 * hands over its current window each time, and the result takes effect only if it adopts it.
 */
#include "transport/rudp/sender/cubic.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "transport/rudp/runtime/udt_entry.h"

namespace net {

namespace {
constexpr const char* kModule = "Cubic";
// The target is capped here: far past the origin point the cubic term leaves any useful window.
constexpr __int128 kMaxTargetCwnd = INT64_MAX;
}  // namespace

float Cubic::Beta() const {
  return (static_cast<float>(num_connections_) - 1.0f + kBeta) / static_cast<float>(num_connections_);
}

// Sets how many calls add one packet to the linear estimate. One connection gives 3 * 0.3 / 1.7,
// about 0.53, so an estimate of 10 needs 18 calls to reach 11.
float Cubic::Alpha() const {
  float beta = Beta();
  float n = static_cast<float>(num_connections_);
  return 3.0f * n * n * (1.0f - beta) / (1.0f + beta);
}

void Cubic::Reset() {
  epoch_start_ = 0;
  app_limited_start_ = 0;
  last_update_ = 0;
  last_cwnd_ = 0;
  last_max_cwnd_ = 0;
  acked_count_ = 0;
  estimated_tcp_cwnd_ = 0;
  origin_point_cwnd_ = 0;
  time_to_origin_point_ = 0;
  last_target_cwnd_ = 0;
}

void Cubic::OnApplicationLimited() {
  if (shift_epoch_when_app_limited_) {
    if (app_limited_start_ == 0) app_limited_start_ = VGetTickCount();
  } else {
    epoch_start_ = 0;
  }
}

int64_t Cubic::CongestionWindowAfterPacketLoss(uint64_t cwnd) {
  last_max_cwnd_ = cwnd;
  epoch_start_ = 0;
  return static_cast<int64_t>(static_cast<float>(cwnd) * Beta());
}

uint64_t Cubic::CongestionWindowAfterAck(uint64_t cwnd, uint32_t delayMin) {
  ++acked_count_;
  uint32_t now = VGetTickCount();
  // The call is already counted above, so the linear estimate catches up on the next full pass.
  if (cwnd == last_cwnd_ && now - last_update_ <= kMaxTimeWithoutUpdateMs) {
    return std::max(estimated_tcp_cwnd_, last_target_cwnd_);
  }
  last_cwnd_ = cwnd;
  last_update_ = now;

  if (epoch_start_ == 0) {
    epoch_start_ = now;
    acked_count_ = 1;
    estimated_tcp_cwnd_ = cwnd;
    // A peak of 100 and a window of 70 give cbrt(kCubeFactor * 30) = 5439, about 5.3 s until the
    // curve is back at 100.
    if (last_max_cwnd_ > cwnd) {
      time_to_origin_point_ =
          static_cast<uint32_t>(std::cbrt(static_cast<double>(kCubeFactor * (last_max_cwnd_ - cwnd))));
      origin_point_cwnd_ = last_max_cwnd_;
    } else {
      time_to_origin_point_ = 0;
      origin_point_cwnd_ = cwnd;
    }
  } else if (shift_epoch_when_app_limited_ && app_limited_start_ != 0) {
    // Moving the epoch forward by the idle time keeps the curve from growing over it.
    uint32_t shift = now - app_limited_start_;
    epoch_start_ += shift;
    app_limited_start_ = 0;
    UDT_LOG(UDT_LOG_ERROR, kModule, "Shifting epoch for quiescence by %u", shift);
  }

  if (estimated_tcp_cwnd_ == 0) {
    UDT_LOG(UDT_LOG_ERROR, kModule, "estimated_tcp_congestion_window_ is invalid!");
    return 0;
  }

  // 1/1024 s since the epoch started, one RTT ahead.
  int64_t elapsed = (static_cast<int64_t>(now) + delayMin - epoch_start_) * 1024 / 1000;
  // Positive before the origin point, which puts the target below it; negative afterwards, so
  // subtracting delta lifts the target above it.
  int64_t offset = static_cast<int64_t>(time_to_origin_point_) - elapsed;
  // 410 * offset^3 leaves 64 bits after about 4.7 minutes without a loss; 128 bits hold it for any
  // 32-bit tick span.
  __int128 delta =
      (static_cast<__int128>(kCubeCongestionWindowScale) * offset * offset * offset) >> kCubeScale;
  __int128 target = static_cast<__int128>(origin_point_cwnd_) - delta;
  target = std::clamp<__int128>(target, 0, kMaxTargetCwnd);
  uint64_t target_cwnd = static_cast<uint64_t>(target);

  float alpha = Alpha();
  uint64_t required = static_cast<uint64_t>(static_cast<float>(estimated_tcp_cwnd_) / alpha);
  while (required > 0 && acked_count_ >= required) {
    acked_count_ -= required;
    ++estimated_tcp_cwnd_;
    required = static_cast<uint64_t>(static_cast<float>(estimated_tcp_cwnd_) / alpha);
  }

  last_target_cwnd_ = target_cwnd;
  uint64_t result = std::max(target_cwnd, estimated_tcp_cwnd_);
  UDT_LOG(UDT_LOG_DEBUG, kModule, "Final target congestion_window: %" PRIu64, result);
  return result;
}

}  // namespace net
