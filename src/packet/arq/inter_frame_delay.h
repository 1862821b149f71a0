// inter_frame_delay.h: the delay-variation sampler of the retransmission jitter estimate. From the
// millisecond time stamps of a user's audio packets and their arrival ticks it forms, per pair of
// consecutive time stamps, (arrival difference) - (time-stamp difference): how much later than its
// time stamp says a packet came. Packets whose time stamp runs backwards are refused.
// Threads: belongs to its delay filter (the receive thread).
#pragma once

#include <cstdint>

namespace PyxoARQ {

class InterFrameDelay {
 public:
  struct Group {
    int64_t llTs;
    int64_t llSecondTs;
    int64_t llArrival;
  };

  explicit InterFrameDelay(int64_t wallClock);

  // true when the packet is accepted (delay then holds the sample, 0 when none was produced).
  // wallClock is the caller's reference value; 0 before the first packet.
  bool CalculateDelay(uint32_t ts, int64_t* delay, int64_t wallClock);
  // The sampler step with the packet's time stamp and arrival tick; true with a sample in out.
  bool CalcJitter(uint32_t ts, int64_t arrival, int64_t* out);
  void Reset(int64_t wallClock);
  // -1 for a backward wrap, 1 for a forward one, 0 otherwise.
  int CheckForWrapArounds(uint32_t ts) const;
  void SwitchTimeBase();
  static bool InOrderTimestamp(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) >= 0; }
  bool PacketInOrder(uint32_t ts, int64_t second) const;
  void TimeDeltas(const Group& current, const Group& previous, int64_t* arrivalDelta, double* tsDelta) const;
  int64_t CurrentTimeStampDiffMs() const { return m_llLastTsDiff > 0 ? m_llLastTsDiff : 0; }

 private:
  int64_t m_llReference;
  int32_t m_nWraps = 0;
  uint32_t m_ulPrevTs = 0;
  int64_t m_llPrevWallClock = 0;
  int64_t m_llLastTsDiff = 0;
  bool m_bSamplerStarted = false;
  Group m_oCurrent{-1, -1, -1};
  Group m_oPrevious{-1, -1, -1};
};

}  // namespace PyxoARQ
