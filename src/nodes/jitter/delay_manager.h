// delay_manager.h: derives how much audio the adaptive PCM buffer should hold. It keeps a histogram
// of packet inter-arrival times (in 20 ms frames, probabilities scaled by 2^30) and takes as target
// the smallest inter-arrival time that later arrivals exceed with at most 5 % probability, raised
// by recurring delay peaks, the peak detector's hold level and the minimum delay, capped by the
// maximum delay and three quarters of the buffer. Levels are frame counts scaled by 256; lengths
// and delays are in samples of the stream.
// Threads: owned by an adaptive PCM buffer and used under the jitter node's lock only.
#pragma once

#include <cstdint>

#include "nodes/jitter/delay_peak_detector.h"

namespace PyxoJBM {

class DelayManager {
 public:
  static constexpr int kMaxIat = 128;
  static constexpr int kIatBins = kMaxIat + 1;
  static constexpr int kIatFactorStart = 32418;              // forgetting factor after a reset, Q15
  static constexpr int kIatFactorTarget = 32748;             // what each update moves it towards, Q15
  static constexpr int kLimitProbability = 53687091;         // 0.05 in Q30
  static constexpr int kLimitProbabilityStreaming = 536871;  // 0.0005 in Q30
  static constexpr int kCumulativeSumDrift = 2;
  static constexpr int kMaxStreamingPeakSeconds = 600;
  static constexpr int kDefaultRate = 8000;
  static constexpr int kDefaultPacketSamples = 160;

  // The peak detector is not owned and must outlive the manager.
  DelayManager(int maxPacketsInBuffer, DelayPeakDetector* peakDetector);
  virtual ~DelayManager() = default;
  DelayManager(const DelayManager&) = delete;
  DelayManager& operator=(const DelayManager&) = delete;

  virtual const uint32_t* iat_vector() const { return iat_vector_; }
  // One arriving packet; -1 for a rate below 1, else 0.
  virtual int Update(uint16_t sequence, uint32_t timestamp, int rate);
  // The base target from the histogram, raised by delay peaks; packets scaled by 256.
  virtual int CalculateTargetLevel(int iat);
  // -1 for a length below 1.
  virtual int SetPacketAudioLength(int samples);
  virtual int GetPacketAudioLength() const { return packet_len_samples_; }
  // -1 for a length below 1; tells the peak detector the frame duration in ms.
  virtual int SetAudioFrameLength(int samples);
  virtual int GetAudioFrameLength() const { return frame_len_samples_; }
  virtual void Reset();
  // Mean inter-arrival time above one frame, in parts per million.
  virtual int AverageIAT() const;
  virtual bool PeakFound() const { return peak_detector_.peak_found(); }
  virtual void UpdateCounters(int samples);
  virtual void ResetPacketIatCount() { packet_iat_count_samples_ = 0; }
  // Levels (packets scaled by 256) below and above which the buffer plays faster or slower.
  virtual void BufferLimits(int* lower, int* higher) const;
  virtual int TargetLevel() const { return target_level_; }
  // A value above the maximum delay or three quarters of the buffer becomes the maximum (0 when
  // none); true.
  virtual bool SetMinimumDelay(int samples);
  // 0 clears the maximum; a value below the minimum delay or one packet is refused (false).
  virtual bool SetMaximumDelay(int samples);
  virtual int least_required_delay_samp() const;
  virtual int base_target_level() const { return base_target_level_; }
  virtual void set_streaming_mode(bool on) { streaming_mode_ = on; }
  virtual int last_pack_cng_or_dtmf() const { return last_pack_cng_or_dtmf_; }
  virtual void set_last_pack_cng_or_dtmf(int v) { last_pack_cng_or_dtmf_ = v; }

  // Only the histogram, with the base target 4 and the target 1024.
  void ResetHistogram();
  int iat_factor() const { return iat_factor_; }
  int sample_rate() const { return sample_rate_; }
  int minimum_delay() const { return minimum_delay_samples_; }
  int maximum_delay() const { return maximum_delay_samples_; }
  int least_required_level() const { return least_required_level_; }

 private:
  void UpdateHistogram(int iat);
  void UpdateCumulativeSums(int packetSamples, uint16_t sequence);
  void LimitTargetLevel();

  int sample_rate_ = kDefaultRate;
  bool first_packet_received_ = false;
  const int max_packets_in_buffer_;
  uint32_t iat_vector_[kIatBins] = {};
  int iat_factor_ = kIatFactorStart;
  int packet_iat_count_samples_ = 0;
  int base_target_level_ = 4;
  int target_level_ = 4 << 8;
  int packet_len_samples_ = kDefaultPacketSamples;
  bool streaming_mode_ = false;
  uint16_t last_seq_no_ = 0;
  uint32_t last_timestamp_ = 0;
  int minimum_delay_samples_ = 0;
  int least_required_level_ = 4 << 8;
  int maximum_delay_samples_ = 0;
  int iat_cumulative_sum_ = 0;
  int max_iat_cumulative_sum_ = 0;
  int max_timer_samples_ = 0;
  DelayPeakDetector& peak_detector_;
  int last_pack_cng_or_dtmf_ = 1;
  int frame_len_samples_ = kDefaultRate / 50;
};

}  // namespace PyxoJBM
