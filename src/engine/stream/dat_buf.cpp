/*
 * Moves views of shared byte blocks between holders without touching the bytes. A buffer holds one
 * reference on its block and one on its stream type; the getters that hand either out add another,
 * which the caller must release. SetBlk places the view, SetLen and ConsumeBytes change it within
 * the block, and OnRelease drops both references so that a recycled buffer keeps neither object
 * alive.
 */
#include "engine/stream/dat_buf.h"

#include <new>

#include "engine/stream/par_strm_type.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {}  // namespace

// Defined here, where CParStrmType is a complete type; the header only forward-declares it.
CDatBuf::CDatBuf() = default;

CDatBuf::~CDatBuf() = default;

int CDatBuf::Create(CDatBuf** out) {
  if (!out) return -1;
  *out = new (std::nothrow) CDatBuf();
  if (!*out) return -1;
  (*out)->AddRef();
  return 0;
}

int CDatBuf::OnRelease() {
  m_nLen = 0;
  m_nOffset = 0;
  m_pBlk.Reset();
  m_nTS0 = 0;
  m_nTS1 = 0;
  m_nTS2 = 0;
  m_nFlags = 0;
  m_pStrmType.Reset();
  m_nUidA = 0;
  m_nUidB = 0;
  m_nKey = 0xFFFFFFFFu;
  m_nArrivalTS = 0;
  m_nEncTS = 0;
  return 0;
}

int CDatBuf::SetBlk(CDatBlk* blk, int offset, int len) {
  // Comparing len with the room left avoids the sum offset + len, which could overflow. For a
  // 100-byte block and offset 40, len 60 is accepted and 61 refused. A refused call leaves the old
  // view in place.
  if (blk && (offset < 0 || len < 0 || offset > blk->GetLen() || len > blk->GetLen() - offset)) return -1;
  m_pBlk = blk;
  m_nOffset = offset;
  m_nLen = len;
  return 0;
}

int CDatBuf::GetBlk(CDatBlk** blk, int* offset, int* len) {
  if (blk) {
    *blk = m_pBlk.get();
    if (*blk) (*blk)->AddRef();
  }
  if (offset) *offset = m_nOffset;
  if (len) *len = m_nLen;
  return 0;
}

int CDatBuf::GetBuf(uint8_t** data, int* len) {
  if (data) *data = nullptr;
  if (len) *len = 0;
  if (!m_pBlk) return -1;
  // The offset is added only to a real array: a block of size 0 has none, and the call then
  // succeeds with null data.
  if (data) *data = m_pBlk->GetData() ? m_pBlk->GetData() + m_nOffset : nullptr;
  if (len) *len = m_nLen;
  return 0;
}

int CDatBuf::SetLen(int len) {
  if (!m_pBlk || len < 0 || len > GetMaxLen()) return -1;
  m_nLen = len;
  return 0;
}

int CDatBuf::GetMaxLen() const { return m_pBlk ? m_pBlk->GetLen() - m_nOffset : 0; }

int CDatBuf::ConsumeBytes(int n) {
  if (n < 0) return 0;
  // Clamping keeps the length from going negative, and moving both fields by the same amount keeps
  // the end of the view fixed: offset 10, length 20 and n = 50 give offset 30, length 0.
  const int taken = n < m_nLen ? n : m_nLen;
  m_nOffset += taken;
  m_nLen -= taken;
  return 0;
}

int CDatBuf::AdvanceTS(int d0, int d1) {
  m_nTS0 += d0;
  m_nTS1 += d1;
  return 0;
}

int CDatBuf::SetStrmType(CParStrmType* type) {
  m_pStrmType = type;
  return 0;
}

int CDatBuf::GetStrmType(CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = m_pStrmType.get();
  if (*out) (*out)->AddRef();
  return 0;
}

int CDatBuf::GetUID(uint32_t* a, uint32_t* b) const {
  if (!a || !b) return kFWErrNullPointer;
  *a = m_nUidA;
  *b = m_nUidB;
  return 0;
}

int CDatBuf::GetParam(uint32_t* p1, uint32_t* p2) const {
  if (!p1 || !p2) return 0;
  *p1 = m_nUidB;
  *p2 = m_nUidA;
  return 0;
}

int CDatBuf::GetRSFecParam(int* first, int* second) const {
  if (first) *first = m_nRSFecFirst;
  if (second) *second = m_nRSFecSecond;
  return 0;
}

int CDatBuf::CopyPropertiesTo(CDatBuf* dst) const {
  if (!dst) return kFWErrNullPointer;
  if (dst == this) return 0;
  dst->m_nTS0 = m_nTS0;
  dst->m_nTS1 = m_nTS1;
  dst->m_nTS2 = m_nTS2;
  dst->m_nFlags = m_nFlags;
  dst->m_pStrmType = m_pStrmType;
  dst->m_nUidA = m_nUidA;
  dst->m_nUidB = m_nUidB;
  dst->m_nMaxFramenum = m_nMaxFramenum;
  dst->m_nPacketSizeInband = m_nPacketSizeInband;
  dst->m_nPacketSeqNum = m_nPacketSeqNum;
  dst->m_nPacketRedundance = m_nPacketRedundance;
  dst->m_nKey = m_nKey;
  dst->m_nArrivalTS = m_nArrivalTS;
  dst->m_nAllFrames = m_nAllFrames;
  dst->m_nEchoState = m_nEchoState;
  dst->m_nFarVAD = m_nFarVAD;
  dst->m_nEncTS = m_nEncTS;
  dst->m_nArqDelayParam = m_nArqDelayParam;
  dst->m_nUdtSeq = m_nUdtSeq;
  dst->m_nFrameEnergy = m_nFrameEnergy;
  dst->m_bEnergyReportFlag = m_bEnergyReportFlag;
  return 0;
}

int CDatBuf::CopyTo(CDatBuf* dst) const {
  if (!dst) return kFWErrNullPointer;
  CopyPropertiesTo(dst);
  dst->m_pBlk = m_pBlk;
  dst->m_nOffset = m_nOffset;
  dst->m_nLen = m_nLen;
  return 0;
}

CRefBlk* CDatBufAlloc::CreateBlk() { return new (std::nothrow) CDatBuf(); }

int CDatBufAlloc::GetBuf(CDatBuf** out) {
  CRefBlk* blk = nullptr;
  const int r = GetBlk(out ? &blk : nullptr);
  // The cast relies on CreateBlk making nothing but CDatBuf objects.
  if (out) *out = static_cast<CDatBuf*>(blk);
  return r;
}

}  // namespace PX
