// jitter_info.h: the jitter statistics record a jitter node's playout buffer hands the receiver-
// report notifier with event 3004 every 4 s (pointer in the first value). The graph copies it whole
// into its per-user statistics table, so its layout is fixed: 36 bytes, user id low word first.
// Threads: filled and delivered on the thread that pulls the jitter node; valid only during the call.
#pragma once

#include <cstdint>

namespace PX {

#pragma pack(push, 4)
struct tagJitterInfo {
  uint64_t uid;
  int32_t nLeastRequiredMs;
  int32_t nTargetMs;
  int32_t nBufferedMs;
  // Rates in 1/10000 of the samples played since the last report.
  uint32_t nAccelerateRate;
  uint32_t nPreemptiveRate;
  uint32_t nExpandRate;  // concealed by the decoder and by the buffer
  uint32_t nLossRate;
};
#pragma pack(pop)
static_assert(sizeof(tagJitterInfo) == 36, "the jitter statistics record is 36 bytes");

}  // namespace PX
