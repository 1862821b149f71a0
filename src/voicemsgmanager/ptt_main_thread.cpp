/*
 * Wraps a plain function in a counted object so that queues which take bound calls can carry it.
 * Each post binds the holder, pushes the call and drops its own reference, so the queued call's
 * reference keeps the function alive until it has run.
 */
#include "voicemsgmanager/ptt_main_thread.h"

#include <utility>

#include "foundation/call/scope_call.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/ref_count.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

namespace {

// A task as the counted object a bound call carries.
class MainTask : public CRefCountSafe {
 public:
  explicit MainTask(std::function<void()> task) : m_task(std::move(task)) {}
  uint32_t Run(MainTask*) {
    if (m_task) m_task();
    return 0;
  }

 private:
  std::function<void()> m_task;
};

}  // namespace

void PostToHostMainThread(std::function<void()> task) {
  MainTask* holder = new MainTask(std::move(task));  // the creator's reference, dropped below
  MainThreadHelp::GetInstance()->PushTask(CScopeCall(holder, holder, &MainTask::Run, nullptr));
  holder->Release();
}

void RunOnHostMainThread(std::function<void()> task) {
  // On the main thread the task runs inside this call, under whatever locks the caller holds; a
  // posted one does not.
  if (MainThreadHelp::GetInstance()->IsMainThread()) {
    task();
    return;
  }
  PostToHostMainThread(std::move(task));
}

// On false the work has not been queued, and the caller must deal with it.
bool PostToTask(CXPTaskBase* task, std::function<void()> work) {
  if (task == nullptr) return false;
  MainTask* holder = new MainTask(std::move(work));  // the creator's reference, dropped below
  const uint32_t queued = CXPTaskBase::PushTask(task, CScopeCall(holder, holder, &MainTask::Run, nullptr));
  holder->Release();
  return queued != 0;
}

}  // namespace av
}  // namespace nskyz
