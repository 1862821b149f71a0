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
  const uint32_t seen = PushCount();
  const bool ran = CXPTaskBase::Eachloop();
  if (!m_fe) return ran;
  if (ran) return xpfe_loop_wait(m_fe, 0) > 0 || ran;  // more calls may wait: look, do not wait
  // The select wait, cut short by a call queued from now on (or since the turn began).
  Wakeup().Arm();
  const int waitMs = PushCount() == seen && !StopRequested() ? kFeWaitMs : 0;
  bool woken = false;
  const int fired = xpfe_loop_wait(m_fe, waitMs, &woken);
  Wakeup().Disarm(woken);
  // The call that ended the wait (not a stop) runs in this pass rather than after another turn, and
  // what it asked of its sockets (a write) is looked at at once, as after any turn that ran a call.
  if (woken && !StopRequested() && CXPTaskBase::Eachloop()) {
    xpfe_loop_wait(m_fe, 0);
    return true;
  }
  return fired > 0;
}

xpfe* CXPTaskIO::GetFevent() {
  auto* io = dynamic_cast<CXPTaskIO*>(CXPTaskBase::GetCurrentTask());
  return io ? io->m_fe : nullptr;
}

xpfe* GetCurrentTheadFEvent() { return CXPTaskIO::GetFevent(); }

}  // namespace av
}  // namespace nskyz
