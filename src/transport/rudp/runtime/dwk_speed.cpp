#include "transport/rudp/runtime/dwk_speed.h"

#include "transport/rudp/runtime/udt_entry.h"

CDWKSpeed::CDWKSpeed(uint32_t weight) : weight_(weight) {}

void CDWKSpeed::AddSample(uint32_t bytes) {
  if (start_tick_.load(std::memory_order_relaxed) == 0)
    start_tick_.store(VGetTickCount(), std::memory_order_relaxed);
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
  packets_.fetch_add(1, std::memory_order_relaxed);
}

uint32_t CDWKSpeed::CalculateSpeed() {
  uint32_t now = VGetTickCount();
  int32_t dt = static_cast<int32_t>(now - start_tick_.load(std::memory_order_relaxed));
  uint32_t bytes = bytes_.exchange(0, std::memory_order_relaxed);
  packets_.store(0, std::memory_order_relaxed);
  if (dt >= 1) {
    uint64_t instant = static_cast<uint64_t>(weight_) * bytes * 8000 / static_cast<uint64_t>(dt);
    uint32_t speed =
        static_cast<uint32_t>((10 - weight_) * static_cast<uint64_t>(speed_.load()) / 10 + instant / 10240);
    speed_.store(speed, std::memory_order_relaxed);
    start_tick_.store(now, std::memory_order_relaxed);
  }
  return speed_.load(std::memory_order_relaxed);
}

uint32_t CDWKSpeed::GetPacketCount() const {
  uint32_t now = VGetTickCount();
  uint32_t start = start_tick_.load(std::memory_order_relaxed);
  int32_t dt = static_cast<int32_t>(now - start);
  if (dt <= 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(packets_.load(std::memory_order_relaxed)) * 1000 /
                               static_cast<uint32_t>(dt));
}
