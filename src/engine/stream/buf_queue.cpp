/*
 * Keeps reference-counted buffers in a ring and moves their references in and out at either end.
 * The public calls of the unlocked queues choose an end and pass through Insert, Take or Look,
 * which hold the reference and count rules. The locked classes take m_oLock and forward to the
 * same code.
 */
#include "engine/stream/buf_queue.h"

namespace PX {

CBufQueue::~CBufQueue() { Clear(); }

int CBufQueue::Insert(CDatBuf* buf, bool atFront) {
  // The reference is added only after the push succeeds, so a refused buffer keeps its old count.
  if (!buf || !(atFront ? m_oList.push_front(buf) : m_oList.push_back(buf))) return -1;
  buf->AddRef();
  ++m_nCount;
  return 0;
}

int CBufQueue::Take(CDatBuf** out, bool fromBack) {
  if (m_oList.empty()) {
    if (out) *out = nullptr;
    return -1;
  }
  // A null out on a filled queue fails before the pop, so no buffer is lost.
  if (!out) return -1;
  *out = fromBack ? m_oList.pop_back() : m_oList.pop_front();
  --m_nCount;
  return 0;
}

int CBufQueue::Look(CDatBuf** out, bool atBack, int emptyResult) {
  if (!out) return -1;
  if (m_oList.empty()) {
    *out = nullptr;
    return emptyResult;
  }
  *out = atBack ? m_oList.back() : m_oList.front();
  (*out)->AddRef();
  return 0;
}

int CBufQueue::QueueIn(CDatBuf* buf) { return Insert(buf, false); }

int CBufQueue::QueueOut(CDatBuf** out) { return Take(out, false); }

int CBufQueue::Peek(CDatBuf** out) { return Look(out, false, 1); }

CDatBuf* CBufQueue::Peek() { return m_oList.empty() ? nullptr : m_oList.front(); }

// Each buffer leaves the ring before its reference is released.
int CBufQueue::Clear() {
  while (!m_oList.empty()) m_oList.pop_front()->Release();
  m_oList.reset();
  m_nCount = 0;
  return 0;
}

int CBufDeque::QueueInFront(CDatBuf* buf) { return Insert(buf, true); }

int CBufDeque::QueueOutBack(CDatBuf** out) { return Take(out, true); }

int CBufDeque::PeekBack(CDatBuf** out) { return Look(out, true, -1); }

CDatBuf* CBufDeque::PeekBack() { return m_oList.empty() ? nullptr : m_oList.back(); }

int CSafeBufQueue::QueueIn(CDatBuf* buf) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::QueueIn(buf);
}

int CSafeBufQueue::QueueOut(CDatBuf** out) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::QueueOut(out);
}

// The reference is added under the lock, so another thread cannot take and release the head before
// the caller holds it.
int CSafeBufQueue::Peek(CDatBuf** out) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::Peek(out);
}

int CSafeBufQueue::Clear() {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::Clear();
}

uint32_t CSafeBufQueue::GetCount() {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::GetCount();
}

bool CSafeBufQueue::Empty() {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::Empty();
}

int CSafeBufDeque::QueueInFront(CDatBuf* buf) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::QueueInFront(buf);
}

int CSafeBufDeque::QueueOutBack(CDatBuf** out) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::QueueOutBack(out);
}

int CSafeBufDeque::PeekBack(CDatBuf** out) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::PeekBack(out);
}

}  // namespace PX
