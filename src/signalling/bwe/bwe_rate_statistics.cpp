/*
 * Keeps one counter per millisecond in a ring, plus their running sum, so that a rate needs no
 * walk over the window. Update and Rate both call EraseOld first, which takes expired milliseconds
 * out of the sum and moves the window's start.
 */
#include "signalling/bwe/bwe_rate_statistics.h"

#include <algorithm>

namespace AVREST {

RateStatistics::RateStatistics(uint32_t windowMs, float scale)
    : num_buckets_(static_cast<int32_t>(std::max<uint32_t>(windowMs, 1) + 1)),
      buckets_(static_cast<size_t>(num_buckets_), 0),
      scale_(scale / static_cast<float>(num_buckets_ - 1)) {}

void RateStatistics::Reset() {
  accumulated_count_ = 0;
  oldest_time_ = 0;
  oldest_index_ = 0;
  std::fill(buckets_.begin(), buckets_.end(), 0);
}

void RateStatistics::Update(uint32_t count, int64_t nowMs) {
  if (nowMs < oldest_time_) return;
  EraseOld(nowMs);
  const int64_t offset = nowMs - oldest_time_;
  if (offset >= num_buckets_) return;
  int64_t index = oldest_index_ + offset;
  // Wraps round the ring: with 1001 buckets, a start index of 900 and an offset of 200 give 1100 -
  // 1001 = 99.
  if (index >= num_buckets_) index -= num_buckets_;
  buckets_[static_cast<size_t>(index)] += count;
  accumulated_count_ += count;
}

uint32_t RateStatistics::Rate(int64_t nowMs) {
  EraseOld(nowMs);
  const float rate = static_cast<float>(accumulated_count_) * scale_ + 0.5f;
  // A rate beyond 32 bits (counts no link carries) saturates instead of wrapping.
  return rate >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(rate);
}

void RateStatistics::EraseOld(int64_t nowMs) {
  const int64_t newOldest = nowMs - num_buckets_ + 1;
  if (newOldest <= oldest_time_) return;
  // At most one pass over the buckets: the walk ends when nothing is left to subtract.
  while (oldest_time_ < newOldest) {
    const uint32_t oldest = buckets_[static_cast<size_t>(oldest_index_)];
    if (accumulated_count_ < oldest) break;
    accumulated_count_ -= oldest;
    buckets_[static_cast<size_t>(oldest_index_)] = 0;
    if (++oldest_index_ >= num_buckets_) oldest_index_ = 0;
    ++oldest_time_;
    if (accumulated_count_ == 0) break;
  }
  // After an early end of the walk with a zero sum, all buckets are zero, so the start time can
  // jump ahead while the index stays where it is.
  oldest_time_ = newOldest;
}

}  // namespace AVREST
