#include "engine/stream/ref_blk.h"

#include "engine/stream/ref_blk_alloc.h"

namespace PX {

CRefBlk::CRefBlk() = default;

CRefBlk::~CRefBlk() = default;

int CRefBlk::OnRelease() { return 0; }

int64_t CRefBlk::Release() {
  const int64_t n = DecRef();
  if (n != 0) return n;
  OnRelease();
  CRefBlkAllocRef* alloc = m_pAlloc.get();
  if (alloc) {
    alloc->ReleaseBlk(this);  // may destroy this block and the pool state: touch neither after
  } else {
    delete this;
  }
  return n;
}

void CRefBlkList::push_back(CRefBlk* blk) {
  blk->m_pNext = m_pHead;
  m_pHead = blk;
  ++m_nCount;
}

CRefBlk* CRefBlkList::pop_front() {
  CRefBlk* blk = m_pHead;
  if (!blk) return nullptr;
  m_pHead = blk->m_pNext;
  blk->m_pNext = nullptr;
  --m_nCount;
  return blk;
}

CRefBlk* CRefBlkList::take_all() {
  CRefBlk* head = m_pHead;
  m_pHead = nullptr;
  m_nCount = 0;
  return head;
}

}  // namespace PX
