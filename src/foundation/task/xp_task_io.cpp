#include "foundation/task/xp_task_io.h"

namespace nskyz {
namespace av {

CXPTaskIO::CXPTaskIO(const char* name, int32_t idleMs, ethread_priority priority)
    : CXPTaskBase(name, idleMs, priority), m_fe(xpfe_alloc()) {
  xpfe_set_wakeup(m_fe, Wakeup().Fd());
}

CXPTaskIO::~CXPTaskIO() {
  xpfe_free(m_fe);
  m_fe = nullptr;
}

bool CXPTaskIO::Eachloop() {
  uint32_t seen = PushCount();
  bool ran = CXPTaskBase::Eachloop();
  if (!m_fe) return ran;
  for (int waits = 0;; ++waits) {
    if (ran) {
      // More calls ready: look at the sockets, do not wait. Otherwise the wait below looks at them
      // (what the call asked of them, a write, is answered at once), and the thread sleeps right
      // after the call's work: a thread it woke (the peer of a write) that takes its processor
      // leaves it nothing to come back for, where a rest of work would queue it behind whatever
      // else runs there. A call queued from here on moves the count.
      seen = PushCount();
      if (HasReadyCall()) return xpfe_loop_wait(m_fe, 0) > 0 || ran;
    }
    // The select wait, until the next call or socket deadline falls due; cut short by a call queued
    // from now on (or since the turn began). With sockets to watch it is the loop's idle sleep too.
    Wakeup().Arm();
    const int waitMs =
        PushCount() == seen && !StopRequested() ? xpfe_wait_bound(m_fe, IdleWaitMs(kFeWaitMs)) : 0;
    if (waitMs > 0 && xpfe_fdsize(m_fe) > 0) MarkTurnWaited();
    bool woken = false;
    const int fired = xpfe_loop_wait(m_fe, waitMs, &woken);
    Wakeup().Disarm(woken);
    // The call that ended the first wait (not a stop) runs in this pass rather than after another
    // turn, and what it asked of its sockets is looked at by one more wait.
    if (waits > 0 || !woken || StopRequested() || !CXPTaskBase::Eachloop()) return fired > 0 || ran;
    ran = true;
  }
}

xpfe* CXPTaskIO::GetFevent() {
  auto* io = dynamic_cast<CXPTaskIO*>(CXPTaskBase::GetCurrentTask());
  return io ? io->m_fe : nullptr;
}

xpfe* GetCurrentTheadFEvent() { return CXPTaskIO::GetFevent(); }

}  // namespace av
}  // namespace nskyz
