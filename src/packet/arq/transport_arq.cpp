/*
 * Sorts the numbers of one stream into new and late ones in running counters, from which
 * Statistics takes the growth since its last snapshot and then renews that snapshot.
 */
#include "packet/arq/transport_arq.h"

#include "packet/net/arq_tick_count.h"

namespace PyxoARQ {

namespace {
constexpr unsigned kLateSpan = 256;
constexpr uint32_t kIntervalMs = 999;
}  // namespace

CTransportArq::CTransportArq() { Reset(); }

void CTransportArq::Reset() {
  m_uBase = m_uHighest = m_uCycles = m_uLate = m_uReceived = 0;
  m_uSnapHighest = m_uSnapReceived = m_uSnapLate = m_uSnapExpected = m_uSnapInterval = 0;
  m_uLastTick = arq_gettickcount();
}

void CTransportArq::UpdateStatistics(unsigned sequence, unsigned /*arrival*/) {
  if (m_uHighest == 0 && m_uCycles == 0) {
    m_uBase = sequence;
    m_uHighest = sequence;
    m_uReceived = 1;
    return;
  }
  // Modulo 65536: with highest 5, number 65530 is 11 behind and late. A repeat of the highest is 0
  // behind and also counts as late.
  if (((m_uHighest - sequence) & 0xFFFFu) <= kLateSpan) {
    ++m_uLate;
    return;
  }
  ++m_uReceived;
  // A smaller number that is not late has wrapped, as 0 after 65535.
  if (sequence < m_uHighest) ++m_uCycles;
  m_uHighest = sequence;
}

int CTransportArq::Statistics(unsigned* expected, unsigned* received) {
  const uint32_t now = arq_gettickcount();
  if (now - m_uLastTick > kIntervalMs) {
    m_uLastTick = now;
    // Before the first snapshot the base itself counts: base 10 and highest 19 give 19 - 9 = 10.
    const unsigned prev = m_uSnapReceived == 0 ? m_uBase - 1 : m_uSnapHighest;
    const unsigned exp = m_uHighest >= prev ? m_uHighest - prev : 0;
    const unsigned rec = (m_uLate - m_uSnapLate) + (m_uReceived - m_uSnapReceived);
    m_uSnapHighest = m_uHighest;
    m_uSnapReceived = m_uReceived;
    m_uSnapLate = m_uLate;
    m_uSnapExpected = exp;
    m_uSnapInterval = rec;
  }
  if (expected) *expected = m_uSnapExpected;
  if (received) *received = m_uSnapInterval;
  return 0;
}

}  // namespace PyxoARQ
