/*
 * Keeps coded frames in a ring sorted by time stamp and releases them one per call. AddToBuffer
 * judges a frame against the time stamp last taken or given up, then sorts it in; GetFromBuffer
 * judges the oldest frame against that same mark and moves the mark on. Flush forgets the mark, so
 * the next frame may carry any time stamp.
 */
#include "nodes/jitter/jitter_buffer.h"

#include <utility>

#include "engineos/pyxo_log.h"
#include "engineos/sys_time.h"

namespace PX {

namespace {

constexpr int kLogWarning = 1;
constexpr uint32_t kLateLogEvery = 50;

// a comes after b on the 32-bit time line.
bool IsNewerTs(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// Cut to 32 bits; waits are unsigned differences, so they stay right across the wrap.
uint32_t NowMs() { return static_cast<uint32_t>(xc_tick_count()); }

}  // namespace

CJitterBuffer::CJitterBuffer(IJitterBufferOwner* owner) : m_pOwner(owner) {}

void CJitterBuffer::RemoveOldest() {
  tagJBDataItem& it = Item(0);
  m_nSamplesHeld -= it.nLength;
  it.pBuf.Reset();
  m_nHead = (m_nHead + 1) % kSlots;
  --m_nCount;
}

void CJitterBuffer::InsertAt(int pos, tagJBDataItem&& item) {
  // Shifts from the newest end so no item is overwritten; AddToBuffer's cap leaves the one spare
  // slot this needs.
  for (int i = m_nCount; i > pos; --i) Item(i) = std::move(Item(i - 1));
  Item(pos) = std::move(item);
  ++m_nCount;
}

void CJitterBuffer::Flush() {
  while (m_nCount > 0) RemoveOldest();
  m_nHead = 0;
  m_bFirstFrameAdded = false;
  m_bFirstFrameTaken = false;
  m_nLastDecTimeStamp = 0;
  m_nSamplesHeld = 0;
  m_nLastDecSeq = 0;
  m_nConcealRun = 0;
  m_nLateCount = 0;
}

int CJitterBuffer::AddToBuffer(CDatBuf* buf, uint32_t timeStamp, int length, uint32_t captureStamp) {
  // Before anything was taken there is no turn to be late for.
  if (m_bFirstFrameTaken) {
    if (!IsNewerTs(timeStamp, m_nLastDecTimeStamp)) {
      // With the mark at 100000, stamp 68000 is merely late, while 67999 is also counted and
      // logged every 50th time.
      if (m_nLastDecTimeStamp - timeStamp <= kLateToleranceSamples) return kLate;
      if (m_nLateCount % kLateLogEvery == 0) {
        PYXO_LOG(kLogWarning,
                 "AddToBuffer LATE nTimeStampTS: %u, m_nLastDecTimeStamp: %lu, nPkgLen: %d, "
                 "nAudioCapTimeStamp: %u",
                 timeStamp, static_cast<unsigned long>(m_nLastDecTimeStamp), length, captureStamp);
      }
      ++m_nLateCount;
      return kLate;
    }
    m_nLateCount = 0;
  }
  m_bFirstFrameAdded = true;

  if (m_nCount >= kMaxItems || (m_nCount > 0 && m_pOwner && m_pOwner->GetBufferedMs() > kMaxBufferedMs)) {
    // The mark stays put, so a frame dropped here later shows up as a gap.
    RemoveOldest();
  }

  int pos = 0;
  for (; pos < m_nCount; ++pos) {
    const uint32_t ts = Item(pos).nTimeStamp;
    if (ts == timeStamp) return kDuplicate;
    if (IsNewerTs(ts, timeStamp)) break;
  }
  tagJBDataItem item;
  item.nTimeStamp = timeStamp;
  item.nSeq = buf ? buf->GetPacketSeqNum() : 0;
  item.nArrivalMs = NowMs();
  item.nLength = length > 0 ? static_cast<uint32_t>(length) : 0;
  item.nCapTimeStamp = captureStamp;
  item.pBuf = buf;
  m_nSamplesHeld += item.nLength;
  InsertAt(pos, std::move(item));
  return kStored;
}

int CJitterBuffer::GetFromBuffer(CRefPtr<CDatBuf>* out, uint32_t* waitMs, uint32_t* gap,
                                 uint32_t* captureStamp, bool force) {
  if (gap) *gap = 0;
  if (!out) return kNullOut;
  if (m_nCount == 0) return kEmpty;
  tagJBDataItem& it = Item(0);
  if (!force && m_bFirstFrameTaken) {
    // Mark 1600, length 320, oldest 2240: 1920 is missing and given up with gap 320, then 2240 is
    // taken on the next call.
    const uint32_t expected = m_nLastDecTimeStamp + it.nLength;
    // Consecutive sequence numbers mean no packet is missing, so a jump in time stamp alone is not
    // waited for.
    const bool nextInSequence = static_cast<uint16_t>(it.nSeq) == static_cast<uint16_t>(m_nLastDecSeq + 1);
    if (IsNewerTs(it.nTimeStamp, expected) && !nextInSequence) {
      if (!m_pOwner || !m_pOwner->CanDoDecode()) return kWait;
      // Runs 0 to 9 give up one frame per call; after ten, the rest of the gap is skipped at once
      // and the oldest frame is taken.
      if (m_nConcealRun <= kMaxGiveUps) {
        if (gap) *gap = expected - m_nLastDecTimeStamp;
        ++m_nConcealRun;
        if (waitMs) *waitMs = 0;
        m_nLastDecTimeStamp = expected;
        m_nLastDecSeq = static_cast<uint16_t>(m_nLastDecSeq + 1);
        return kGiveUp;
      }
      const uint32_t g = it.nTimeStamp - m_nLastDecTimeStamp;
      if (gap) *gap = g;
      if (it.nLength > 0) m_nConcealRun += static_cast<int>(g / it.nLength);
    }
  }
  m_bFirstFrameTaken = true;
  *out = it.pBuf;
  if (waitMs) *waitMs = NowMs() - it.nArrivalMs;
  m_nLastDecTimeStamp = it.nTimeStamp;
  m_nLastDecSeq = it.nSeq;
  if (captureStamp) *captureStamp = it.nCapTimeStamp;
  // Must follow the copy to *out, because it clears the slot's reference.
  RemoveOldest();
  if (m_nConcealRun >= kLongBreakRun && m_pOwner) m_pOwner->OnLongBreak();
  m_nConcealRun = 0;
  return kTaken;
}

}  // namespace PX
