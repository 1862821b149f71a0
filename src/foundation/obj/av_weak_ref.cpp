#include "foundation/obj/av_weak_ref.h"

bool AVWeakRef::TryAccess() {
  m_lock.lock();
  if (!m_alive) {
    m_lock.unlock();
    return false;
  }
  return true;
}

void AVWeakRef::Unlock() { m_lock.unlock(); }

void AVWeakRef::MarkDead() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_alive = false;
}
