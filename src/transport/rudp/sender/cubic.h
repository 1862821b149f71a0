// cubic.h: CUBIC congestion window calculator (window in whole packets, time from VGetTickCount).
// Threads: not thread-safe; the congestion controller calls it under its own lock.
#pragma once

#include <cstdint>

namespace net {

class Cubic {
 public:
  static constexpr float kBeta = 0.7f;
  static constexpr int kCubeScale = 41;
  static constexpr int64_t kCubeCongestionWindowScale = 410;
  static constexpr uint64_t kCubeFactor = (uint64_t{1} << kCubeScale) / kCubeCongestionWindowScale;
  static constexpr uint32_t kMaxTimeWithoutUpdateMs = 30;

  Cubic() = default;

  void SetNumConnections(int32_t n) { num_connections_ = n; }
  float Beta() const;
  float Alpha() const;
  void Reset();
  void OnApplicationLimited();
  int64_t CongestionWindowAfterPacketLoss(uint64_t cwnd);
  uint64_t CongestionWindowAfterAck(uint64_t cwnd, uint32_t delayMin);

  uint32_t GetTimeToOriginPoint() const { return time_to_origin_point_; }
  uint32_t GetEpochStart() const { return epoch_start_; }

 private:
  int32_t num_connections_ = 1;
  uint32_t epoch_start_ = 0;
  uint32_t app_limited_start_ = 0;
  uint32_t last_update_ = 0;
  uint64_t last_cwnd_ = 0;
  uint64_t last_max_cwnd_ = 0;
  uint64_t acked_count_ = 0;
  uint64_t estimated_tcp_cwnd_ = 0;
  uint64_t origin_point_cwnd_ = 0;
  uint32_t time_to_origin_point_ = 0;  // 1/1024 s
  uint64_t last_target_cwnd_ = 0;
  bool shift_epoch_when_app_limited_ = true;
};

}  // namespace net
