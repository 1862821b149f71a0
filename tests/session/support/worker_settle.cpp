#include "session/support/worker_settle.h"

#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "support/sched_test_support.h"

namespace kyz_test {

void SettleMainAndWorkerTask() {
  for (int round = 0; round < 3; ++round) {
    PollAll();
    nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
    if (!nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) continue;
    nskyz::av::CXPTaskBase* task = nullptr;
    if (schedule->GetWorkTask(&task) && task) {
      FlushTask(task);
      task->Release();
    }
    schedule->Release();
  }
}

}  // namespace kyz_test
