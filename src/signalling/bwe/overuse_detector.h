// overuse_detector.h: OveruseDetector decides from the arrival times of received media packets
// whether the path from their sender is over-used, under-used or normal. Packets are grouped into
// frames by their send time stamps; the spacing of frames at the receiver against their spacing at
// the sender goes through a two-state Kalman filter (slope and offset), and the offset trend,
// scaled by the number of frame pairs seen, is held against a threshold that the rate controller's
// region moves.
// Three refinements can be switched: a median filter that replaces outlying delay samples by the
// median of the last seven (median flag), grouping of packets whose time stamps lie within 5 ms
// (time flag), and scaling of the process noise by the shortest recent frame period (scale flag,
// on by default).
// Threads: not thread-safe; its user calls it from one thread (under the user's lock). Nothing is
// allocated after construction.
#pragma once

#include <cstdint>

#include "signalling/bwe/bwe_types.h"

namespace AVREST {

struct OverUseDetectorOptions {
  double initial_slope = 8.0 / 512.0;
  double initial_offset = 0.0;
  double initial_e[2][2] = {{100.0, 0.0}, {0.0, 1e-1}};
  double initial_process_noise[2] = {1e-10, 1e-2};
  double initial_avg_noise = 0.0;
  double initial_var_noise = 50.0;
  double initial_threshold = 25.0;
};

class OveruseDetector {
 public:
  static constexpr uint16_t kMaxDeltas = 1000;
  static constexpr int kDeltaCountForScale = 60;
  static constexpr int kFrameHistory = 60;
  static constexpr int kMedianWindow = 7;
  static constexpr uint32_t kMaxWindowCount = 1001;
  static constexpr double kOverUsingTimeMs = 100.0;
  static constexpr int64_t kGroupingSpanMs = 5;

  struct FrameSample {
    uint32_t size = 0;
    int64_t complete_time_ms = -1;  // arrival of the frame's last packet
    int64_t timestamp = -1;         // a 90 kHz media time stamp
    int64_t timestamp_ms = -1;
  };

  explicit OveruseDetector(const OverUseDetectorOptions& options);

  // One received packet. An out-of-order packet (a ms time stamp not above the current frame's,
  // or a 90 kHz one that went back or wrapped) only counts as received.
  void Update(uint16_t packetSize, int64_t timestampMs, uint32_t timestamp, int64_t arrivalMs);
  BandwidthUsage State() const { return hypothesis_; }
  double NoiseVar() const { return var_noise_; }
  // -1 before the first packet.
  int64_t time_of_last_received_packet() const { return time_of_last_received_packet_; }
  // Regions 0 and 1 halve the initial threshold, region 2 restores it; other values are ignored.
  void SetRateControlRegion(RateControlRegion region);
  void SetMedianAndTimeAndScaleAbility(bool median, bool time, bool scale);
  // Read by the next SetRateControlRegion.
  void SetInitialThreshold(double threshold) { options_.initial_threshold = threshold; }

  // Read-only views for tests and diagnostics.
  double Offset() const { return offset_; }
  double Slope() const { return slope_; }
  double Threshold() const { return threshold_; }
  uint16_t NumOfDeltas() const { return num_of_deltas_; }
  const FrameSample& CurrentFrame() const { return current_frame_; }
  const FrameSample& PreviousFrame() const { return prev_frame_; }

  // The median of the first n values (quickselect in place; the order of the values changes);
  // -1.0 for no array or n < 1.
  static double GetMidIndex(double* values, int n);
  // Mean and variance (divisor n - 1) of n >= 2 values.
  static bool MeanVar(const double* values, int n, double& mean, double& variance);

 private:
  void SwitchTimeBase();
  bool PacketInOrder(uint32_t timestamp, int64_t timestampMs) const;
  static bool InOrderTimestamp(uint32_t timestamp, uint32_t previous);
  // The frame pair's deltas; false when the send-time delta is not positive (the pair is skipped).
  bool TimeDeltas(const FrameSample& current, const FrameSample& prev, int64_t& tDelta, double& tsDelta);
  double UpdateMinFramePeriod(double tsDelta);
  // The delay sample after the median filter (when on).
  double FilterSample(double sample);
  void UpdateKalman(int64_t tDelta, double tsDelta, uint32_t currentSize, uint32_t prevSize);
  void UpdateNoiseEstimate(double residual, double minFramePeriod, bool stableState);
  BandwidthUsage Detect(double tsDelta);
  // The filter back at its options, for a covariance that stopped being positive semi-definite.
  void ResetFilter();
  static double CurrentDrift() { return 1.0; }
  static int Partition(double* values, int low, int high);
  static void Swap(double& a, double& b);

  OverUseDetectorOptions options_;
  FrameSample current_frame_;
  FrameSample prev_frame_;
  uint16_t num_of_deltas_ = 0;
  double slope_;
  double offset_;
  double E_[2][2];
  double process_noise_[2];
  double avg_noise_;
  double var_noise_;
  double threshold_;
  // The recent send-time deltas, oldest first from ts_delta_first_.
  double ts_delta_hist_[kFrameHistory] = {};
  int ts_delta_first_ = 0;
  int ts_delta_count_ = 0;
  double prev_offset_ = 0.0;
  double time_over_using_ = -1.0;
  uint16_t over_use_counter_ = 0;
  BandwidthUsage hypothesis_ = kBwNormal;
  int64_t time_of_last_received_packet_ = -1;
  // Median filter.
  double window_[kMedianWindow] = {};
  double working_[kMedianWindow] = {};
  uint32_t window_count_ = 0;
  bool median_filter_ = false;
  bool scale_ = true;
  bool time_grouping_ = false;
  double accepted_mean_ = 0.0;
  double accepted_var_ = 0.0;
  double accepted_std_ = 0.0;
  double outlier_threshold_ = 25.0;
  uint64_t accepted_count_ = 0;
};

}  // namespace AVREST
