// jitter_nack_delegate.h: what a jitter node asks of the graph that owns it: the volume kept for a
// remote user, and the retransmission feedback (the buffer ran empty; the last frame played) that
// the graph passes on to that user's receive-side retransmission requests.
// Threads: called on the thread that feeds or pulls the jitter node; the graph answers without
// waiting for another thread.
#pragma once

#include <cstdint>

namespace PX {

class IJitterNackDelegate {
 public:
  // The volume in percent for the user.
  virtual int JitterUpdateVolume(uint64_t uid) = 0;
  virtual void JitterBufferEmptyCallBack(uint32_t uidHigh, uint32_t uidLow) = 0;
  virtual void UpdateLastDecodedPacketCallBack(uint32_t arqSequence, uint32_t playTimestamp, uint32_t uidHigh,
                                               uint32_t uidLow) = 0;

 protected:
  virtual ~IJitterNackDelegate() = default;
};

}  // namespace PX
