// jitter_nack_delegate.h: what a jitter node asks of the engine graph: the playback volume kept for
// a talker, and the two moments the retransmission requests of its channel depend on.
// Threads: called on the threads that feed and pull the jitter node (receive and render threads).
#pragma once

#include <cstdint>

namespace PX {

class IJitterNackDelegate {
 public:
  // The volume in percent kept for the user (100 when none was set).
  virtual int JitterUpdateVolume(uint64_t uid) = 0;
  // The jitter buffer of the user (low and high id words, like every user id of the engine) ran
  // empty.
  virtual int JitterBufferEmptyCallBack(uint32_t uidLow, uint32_t uidHigh) = 0;
  // The last packet decoded for the user: its ARQ sequence number and play time stamp.
  virtual int UpdateLastDecodedPacketCallBack(uint32_t arqSequence, uint32_t playTimestamp, uint32_t uidLow,
                                              uint32_t uidHigh) = 0;

 protected:
  virtual ~IJitterNackDelegate() = default;
};

}  // namespace PX
