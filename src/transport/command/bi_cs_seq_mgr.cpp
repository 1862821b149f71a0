#include "transport/command/bi_cs_seq_mgr.h"

#include <sys/random.h>

#include <cstring>
#include <ctime>

namespace nskyz {
namespace av {

namespace {
// The first sequence of a connection is unpredictable, so a stale or forged reply is unlikely
// to match it.
uint16_t RandomStart() {
  uint32_t r = 0;
  if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<uint32_t>(clock()) ^ static_cast<uint32_t>(time(nullptr));
  }
  return static_cast<uint16_t>(r % 65535);
}
}  // namespace

CBICSSeqMgr::CBICSSeqMgr()
    : m_wSendSeq(RandomStart()), m_pRecvRing(new uint32_t[kRingEntries]()), m_nRingPos(0) {}

CBICSSeqMgr::~CBICSSeqMgr() { delete[] m_pRecvRing; }

uint16_t CBICSSeqMgr::GetNextSendSeq(uint16_t /*cmd*/) { return ++m_wSendSeq; }

bool CBICSSeqMgr::IsCmdSeqRecved(uint16_t seq, uint16_t cmd) {
  uint32_t key = static_cast<uint32_t>(seq) | static_cast<uint32_t>(cmd) << 16;
  for (int i = 0; i < kRingEntries; ++i)
    if (m_pRecvRing[i] == key) return true;
  m_pRecvRing[m_nRingPos] = key;
  if (++m_nRingPos == kRingEntries) m_nRingPos = 0;
  return false;
}

void CBICSSeqMgr::Reset() {
  m_wSendSeq = RandomStart();
  memset(m_pRecvRing, 0, sizeof(uint32_t) * kRingEntries);
  m_nRingPos = 0;
}

}  // namespace av
}  // namespace nskyz
