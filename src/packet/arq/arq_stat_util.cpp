/*
 * Stores samples in a ring and works out their maximum and average once per round. CalcMax and
 * CalcAvg need to be called after each RecvPacket, because a refresh happens only while the write
 * position is 99; at other positions they answer the cached value.
 */
#include "packet/arq/arq_stat_util.h"

#include <cstring>

#include "engineos/pyxo_log.h"

namespace PyxoARQ {

using PX::CSysAutoLock;

namespace {
constexpr int kLogInfo = 2;
constexpr int kRefreshPos = ArqStatUtil::kSamples - 1;
}  // namespace

void ArqStatUtil::RecvPacket(unsigned sample) {
  CSysAutoLock hold(&m_oLock);
  m_aRing[m_nPos] = sample;
  m_nPos = (m_nPos + 1) % kSamples;
}

int ArqStatUtil::TakeCopy(unsigned* copy) {
  CSysAutoLock hold(&m_oLock);
  // At position 99, slots 0 to 98 were written in this round and slot 99 still holds an older
  // sample or the initial 0, so 99 samples are reported although the whole ring is copied.
  if (m_nPos != kRefreshPos) return 0;
  memcpy(copy, m_aRing, sizeof m_aRing);
  return kRefreshPos;
}

unsigned ArqStatUtil::CalcMax() {
  unsigned copy[kSamples];
  const int n = TakeCopy(copy);
  if (n == 0) return m_uMax.load(std::memory_order_relaxed);
  const unsigned m = GetMax(copy, n);
  m_uMax.store(m, std::memory_order_relaxed);
  return m;
}

unsigned ArqStatUtil::CalcAvg() {
  unsigned copy[kSamples];
  const int n = TakeCopy(copy);
  if (n == 0) return m_uAvg.load(std::memory_order_relaxed);
  const unsigned a = static_cast<unsigned>(GetAvg(copy, n));
  m_uAvg.store(a, std::memory_order_relaxed);
  return a;
}

unsigned ArqStatUtil::GetMax(const unsigned* values, int n) {
  if (!values || n > kSamples) {
    PYXO_LOG(kLogInfo, "[ERROR][ArqStatUtil]: GetMax Input parameters error.\n");
    return 0;
  }
  unsigned m = 0;
  for (int i = 0; i < n; ++i) m = values[i] > m ? values[i] : m;
  return m;
}

float ArqStatUtil::GetAvg(const unsigned* values, int n) {
  if (!values || n > kSamples) {
    PYXO_LOG(kLogInfo, "[ERROR][ArqStatUtil]: GetAvg Input parameters error.\n");
    return 0;
  }
  if (n < 1) return 0;
  // A double holds the sum of 100 values of 32 bits exactly, which a float could not.
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return static_cast<float>(sum / n);
}

}  // namespace PyxoARQ
