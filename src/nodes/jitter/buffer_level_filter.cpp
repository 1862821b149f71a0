#include "nodes/jitter/buffer_level_filter.h"

#include <algorithm>
#include <cstdint>

namespace PyxoJBM {

void BufferLevelFilter::Reset() {
  level_factor_ = kDefaultLevelFactor;
  filtered_current_level_ = 0;
}

void BufferLevelFilter::Update(int bufferPackets, int stretchedSamples, int packetSamples) {
  filtered_current_level_ =
      (256 - level_factor_) * bufferPackets + ((level_factor_ * filtered_current_level_) >> 8);
  if (stretchedSamples != 0 && packetSamples >= 1) {
    filtered_current_level_ -=
        static_cast<int>((static_cast<int64_t>(stretchedSamples) * 256) / packetSamples);
  }
  filtered_current_level_ = std::max(filtered_current_level_, 0);
}

void BufferLevelFilter::SetTargetBufferLevel(int packets) {
  if (packets <= 1) {
    level_factor_ = 236;
  } else if (packets <= 3) {
    level_factor_ = 241;
  } else if (packets <= 7) {
    level_factor_ = 246;
  } else {
    level_factor_ = 251;
  }
}

}  // namespace PyxoJBM
