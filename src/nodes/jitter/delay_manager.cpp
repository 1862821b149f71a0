#include "nodes/jitter/delay_manager.h"

#include <algorithm>
#include <cstdlib>

namespace PyxoJBM {

namespace {

constexpr int64_t kQ30One = int64_t{1} << 30;
constexpr int kHistogramStart = 16386;  // a little over 1 in Q14, so the start sums to 1 in Q30

bool IsNewerSequence(uint16_t a, uint16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0;
}

}  // namespace

DelayManager::DelayManager(int maxPacketsInBuffer, DelayPeakDetector* peakDetector)
    : max_packets_in_buffer_(maxPacketsInBuffer), peak_detector_(*peakDetector) {
  Reset();
}

void DelayManager::ResetHistogram() {
  for (int i = 0; i < kIatBins; ++i) {
    iat_vector_[i] = i + 1 < 31 ? static_cast<uint32_t>((kHistogramStart >> (i + 1)) << 16) : 0u;
  }
  base_target_level_ = 4;
  target_level_ = base_target_level_ << 8;
}

void DelayManager::Reset() {
  sample_rate_ = kDefaultRate;
  packet_len_samples_ = kDefaultPacketSamples;
  streaming_mode_ = false;
  peak_detector_.Reset();
  ResetHistogram();
  iat_factor_ = kIatFactorStart;
  packet_iat_count_samples_ = 0;
  iat_cumulative_sum_ = 0;
  max_iat_cumulative_sum_ = 0;
  max_timer_samples_ = 0;
  last_pack_cng_or_dtmf_ = 1;
  frame_len_samples_ = sample_rate_ / 50;
}

int DelayManager::Update(uint16_t sequence, uint32_t timestamp, int rate) {
  if (rate < 1) return -1;
  if (rate != sample_rate_) {
    sample_rate_ = rate;
    SetAudioFrameLength(frame_len_samples_);
  }
  if (!first_packet_received_) {
    last_seq_no_ = sequence;
    last_timestamp_ = timestamp;
    first_packet_received_ = true;
    return 0;
  }
  int packetSamples = packet_len_samples_;
  const uint16_t seqDiff = static_cast<uint16_t>(sequence - last_seq_no_);
  if (static_cast<int32_t>(timestamp - last_timestamp_) > 0 && static_cast<int16_t>(seqDiff) > 0) {
    packetSamples = static_cast<int>((timestamp - last_timestamp_) / seqDiff);
  }
  if (packetSamples >= 1) {
    int iat = (packet_iat_count_samples_ + packetSamples / 2) / packetSamples;
    if (streaming_mode_) UpdateCumulativeSums(packetSamples, sequence);
    if (IsNewerSequence(sequence, static_cast<uint16_t>(last_seq_no_ + 1))) {
      iat -= static_cast<uint16_t>(sequence - last_seq_no_ - 1);
      iat = std::max(iat, 0);
    } else if (!IsNewerSequence(sequence, last_seq_no_)) {
      iat += static_cast<uint16_t>(last_seq_no_ + 1 - sequence);
    }
    const int framesPerPacket = frame_len_samples_ > 0 ? packet_len_samples_ / frame_len_samples_ : 1;
    const int64_t iatFrames = std::min<int64_t>(static_cast<int64_t>(framesPerPacket) * iat, kMaxIat);
    UpdateHistogram(static_cast<int>(iatFrames));
    target_level_ = CalculateTargetLevel(static_cast<int>(iatFrames));
    if (streaming_mode_) target_level_ = std::max(target_level_, max_iat_cumulative_sum_);
    LimitTargetLevel();
  }
  packet_iat_count_samples_ = 0;
  last_seq_no_ = sequence;
  last_timestamp_ = timestamp;
  return 0;
}

void DelayManager::UpdateCumulativeSums(int packetSamples, uint16_t sequence) {
  const int iatQ8 = static_cast<int>((static_cast<int64_t>(packet_iat_count_samples_) << 8) / packetSamples);
  iat_cumulative_sum_ += iatQ8 - (static_cast<int>(static_cast<uint16_t>(sequence - last_seq_no_)) << 8);
  iat_cumulative_sum_ -= kCumulativeSumDrift;
  iat_cumulative_sum_ = std::max(iat_cumulative_sum_, 0);
  if (iat_cumulative_sum_ > max_iat_cumulative_sum_) {
    max_iat_cumulative_sum_ = iat_cumulative_sum_;
    max_timer_samples_ = 0;
  }
  if (static_cast<int64_t>(max_timer_samples_) >
      static_cast<int64_t>(sample_rate_) * kMaxStreamingPeakSeconds) {
    max_iat_cumulative_sum_ -= kCumulativeSumDrift;
  }
}

void DelayManager::UpdateHistogram(int iat) {
  int64_t sum = 0;
  for (uint32_t& bin : iat_vector_) {
    bin = static_cast<uint32_t>((static_cast<uint64_t>(bin) * static_cast<uint64_t>(iat_factor_)) >> 15);
    sum += bin;
  }
  const uint32_t gain = static_cast<uint32_t>(32768 - iat_factor_) << 15;
  iat_vector_[iat] += gain;
  sum += gain;
  int64_t deviation = sum - kQ30One;
  const int64_t sign = deviation > 0 ? -1 : 1;
  for (int i = 0; i < kIatBins && deviation != 0; ++i) {
    const int64_t correction = sign * std::min<int64_t>(std::llabs(deviation), iat_vector_[i] >> 4);
    iat_vector_[i] = static_cast<uint32_t>(static_cast<int64_t>(iat_vector_[i]) + correction);
    deviation += correction;
  }
  iat_factor_ += (kIatFactorTarget - iat_factor_) >> 2;
}

int DelayManager::CalculateTargetLevel(int iat) {
  const int64_t limit = streaming_mode_ ? kLimitProbabilityStreaming : kLimitProbability;
  int index = 0;
  int64_t sum = kQ30One - iat_vector_[0];
  do {
    ++index;
    sum -= iat_vector_[index];
  } while (sum > limit && index < kIatBins - 1);
  base_target_level_ = index;
  int target = index;
  const bool peak = peak_detector_.Update(iat, index);
  if (peak || peak_detector_.GetArqScenePeak()) target = std::max(target, peak_detector_.MaxPeakHeight());
  target_level_ = std::max(target, 1) << 8;
  return target_level_;
}

void DelayManager::LimitTargetLevel() {
  least_required_level_ = target_level_;
  const int hold = peak_detector_.SlowlyDownCalculateLevel();
  if (hold > 0) target_level_ = std::max(target_level_, hold);
  if (frame_len_samples_ > 0) {
    const int64_t minimum = (static_cast<int64_t>(minimum_delay_samples_) << 8) / frame_len_samples_;
    target_level_ = static_cast<int>(std::max<int64_t>(target_level_, minimum));
    if (maximum_delay_samples_ > 0) {
      const int64_t maximum = (static_cast<int64_t>(maximum_delay_samples_) << 8) / frame_len_samples_;
      target_level_ = static_cast<int>(std::min<int64_t>(target_level_, maximum));
    }
  }
  const int bufferCap = 3 * max_packets_in_buffer_ * 256 / 4;
  target_level_ = std::min(target_level_, bufferCap);
  target_level_ = std::max(target_level_, 256);
}

int DelayManager::SetPacketAudioLength(int samples) {
  if (samples < 1) return -1;
  packet_len_samples_ = samples;
  packet_iat_count_samples_ = 0;
  return 0;
}

int DelayManager::SetAudioFrameLength(int samples) {
  if (samples < 1) return -1;
  frame_len_samples_ = samples;
  if (sample_rate_ > 0) {
    peak_detector_.SetPacketAudioLength(
        static_cast<int>(static_cast<int64_t>(samples) * 1000 / sample_rate_));
  }
  packet_iat_count_samples_ = 0;
  return 0;
}

int DelayManager::AverageIAT() const {
  int64_t sumQ24 = 0;
  for (int i = 0; i < kIatBins; ++i) sumQ24 += static_cast<int64_t>(iat_vector_[i] >> 6) * i;
  sumQ24 -= int64_t{1} << 24;
  return static_cast<int>(((sumQ24 >> 7) * 15625) >> 11);
}

void DelayManager::UpdateCounters(int samples) {
  packet_iat_count_samples_ += samples;
  max_timer_samples_ += samples;
  if (sample_rate_ > 0) {
    peak_detector_.IncrementCounter(static_cast<int>(static_cast<int64_t>(samples) * 1000 / sample_rate_));
  }
}

void DelayManager::BufferLimits(int* lower, int* higher) const {
  if (!lower || !higher) return;
  const int window = packet_len_samples_ >= 1 && frame_len_samples_ > 0
                         ? (std::max(packet_len_samples_, kDefaultPacketSamples) << 8) / frame_len_samples_
                         : 32767;
  *lower = target_level_ * 3 / 4;
  *higher = std::max(target_level_, *lower + window);
}

bool DelayManager::SetMinimumDelay(int samples) {
  const int64_t bufferCap = 3 * static_cast<int64_t>(packet_len_samples_) * max_packets_in_buffer_ / 4;
  if ((maximum_delay_samples_ > 0 && samples > maximum_delay_samples_) || samples > bufferCap) {
    samples = maximum_delay_samples_;
  }
  minimum_delay_samples_ = samples;
  return true;
}

bool DelayManager::SetMaximumDelay(int samples) {
  if (samples == 0) {
    maximum_delay_samples_ = 0;
    return true;
  }
  if (samples < minimum_delay_samples_ || samples < packet_len_samples_) return false;
  maximum_delay_samples_ = samples;
  return true;
}

int DelayManager::least_required_delay_samp() const {
  return (least_required_level_ >> 8) * frame_len_samples_;
}

}  // namespace PyxoJBM
