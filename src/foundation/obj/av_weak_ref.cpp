/*
 * Serialises weak upgrades against the final release, so an object seen alive stays undeleted
 * until Unlock.
 */
#include "foundation/obj/av_weak_ref.h"

bool AVWeakRef::TryAccess() {
  xplock_lock(&m_lock);
  if (!m_alive) {
    xplock_unlock(&m_lock);
    return false;
  }
  return true;
}

void AVWeakRef::Unlock() { xplock_unlock(&m_lock); }

void AVWeakRef::MarkDead() {
  xplock_lock(&m_lock);
  m_alive = false;
  xplock_unlock(&m_lock);
}
