#include "engine/stream/ref_blk_alloc.h"

#include <new>

namespace PX {

CRefBlkAllocRef::CRefBlkAllocRef() = default;

// Blocks on the list hold references to this state, so only a list emptied by Quit usually remains;
// anything still here must not release the state that is being destroyed.
CRefBlkAllocRef::~CRefBlkAllocRef() {
  CRefBlk* blk = m_oFreeList.take_all();
  while (blk) {
    CRefBlk* next = blk->m_pNext;
    blk->m_pAlloc.Detach();
    delete blk;
    blk = next;
  }
}

int CRefBlkAllocRef::Init(int count) {
  if (m_pAllocCB.load(std::memory_order_acquire) == nullptr || count < 1) return 0;
  for (int i = 0; i < count; ++i) {
    CRefBlk* blk = CreateBlk();
    if (!blk) break;
    CSysAutoLock hold(&m_oFreeLock);
    m_oFreeList.push_back(blk);
    if (m_nFreeCap < m_oFreeList.size()) m_nFreeCap = m_oFreeList.size();
  }
  return 0;
}

int CRefBlkAllocRef::GetBlk(CRefBlk** out) {
  if (!out) return -1;
  CRefBlk* blk;
  {
    CSysAutoLock hold(&m_oFreeLock);
    blk = m_oFreeList.pop_front();
  }
  if (!blk) {
    *out = nullptr;
    blk = CreateBlk();
    if (!blk) return -1;
  }
  blk->AddRef();
  *out = blk;
  return 0;
}

CRefBlk* CRefBlkAllocRef::CreateBlk() {
  CRefBlkAllocCB* cb = m_pAllocCB.load(std::memory_order_acquire);
  if (!cb) return nullptr;
  CRefBlk* blk = cb->CreateBlk();
  if (blk) blk->m_pAlloc = this;
  return blk;
}

int CRefBlkAllocRef::ReleaseBlk(CRefBlk* blk) {
  if (!blk) return 0;
  bool kept = false;
  {
    CSysAutoLock hold(&m_oFreeLock);
    if (!m_bQuit && m_oFreeList.size() < m_nFreeCap) {
      m_oFreeList.push_back(blk);
      kept = true;
    }
  }
  if (!kept) DeleteBlk(blk);  // may destroy this state: nothing of it is touched after
  return 0;
}

int CRefBlkAllocRef::DeleteBlk(CRefBlk* blk) {
  delete blk;
  return 0;
}

int CRefBlkAllocRef::SetAllocCB(CRefBlkAllocCB* cb) {
  m_pAllocCB.store(cb, std::memory_order_release);
  return 0;
}

int CRefBlkAllocRef::Quit() {
  CRefBlk* blk;
  {
    CSysAutoLock hold(&m_oFreeLock);
    m_bQuit = true;
    blk = m_oFreeList.take_all();
  }
  m_pAllocCB.store(nullptr, std::memory_order_release);
  // The caller (the pool object) still holds the state, so these deletions cannot end it.
  while (blk) {
    CRefBlk* next = blk->m_pNext;
    blk->m_pNext = nullptr;
    DeleteBlk(blk);
    blk = next;
  }
  return 0;
}

int CRefBlkAllocRef::SetFreeCap(int cap) {
  CSysAutoLock hold(&m_oFreeLock);
  m_nFreeCap = cap < 0 ? 0 : cap;
  return 0;
}

int CRefBlkAllocRef::GetFreeCap() {
  CSysAutoLock hold(&m_oFreeLock);
  return m_nFreeCap;
}

int CRefBlkAllocRef::GetFreeCount() {
  CSysAutoLock hold(&m_oFreeLock);
  return m_oFreeList.size();
}

CRefBlkAlloc::CRefBlkAlloc() {
  m_pRef = new (std::nothrow) CRefBlkAllocRef();
  if (m_pRef) m_pRef->SetAllocCB(this);
}

CRefBlkAlloc::~CRefBlkAlloc() {
  if (m_pRef) m_pRef->Quit();
}

CRefBlk* CRefBlkAlloc::CreateBlk() { return new (std::nothrow) CRefBlk(); }

int CRefBlkAlloc::Init(int count) { return m_pRef ? m_pRef->Init(count) : 0; }

int CRefBlkAlloc::GetBlk(CRefBlk** out) {
  if (!m_pRef) {
    if (out) *out = nullptr;
    return -1;
  }
  return m_pRef->GetBlk(out);
}

}  // namespace PX
