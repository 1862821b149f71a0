// jitter_buffer.h: the jitter node's list of received coded frames, ordered by time stamp. It refuses
// duplicates and frames that come after their turn, caps itself at 400 frames or 5 s, and when the
// next frame in line is not the one expected decides whether to wait for the missing one (while
// decoded audio is still queued) or to give it up so that the decoder conceals it. Time stamps are
// in samples of the stream and compared modulo 2^32, so a stream may run past the 32-bit wrap;
// sequence numbers are compared modulo 2^16.
// Threads: a member of the jitter node, used only under the node's lock. Storage is fixed at
// construction; adding and taking frames never allocates.
#pragma once

#include <cstdint>

#include "engine/stream/dat_buf.h"
#include "engine/stream/ref_obj.h"

namespace PX {

struct tagJBDataItem {
  uint32_t nTimeStamp;  // samples of the stream
  uint32_t nSeq;
  uint32_t nArrivalMs;
  uint32_t nLength;  // samples of the frame's packet
  uint32_t nCapTimeStamp;
  CRefPtr<CDatBuf> pBuf;
};

// What the list asks of its node.
class IJitterBufferOwner {
 public:
  // True when less than one frame of decoded audio is queued: a missing frame is then given up.
  virtual bool CanDoDecode() = 0;
  // Everything the node holds, coded and decoded, in ms.
  virtual int GetBufferedMs() = 0;
  // A run of ten or more given-up frames ended.
  virtual void OnLongBreak() = 0;

 protected:
  virtual ~IJitterBufferOwner() = default;
};

class CJitterBuffer {
 public:
  static constexpr int kMaxItems = 400;
  static constexpr int kMaxBufferedMs = 5000;
  static constexpr uint32_t kLateToleranceSamples = 32000;
  static constexpr int kMaxGiveUps = 9;
  static constexpr int kLongBreakRun = 10;

  // AddToBuffer answers.
  static constexpr int kLate = 1;
  static constexpr int kDuplicate = 2;
  static constexpr int kStored = 3;
  // GetFromBuffer answers.
  static constexpr int kTaken = 0;
  static constexpr int kGiveUp = 3;
  static constexpr int kWait = 4;
  static constexpr int kEmpty = 5;
  static constexpr int kNullOut = 7;

  explicit CJitterBuffer(IJitterBufferOwner* owner);
  CJitterBuffer(const CJitterBuffer&) = delete;
  CJitterBuffer& operator=(const CJitterBuffer&) = delete;

  // Keeps a reference to buf (its sequence number is the buffer's PacketSeqNum): kLate, kDuplicate or
  // kStored.
  int AddToBuffer(CDatBuf* buf, uint32_t timeStamp, int length, uint32_t captureStamp);
  // The oldest frame (kTaken, *out holding it), or kGiveUp when the frame before it is given up (gap:
  // its samples), kWait to wait for it, kEmpty when empty, kNullOut for a null out. force takes the oldest
  // whatever is missing before it.
  int GetFromBuffer(CRefPtr<CDatBuf>* out, uint32_t* waitMs, uint32_t* gap, uint32_t* captureStamp,
                    bool force);
  void Flush();
  void UnInit() { Flush(); }
  void FlushAll() { Flush(); }
  // Frames more than 32000 samples behind their turn since the last one in time.
  int TsGapDetectCnt() const { return m_nLateCount; }

  int Count() const { return m_nCount; }
  uint32_t SamplesHeld() const { return m_nSamplesHeld; }
  uint32_t LastDecTimeStamp() const { return m_nLastDecTimeStamp; }
  uint32_t LastDecSeq() const { return m_nLastDecSeq; }
  int ConcealmentRun() const { return m_nConcealRun; }
  // The item at position i (0 = oldest); i must be below Count().
  const tagJBDataItem& At(int i) const { return m_aItems[(m_nHead + i) % kSlots]; }

 private:
  static constexpr int kSlots = kMaxItems + 1;

  tagJBDataItem& Item(int i) { return m_aItems[(m_nHead + i) % kSlots]; }
  void RemoveOldest();
  void InsertAt(int pos, tagJBDataItem&& item);

  IJitterBufferOwner* m_pOwner;
  tagJBDataItem m_aItems[kSlots];
  int m_nHead = 0;
  int m_nCount = 0;
  bool m_bFirstFrameAdded = false;
  bool m_bFirstFrameTaken = false;
  uint32_t m_nLastDecTimeStamp = 0;
  uint32_t m_nSamplesHeld = 0;
  uint32_t m_nLastDecSeq = 0;
  int m_nConcealRun = 0;
  int m_nLateCount = 0;
};

}  // namespace PX
