#include "transport/rudp/runtime/dwk_rtt.h"

#include "transport/rudp/runtime/udt_entry.h"

namespace {
constexpr const char* kModule = "DWKRTT";
}

CDWKRTT::CDWKRTT(uint32_t w, uint32_t v) : w_(w), v_(v) {}

void CDWKRTT::AddRTT(uint32_t s) {
  uint32_t smoothed;
  uint32_t d;
  if (!seen_first_) {
    smoothed = s;
    min_rtt_ = s;
    seen_first_ = true;
    d = 0;
  } else {
    uint32_t old = smoothed_.load(std::memory_order_relaxed);
    smoothed = old * (10 - w_) / 10 + w_ * s / 10;
    if (min_rtt_ > s) {
      min_rtt_ = s;
    } else if (s > min_rtt_ + kMinRiseThresholdMs) {
      min_rtt_ += (s - min_rtt_) / 20;
    }
    d = smoothed > s ? smoothed - s : s - smoothed;
  }
  smoothed_.store(smoothed, std::memory_order_relaxed);
  uint32_t dev = deviation_.load(std::memory_order_relaxed);
  dev = dev * (10 - v_) / 10 + v_ * d / 10;
  deviation_.store(dev, std::memory_order_relaxed);
  UDT_LOG(UDT_LOG_DEBUG, kModule, "RTT:%u,RTTD:%u", smoothed, dev);
  sum_ += s;
  ++count_;
}

void CDWKRTT::SetHelloRTT(uint32_t rtt) {
  hello_rtt_.store(rtt, std::memory_order_relaxed);
  UDT_LOG(UDT_LOG_DEBUG, kModule, "SetHelloRTT uHelloRTT:%u", rtt);
}

uint32_t CDWKRTT::GetRTT() const {
  uint32_t hello = hello_rtt_.load(std::memory_order_relaxed);
  uint32_t smoothed = smoothed_.load(std::memory_order_relaxed);
  return hello > smoothed + kHelloRTTMarginMs ? hello : smoothed;
}

uint32_t CDWKRTT::GetRTO() const {
  return GetRTT() + GetRTTD() * rto_factor_.load(std::memory_order_relaxed);
}

uint32_t CDWKRTT::GetAvgRTT() {
  uint32_t avg = count_ ? sum_ / count_ : 0;
  sum_ = 0;
  count_ = 0;
  return avg;
}
