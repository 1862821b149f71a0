// transport_arq.h: counts expected and received packets of one stream over an interval from their
// transport sequence numbers (0 to 65535), for the loss rates before and after retransmission. A
// number up to 256 behind the highest is late; anything else is new and becomes the highest.
// Threads: belongs to its statistics manager (the receive thread).
#pragma once

#include <cstdint>

namespace PyxoARQ {

class CTransportArq {
 public:
  CTransportArq();

  void UpdateStatistics(unsigned sequence, unsigned arrival);
  // More than 999 ms after the last computation: the packets expected and received since the
  // snapshot (expected 0 when the highest number fell below the snapshot's); otherwise the
  // snapshot's answer again. 0.
  int Statistics(unsigned* expected, unsigned* received);
  void Reset();

  unsigned GetHighest() const { return m_uHighest; }
  unsigned GetCycles() const { return m_uCycles; }
  unsigned GetLate() const { return m_uLate; }
  unsigned GetReceived() const { return m_uReceived; }

 private:
  unsigned m_uBase;
  unsigned m_uHighest;
  unsigned m_uCycles;
  unsigned m_uLate;
  unsigned m_uReceived;
  unsigned m_uSnapHighest;
  unsigned m_uSnapReceived;
  unsigned m_uSnapLate;
  unsigned m_uSnapExpected;
  unsigned m_uSnapInterval;
  uint32_t m_uLastTick;
};

}  // namespace PyxoARQ
