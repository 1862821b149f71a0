/*
 * Follows the received and the played sequence numbers in one ordered map and answers from it
 * which packets to request again. A received packet that jumps ahead adds the numbers in between,
 * while an older one erases its own entry. A played packet prunes the front of the map and renews
 * the remaining times, which the query compares with the round trip. The private helpers take no
 * lock and rely on their public caller holding it.
 */
#include "packet/arq/nack_tracker.h"

#include <new>

namespace PyxoARQ {

using PX::CSysAutoLock;

IPyxoArq* IPyxoArq::Create(int threshold) { return new (std::nothrow) NackTracker(threshold); }

void DestroyPyxoArq(IPyxoArq* p) { delete p; }

NackTracker::NackTracker(int threshold) : m_nThreshold(threshold) {
  // Nodes for a full list made now, at set-up: losses on the receive thread then reuse them.
  for (uint32_t n = 0; n < kDefaultMaxListSize; ++n) m_oList.emplace(n, NackElement{});
  m_oList.clear();
}

NackTracker::NodeStore::~NodeStore() {
  while (m_pFree != nullptr) {
    Free* next = m_pFree->next;
    ::operator delete(m_pFree);
    m_pFree = next;
  }
}

void* NackTracker::NodeStore::Take(size_t bytes) {
  if (m_pFree != nullptr && bytes == m_uBytes) {
    Free* p = m_pFree;
    m_pFree = p->next;
    return p;
  }
  return ::operator new(bytes);
}

void NackTracker::NodeStore::Give(void* p, size_t bytes) {
  // The first returned block that can hold a link fixes the kept size. Others go back to the heap,
  // so Take can hand out any kept block without knowing its size.
  if (m_uBytes == 0 && bytes >= sizeof(Free)) m_uBytes = bytes;
  if (bytes != m_uBytes) {
    ::operator delete(p);
    return;
  }
  Free* f = static_cast<Free*>(p);
  f->next = m_pFree;
  m_pFree = f;
}

void NackTracker::Reset() {
  CSysAutoLock hold(&m_oLock);
  m_oList.clear();
  m_ulLastRecvSeq = 0;
  m_ulLastRecvTs = 0;
  m_bAnyRecv = false;
  m_ulLastDecSeq = 0;
  m_ulLastDecTs = 0;
  m_bAnyDec = false;
  m_nSampleRateKhz = kDefaultSampleRateKhz;
  m_ulSamplesPerPacket = kDefaultSamplesPerPacket;
}

void NackTracker::UpdateSampleRate(int hz) {
  CSysAutoLock hold(&m_oLock);
  // Whole kHz: 44100 gives 44, and a rate below 1000 gives 0, for which TimeToPlay answers 0
  // instead of dividing.
  m_nSampleRateKhz = hz / 1000;
}

void NackTracker::SetNackThreshold(int packets) {
  CSysAutoLock hold(&m_oLock);
  m_nThreshold = packets;
}

void NackTracker::SetMaxNackListSize(unsigned long size) {
  CSysAutoLock hold(&m_oLock);
  m_ulMaxListSize = size;
  LimitNackListSize();
}

int NackTracker::GetNackThreshold() {
  CSysAutoLock hold(&m_oLock);
  return m_nThreshold;
}

int NackTracker::GetSampleRateKhz() {
  CSysAutoLock hold(&m_oLock);
  return m_nSampleRateKhz;
}

std::vector<uint32_t> NackTracker::GetNackList(long long rttMs) {
  CSysAutoLock hold(&m_oLock);
  std::vector<uint32_t> out;
  for (const auto& e : m_oList) {
    if (e.second.bMissing && e.second.llTimeToPlayMs > rttMs) out.push_back(e.first);
  }
  return out;
}

int NackTracker::GetNackList(long long rttMs, uint32_t* out, int capacity) {
  CSysAutoLock hold(&m_oLock);
  int n = 0;
  for (const auto& e : m_oList) {
    if (n >= capacity) break;
    if (e.second.bMissing && e.second.llTimeToPlayMs > rttMs) out[n++] = e.first;
  }
  return n;
}

std::vector<std::pair<uint32_t, NackElement>> NackTracker::GetEntries() {
  CSysAutoLock hold(&m_oLock);
  return {m_oList.begin(), m_oList.end()};
}

void NackTracker::UpdateLastReceivedPacket(unsigned sequence, unsigned timestamp) {
  CSysAutoLock hold(&m_oLock);
  if (!m_bAnyRecv) {
    m_ulLastRecvSeq = sequence;
    m_ulLastRecvTs = timestamp;
    m_bAnyRecv = true;
    if (!m_bAnyDec) {
      m_ulLastDecSeq = sequence;
      m_ulLastDecTs = timestamp;
      m_bAnyDec = true;
    }
    return;
  }
  if (sequence == m_ulLastRecvSeq) return;
  // Erased before the age test, because an older number that arrives now closes its gap and needs
  // no request.
  m_oList.erase(sequence);
  if (IsNewerSeq(m_ulLastRecvSeq, sequence)) return;
  // Both calls measure from the previous packet, so the last-received values move on after them;
  // LimitNackListSize needs the new number and comes last.
  UpdateSamplesPerPacket(sequence, timestamp);
  UpdateList(sequence);
  m_ulLastRecvSeq = sequence;
  m_ulLastRecvTs = timestamp;
  LimitNackListSize();
}

void NackTracker::UpdateSamplesPerPacket(uint32_t sequence, uint32_t timestamp) {
  const uint32_t packets = sequence - m_ulLastRecvSeq;
  // Going from number 100 at 96000 to 103 at 98880 gives 2880 / 3 = 960 samples.
  if (packets != 0) m_ulSamplesPerPacket = (timestamp - m_ulLastRecvTs) / packets;
}

void NackTracker::UpdateList(uint32_t sequence) {
  ChangeFromLateToMissing(sequence);
  if (IsNewerSeq(sequence, m_ulLastRecvSeq + 1)) AddToList(sequence);
}

void NackTracker::ChangeFromLateToMissing(uint32_t sequence) {
  // With threshold 2 and number 103 the bound is 101: 100 becomes missing, 101 stays late. Entries
  // run oldest first, so the loop may stop at the first that is not older.
  const uint32_t bound = sequence - static_cast<uint32_t>(m_nThreshold);
  for (auto it = m_oList.begin(); it != m_oList.end() && IsNewerSeq(bound, it->first); ++it)
    it->second.bMissing = true;
}

void NackTracker::AddToList(uint32_t sequence) {
  if (!m_bAnyDec) return;
  const uint32_t bound = sequence - static_cast<uint32_t>(m_nThreshold);
  // Numbers the size limit would drop at once are not added: a jump over a long gap costs no more
  // than the list may hold.
  uint32_t first = m_ulLastRecvSeq + 1;
  // With a limit of 500, a jump from 1000 to 2000 starts at 1499 instead of 1001.
  const uint32_t keepFrom = sequence - static_cast<uint32_t>(m_ulMaxListSize) - 1;
  if (IsNewerSeq(keepFrom, first)) first = keepFrom;
  for (uint32_t n = first; IsNewerSeq(sequence, n); ++n) {
    NackElement e;
    e.bMissing = IsNewerSeq(bound, n);
    e.ulEstimatedTimestamp = EstimateTimestamp(n);
    e.llTimeToPlayMs = TimeToPlay(e.ulEstimatedTimestamp);
    m_oList.emplace(n, e);
  }
}

uint32_t NackTracker::EstimateTimestamp(uint32_t sequence) const {
  return m_ulLastRecvTs + (sequence - m_ulLastRecvSeq) * m_ulSamplesPerPacket;
}

int64_t NackTracker::TimeToPlay(uint32_t timestamp) const {
  if (m_nSampleRateKhz == 0) return 0;
  return (timestamp - m_ulLastDecTs) / static_cast<uint32_t>(m_nSampleRateKhz);
}

// Counts one 20 ms step: front entries with 20 ms or less left are dropped, and one with 40 goes
// to 20.
void NackTracker::UpdateEstimatedPlayoutTimeBy10ms() {
  while (!m_oList.empty() && m_oList.begin()->second.llTimeToPlayMs <= 20) m_oList.erase(m_oList.begin());
  for (auto& e : m_oList) e.second.llTimeToPlayMs -= 20;
}

void NackTracker::UpdateLastDecodedPacket(unsigned sequence, unsigned timestamp) {
  if (timestamp == 0) return;
  CSysAutoLock hold(&m_oLock);
  // Without a newer packet, play-out is taken to advance 20 ms. The reference stamp moves too (960
  // samples at 48 kHz), so entries added later are timed from the same point.
  if (m_bAnyDec && !IsNewerSeq(sequence, m_ulLastDecSeq)) {
    UpdateEstimatedPlayoutTimeBy10ms();
    m_ulLastDecTs += static_cast<uint32_t>(m_nSampleRateKhz) * 20u;
  } else {
    m_ulLastDecSeq = sequence;
    m_ulLastDecTs = timestamp;
    while (!m_oList.empty() && !IsNewerSeq(m_oList.begin()->first, sequence)) m_oList.erase(m_oList.begin());
    // Recomputed from the stored stamps, which replaces the 20 ms steps counted so far;
    // m_ulLastDecTs must be set first.
    for (auto& e : m_oList) e.second.llTimeToPlayMs = TimeToPlay(e.second.ulEstimatedTimestamp);
  }
  m_bAnyDec = true;
}

void NackTracker::LimitNackListSize() {
  // A span of numbers, not a count of entries: with size 500 and 2000 last received, 1499 and
  // older go, 1500 to 1999 may stay.
  const uint32_t limit = m_ulLastRecvSeq - static_cast<uint32_t>(m_ulMaxListSize) - 1;
  while (!m_oList.empty() && !IsNewerSeq(m_oList.begin()->first, limit)) m_oList.erase(m_oList.begin());
}

}  // namespace PyxoARQ
