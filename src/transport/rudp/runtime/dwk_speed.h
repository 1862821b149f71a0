// dwk_speed.h: counts bytes and packets between two readings and turns them into a smoothed rate.
// Threads: AddSample runs on the sender's (or receiver's) thread; the board's getters call
// GetPacketCount and CalculateSpeed from the reporting thread, so the counters are atomic words.
#pragma once

#include <atomic>
#include <cstdint>

class CDWKSpeed {
 public:
  // weight: share of the new reading in tenths (the layer passes 10).
  explicit CDWKSpeed(uint32_t weight);

  void AddSample(uint32_t bytes);
  // Kibibits per second; always clears the byte and packet counts.
  uint32_t CalculateSpeed();
  // Packets per second since the start tick; nothing is reset.
  uint32_t GetPacketCount() const;

 private:
  std::atomic<uint32_t> speed_{0};
  std::atomic<uint32_t> start_tick_{0};  // 0 = not started
  std::atomic<uint32_t> bytes_{0};
  uint32_t weight_;
  std::atomic<uint32_t> packets_{0};
};
