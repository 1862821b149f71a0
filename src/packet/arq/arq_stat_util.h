// arq_stat_util.h: a ring of the last 100 samples of one retransmission quantity (round trip,
// delay, request count, jitter) whose maximum and average are refreshed once per 100 samples: when
// the write position reaches 99, over the samples at positions 0 to 98; in between the cached
// values are answered (0 until the first refresh).
// Threads: the receive thread adds samples; the receive and the control thread ask for the values.
// The lock guards the ring and its position; each caller computes on a copy of its own, and the
// cached values are atomic words.
#pragma once

#include <atomic>
#include <cstdint>

#include "engineos/sys_lock.h"

namespace PyxoARQ {

class ArqStatUtil {
 public:
  static constexpr int kSamples = 100;

  void RecvPacket(unsigned sample);
  unsigned CalcMax();
  unsigned CalcAvg();
  // Maximum (from 0) and mean of the first n values; 0 for n below 1 or a null array, and with a
  // log line for n above 100.
  static unsigned GetMax(const unsigned* values, int n);
  static float GetAvg(const unsigned* values, int n);

 private:
  // Copies the ring into copy when it is due for a refresh; the samples copied (0 when not due).
  int TakeCopy(unsigned* copy);

  PX::CSysLock m_oLock;  // guards m_aRing, m_nPos
  unsigned m_aRing[kSamples] = {};
  int m_nPos = 0;
  std::atomic<unsigned> m_uMax{0};
  std::atomic<unsigned> m_uAvg{0};
};

}  // namespace PyxoARQ
