#include "room/app/cs_cmd_job_timer.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

CsCmdJobTimer::CsCmdJobTimer(AVCallbackOnMainThreadOnTimerProxy* proxy) : m_proxy(proxy) {
  SetTimerTask(m_task.GetTask());
}

void CsCmdJobTimer::AsynSetTimer(AVObject* self, uint32_t intervalMs, uint32_t id, bool once) {
  CXPTaskBase* task = m_task.GetTask();
  if (!task) return;
  if (!task->IsCurrentThread()) {
    CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_CsCmdJobTimerAsynSetTimer>(this, "AsynSetTimer", self,
                                                                               intervalMs, id, once));
    return;
  }
  SetTimer(intervalMs, id, once ? 1 : 0);
}

void CsCmdJobTimer::AsynKillTimer(AVObject* self, uint32_t id) {
  CXPTaskBase* task = m_task.GetTask();
  if (!task) return;
  if (!task->IsCurrentThread()) {
    CXPTaskBase::PushTask(task,
                          MakeAsynCall<tag_ac_CsCmdJobTimerAsynKillTimer>(this, "AsynKillTimer", self, id));
    return;
  }
  KillTimer(id);
}

void CsCmdJobTimer::OnTimer(unsigned int id) {
  if (!m_proxy) return;
  m_proxy->m_switchThread.store(1, std::memory_order_release);
  m_proxy->OnTimer(id);
  m_proxy->m_switchThread.store(0, std::memory_order_release);
}

void CsCmdJobTimer::DeleteObject() {
  CXPTaskBase* task = m_task.GetTask();
  // Without a task no timer was ever armed.
  if (!task || task->IsCurrentThread() ||
      CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_CsCmdJobTimerDeleteObject>(this, "DeleteObject")) ==
          0) {
    delete this;
  }
}

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
