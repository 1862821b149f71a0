// bwe_rate_statistics.h: RateStatistics counts what arrives per millisecond over a sliding window and
// gives it as a rate: with a window of 1000 ms and a scale of 8000, byte counts become bits per
// second.
// Threads: not thread-safe; its owner calls it from one thread. The buckets are allocated once, by
// the constructor.
#pragma once

#include <cstdint>
#include <vector>

namespace AVREST {

class RateStatistics {
 public:
  RateStatistics(uint32_t windowMs, float scale);

  void Reset();
  // A sample older than the window's oldest millisecond is ignored.
  void Update(uint32_t count, int64_t nowMs);
  // scale / window length x the counts of the last window length + 1 ms, rounded.
  uint32_t Rate(int64_t nowMs);

 private:
  void EraseOld(int64_t nowMs);

  const int32_t num_buckets_;
  std::vector<uint32_t> buckets_;
  uint32_t accumulated_count_ = 0;
  int64_t oldest_time_ = 0;
  int32_t oldest_index_ = 0;
  const float scale_;
};

}  // namespace AVREST
