#include "packet/arq/arq_stat_util.h"

#include <cstring>

#include "engine/os/pyxo_log.h"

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

int ArqStatUtil::TakeCopy() {
  CSysAutoLock hold(&m_oLock);
  if (m_nPos != kRefreshPos) return 0;
  memcpy(m_aCopy, m_aRing, sizeof m_aCopy);
  m_nCopied = kRefreshPos;
  return m_nCopied;
}

void ArqStatUtil::ClearCopy() {
  CSysAutoLock hold(&m_oLock);
  memset(m_aCopy, 0, sizeof m_aCopy);
  m_nCopied = 0;
}

unsigned ArqStatUtil::CalcMax() {
  const int n = TakeCopy();
  if (n == 0) return m_uMax;
  m_uMax = GetMax(m_aCopy, n);
  ClearCopy();
  return m_uMax;
}

unsigned ArqStatUtil::CalcAvg() {
  const int n = TakeCopy();
  if (n == 0) return m_uAvg;
  m_uAvg = static_cast<unsigned>(GetAvg(m_aCopy, n));
  ClearCopy();
  return m_uAvg;
}

unsigned ArqStatUtil::GetMax(const unsigned* values, int n) {
  if (!values || n > kSamples) {
    PyxoLogPrintf(kLogInfo, __FILE__, __LINE__, "[ERROR][ArqStatUtil]: GetMax Input parameters error.\n");
    return 0;
  }
  unsigned m = 0;
  for (int i = 0; i < n; ++i) m = values[i] > m ? values[i] : m;
  return m;
}

float ArqStatUtil::GetAvg(const unsigned* values, int n) {
  if (!values || n > kSamples) {
    PyxoLogPrintf(kLogInfo, __FILE__, __LINE__, "[ERROR][ArqStatUtil]: GetAvg Input parameters error.\n");
    return 0;
  }
  if (n < 1) return 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += values[i];
  return static_cast<float>(sum / n);
}

}  // namespace PyxoARQ
