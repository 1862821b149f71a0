// dwk_rtt.h: the sender's smoothed RTT, deviation, slowly rising minimum and RTO.
// Threads: fed on the owner's network task; GetRTT may also be read by the board's callers on other
// threads (the values it reads are atomic words).
#pragma once

#include <atomic>
#include <cstdint>

class CDWKRTT {
 public:
  static constexpr uint32_t kHelloRTTMarginMs = 50;  // the hello RTT wins above smoothed + this
  static constexpr uint32_t kMinRiseThresholdMs = 50;
  static constexpr uint16_t kDefaultRTOFactor = 4;

  // w and v are the weights of a new sample in tenths.
  CDWKRTT(uint32_t w, uint32_t v);

  void AddRTT(uint32_t sample);
  void SetHelloRTT(uint32_t rtt);
  uint32_t GetRTT() const;
  uint32_t GetRTO() const;
  uint32_t GetRTTD() const { return deviation_.load(std::memory_order_relaxed); }
  uint32_t GetMinRTT() const { return min_rtt_; }
  // Average of the samples since the previous call (0 when none); restarts the average.
  uint32_t GetAvgRTT();
  void SetRTOFactor(uint16_t f) { rto_factor_ = f; }

 private:
  std::atomic<uint32_t> hello_rtt_{0};
  std::atomic<uint32_t> smoothed_{0};
  uint32_t w_;
  std::atomic<uint32_t> deviation_{0};
  uint32_t v_;
  bool seen_first_ = false;
  uint32_t min_rtt_ = 0;
  uint32_t sum_ = 0;
  uint32_t count_ = 0;
  std::atomic<uint16_t> rto_factor_{kDefaultRTOFactor};
};
