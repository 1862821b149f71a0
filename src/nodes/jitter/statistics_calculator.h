// statistics_calculator.h: the playout statistics of one adaptive PCM buffer: samples added or
// removed by time scaling, concealed by the decoder or by the buffer, discarded and lost, and the
// waiting times of taken frames. Every report turns them into rates scaled by 2^14 (16384 = 100 %)
// of the samples played since the last report.
// Threads: owned by its adaptive buffer and used under the jitter node's lock only.
#pragma once

#include <cstdint>
#include <vector>

namespace PyxoJBM {

// Rates scaled by 2^14.
struct NetEqNetworkStatistics {
  uint32_t current_packet_loss_rate;
  uint32_t current_discard_rate;
  uint32_t current_expand_rate;      // frames the decoder concealed
  uint32_t current_pcm_expand_rate;  // blocks the buffer concealed
  uint32_t current_preemptive_rate;
  uint32_t current_accelerate_rate;
};

class StatisticsCalculator {
 public:
  static constexpr int kLenWaitingTimes = 100;
  static constexpr uint32_t kQ14One = 16384;

  StatisticsCalculator() = default;
  virtual ~StatisticsCalculator() = default;

  void PreemptiveExpandedSamples(uint32_t n) { preemptive_samples_ += n; }
  void AcceleratedSamples(uint32_t n) { accelerate_samples_ += n; }
  void ExpandedVoiceSamples(uint32_t n) { expanded_voice_samples_ += n; }
  void ExpandPcmSamples(uint32_t n) { expanded_pcm_samples_ += n; }
  void PacketsDiscarded(uint32_t n) { discarded_samples_ += n; }
  void LostSamples(uint32_t n) { lost_samples_ += n; }

  // Counts played samples; past one minute of them the discard and loss counts start again.
  void IncreaseCounter(uint32_t samples, int rate);
  // Stored at the next of 100 places, the oldest overwritten.
  void StoreWaitingTime(uint32_t ms);
  // The six rates (null ignored); then every count but the waiting times starts again.
  void GetNetworkStatistics(NetEqNetworkStatistics* out);
  // 0 for a zero numerator (whatever the denominator), 16384 when it reaches the denominator.
  static uint32_t CalculateQ14Ratio(uint32_t numerator, uint32_t denominator);
  // Copies the stored waiting times (null ignored), then forgets them.
  void WaitingTimes(std::vector<int>* out);

  void Reset();
  void ResetMcu();
  void ResetWaitingTimeStatistics();

  uint32_t preemptive_samples() const { return preemptive_samples_; }
  uint32_t accelerate_samples() const { return accelerate_samples_; }
  uint32_t expanded_voice_samples() const { return expanded_voice_samples_; }
  uint32_t expanded_pcm_samples() const { return expanded_pcm_samples_; }
  uint32_t discarded_samples() const { return discarded_samples_; }
  uint32_t lost_samples() const { return lost_samples_; }
  uint32_t timestamps_since_last_report() const { return timestamps_since_last_report_; }
  int len_waiting_times() const { return len_waiting_times_; }

 private:
  uint32_t preemptive_samples_ = 0;
  uint32_t accelerate_samples_ = 0;
  uint32_t expanded_voice_samples_ = 0;
  uint32_t expanded_pcm_samples_ = 0;
  uint32_t discarded_samples_ = 0;
  uint32_t lost_samples_ = 0;
  uint32_t timestamps_since_last_report_ = 0;
  uint32_t waiting_times_[kLenWaitingTimes] = {};
  int len_waiting_times_ = 0;
  int next_waiting_time_index_ = 0;
};

}  // namespace PyxoJBM
