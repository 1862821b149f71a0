#include "nodes/jitter/statistics_calculator.h"

namespace PyxoJBM {

namespace {

constexpr uint32_t kReportWindowSeconds = 60;

}  // namespace

void StatisticsCalculator::IncreaseCounter(uint32_t samples, int rate) {
  timestamps_since_last_report_ += samples;
  if (rate > 0 && timestamps_since_last_report_ > static_cast<uint32_t>(rate) * kReportWindowSeconds) {
    ResetMcu();
  }
}

void StatisticsCalculator::StoreWaitingTime(uint32_t ms) {
  waiting_times_[next_waiting_time_index_] = ms;
  next_waiting_time_index_ = (next_waiting_time_index_ + 1) % kLenWaitingTimes;
  if (len_waiting_times_ < kLenWaitingTimes) ++len_waiting_times_;
}

uint32_t StatisticsCalculator::CalculateQ14Ratio(uint32_t numerator, uint32_t denominator) {
  if (numerator == 0) return 0;
  if (numerator >= denominator) return kQ14One;
  return static_cast<uint32_t>((static_cast<uint64_t>(numerator) << 14) / denominator);
}

void StatisticsCalculator::GetNetworkStatistics(NetEqNetworkStatistics* out) {
  if (!out) return;
  const uint32_t den = timestamps_since_last_report_;
  out->current_packet_loss_rate = CalculateQ14Ratio(lost_samples_, den);
  out->current_discard_rate = CalculateQ14Ratio(discarded_samples_, den);
  out->current_expand_rate = CalculateQ14Ratio(expanded_voice_samples_, den);
  out->current_pcm_expand_rate = CalculateQ14Ratio(expanded_pcm_samples_, den);
  out->current_preemptive_rate = CalculateQ14Ratio(preemptive_samples_, den);
  out->current_accelerate_rate = CalculateQ14Ratio(accelerate_samples_, den);
  Reset();
  ResetMcu();
}

void StatisticsCalculator::WaitingTimes(std::vector<int>* out) {
  if (!out) return;
  out->assign(waiting_times_, waiting_times_ + len_waiting_times_);
  ResetWaitingTimeStatistics();
}

void StatisticsCalculator::Reset() {
  preemptive_samples_ = 0;
  accelerate_samples_ = 0;
  expanded_voice_samples_ = 0;
  expanded_pcm_samples_ = 0;
}

void StatisticsCalculator::ResetMcu() {
  discarded_samples_ = 0;
  lost_samples_ = 0;
  timestamps_since_last_report_ = 0;
}

void StatisticsCalculator::ResetWaitingTimeStatistics() {
  for (uint32_t& w : waiting_times_) w = 0;
  len_waiting_times_ = 0;
  next_waiting_time_index_ = 0;
}

}  // namespace PyxoJBM
