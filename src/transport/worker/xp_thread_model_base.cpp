#include "transport/worker/xp_thread_model_base.h"

#include <cstring>

#include "foundation/sys/xp_syslog.h"

namespace nskyz {
namespace av {

namespace {

void SwapInputs(CXPThreadModelBase::tagInputBufferInfo& a, CXPThreadModelBase::tagInputBufferInfo& b) {
  a.bytes.Swap(b.bytes);
  const uint64_t u = a.user;
  a.user = b.user;
  b.user = u;
}

}  // namespace

CXPThreadModelBase::CXPThreadModelBase(const char* name) {
  if (name) m_name = name;
}

CXPThreadModelBase::~CXPThreadModelBase() { Stop(); }

bool CXPThreadModelBase::Start(uint32_t a, uint32_t b) {
  m_startArg = a;
  {
    CXPLockGuard guard(m_lock);
    if (!m_event) m_event = xpevent_create(kXpEventAutoReset, kXpEventUnsignaled);
    if (!m_event) return false;
  }
  if (m_thread) return true;
  {
    CXPLockGuard guard(m_lock);
    m_current.bytes.Empty();
    m_current.user = 0;
    m_waiting = 0;
  }
  // Set before the thread runs, so a wake-up never finds a stale "stop".
  m_running.store(true, std::memory_order_release);
  xpthread thread = xpthread_create(&CXPThreadModelBase::ThreadBody, this, ethread_priority_middle);
  if (!thread) {
    m_running.store(false, std::memory_order_release);
    return false;
  }
  m_thread = thread;
  XP_SYSLOG(esyslog_debug, "threadmodel", "Thread[%p:%s]::Start(%u, %u)", static_cast<void*>(thread),
            m_name.c_str(), a, b);
  return true;
}

bool CXPThreadModelBase::Stop() {
  if (!m_thread) return true;
  XP_SYSLOG(esyslog_debug, "threadmodel", "Thread[%p:%s]::Stop()", static_cast<void*>(m_thread),
            m_name.c_str());
  m_running.store(false, std::memory_order_release);
  {
    CXPLockGuard guard(m_lock);
    xpevent_signal(m_event);
  }
  // Joined here, and the record is then released by the layer.
  xpthread_terminate(m_thread, -1);
  {
    CXPLockGuard guard(m_lock);
    xpevent_destory(m_event);
    m_event = nullptr;
  }
  m_thread = nullptr;
  return true;
}

void CXPThreadModelBase::RotateLocked() {
  // Slot 1 -> 0, 2 -> 1, the former 0 -> 2; storage moves, bytes are not copied.
  SwapInputs(m_slots[0], m_slots[1]);
  SwapInputs(m_slots[1], m_slots[2]);
}

CXPThreadModelBase::tagInputBufferInfo& CXPThreadModelBase::WriteSlotLocked() {
  if (m_waiting < kInputSlots) return m_slots[m_waiting++];
  RotateLocked();  // the oldest waiting input is dropped
  return m_slots[kInputSlots - 1];
}

bool CXPThreadModelBase::Write(const unsigned char* data, uint32_t length, uint64_t user) {
  if (!data || length == 0) return false;
  CXPLockGuard guard(m_lock);
  tagInputBufferInfo& slot = WriteSlotLocked();
  if (!slot.bytes.Resize(length)) {
    slot.bytes.Empty();  // out of memory: an empty slot is skipped by the worker
    return false;
  }
  std::memcpy(slot.bytes.GetNativeBuf(), data, length);
  slot.user = user;
  if (m_event) xpevent_signal(m_event);
  return true;
}

bool CXPThreadModelBase::Write(const CBIBuffer& first, const CBIBuffer& second, uint64_t user) {
  const uint32_t firstLen = first.GetSize();
  const uint32_t secondLen = second.GetSize();
  if (first.IsEmpty() || firstLen == 0) return false;
  if (secondLen > UINT32_MAX - 4 - firstLen) return false;  // the length would wrap
  const uint32_t total = 4 + secondLen + firstLen;
  CXPLockGuard guard(m_lock);
  tagInputBufferInfo& slot = WriteSlotLocked();
  unsigned char* out = slot.bytes.Resize(total);
  if (!out) {
    slot.bytes.Empty();
    return false;
  }
  std::memcpy(out, &secondLen, 4);
  if (secondLen) std::memcpy(out + 4, second.GetNativeBuf(), secondLen);
  std::memcpy(out + 4 + secondLen, first.GetNativeBuf(), firstLen);
  slot.user = user;
  if (m_event) xpevent_signal(m_event);
  return true;
}

bool CXPThreadModelBase::ForceTimeOut() {
  CXPLockGuard guard(m_lock);
  if (m_event) xpevent_signal(m_event);
  return true;
}

intptr_t CXPThreadModelBase::ThreadBody(void* self) {
  static_cast<CXPThreadModelBase*>(self)->Run();
  return 0;
}

bool CXPThreadModelBase::TakeNext() {
  CXPLockGuard guard(m_lock);
  if (m_waiting == 0) {
    m_current.bytes.Empty();
    m_current.user = 0;
    return false;
  }
  SwapInputs(m_slots[0], m_current);
  --m_waiting;
  RotateLocked();  // the previous current input's storage goes to the back
  return true;
}

void CXPThreadModelBase::Run() {
  xpevent event;
  {
    CXPLockGuard guard(m_lock);
    event = m_event;  // lives until Stop has joined this thread
  }
  for (;;) {
    if (xpevent_wait(event) != 0) return;
    if (!m_running.load(std::memory_order_acquire)) return;
    while (TakeNext()) {
      if (m_current.bytes.GetSize() == 0) continue;
      Process(m_current.bytes.GetNativeBuf(), m_current.bytes.GetSize(), 0, m_current.user);
    }
  }
}

}  // namespace av
}  // namespace nskyz
