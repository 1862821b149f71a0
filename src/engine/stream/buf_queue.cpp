#include "engine/stream/buf_queue.h"

namespace PX {

CBufQueue::~CBufQueue() { Clear(); }

int CBufQueue::QueueIn(CDatBuf* buf) {
  if (!buf || !m_oList.push_back(buf)) return -1;
  buf->AddRef();
  ++m_nCount;
  return 0;
}

int CBufQueue::QueueOut(CDatBuf** out) {
  if (m_oList.empty()) {
    if (out) *out = nullptr;
    return -1;
  }
  if (!out) return -1;
  *out = m_oList.pop_front();
  --m_nCount;
  return 0;
}

int CBufQueue::Peek(CDatBuf** out) {
  if (!out) return -1;
  if (m_oList.empty()) {
    *out = nullptr;
    return 1;
  }
  *out = m_oList.front();
  (*out)->AddRef();
  return 0;
}

CDatBuf* CBufQueue::Peek() { return m_oList.empty() ? nullptr : m_oList.front(); }

int CBufQueue::Clear() {
  while (!m_oList.empty()) m_oList.pop_front()->Release();
  m_oList.reset();
  m_nCount = 0;
  return 0;
}

int CBufDeque::QueueInFront(CDatBuf* buf) {
  if (!buf || !m_oList.push_front(buf)) return -1;
  buf->AddRef();
  ++m_nCount;
  return 0;
}

int CBufDeque::QueueOutBack(CDatBuf** out) {
  if (m_oList.empty()) {
    if (out) *out = nullptr;
    return -1;
  }
  if (!out) return -1;
  *out = m_oList.pop_back();
  --m_nCount;
  return 0;
}

int CBufDeque::PeekBack(CDatBuf** out) {
  if (!out) return -1;
  if (m_oList.empty()) {
    *out = nullptr;
    return -1;
  }
  *out = m_oList.back();
  (*out)->AddRef();
  return 0;
}

CDatBuf* CBufDeque::PeekBack() { return m_oList.empty() ? nullptr : m_oList.back(); }

int CSafeBufQueue::QueueIn(CDatBuf* buf) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::QueueIn(buf);
}

int CSafeBufQueue::QueueOut(CDatBuf** out) {
  CSysAutoLock hold(&m_oLock);
  return CBufDeque::QueueOut(out);
}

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
