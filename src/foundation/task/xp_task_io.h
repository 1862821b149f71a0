// xp_task_io.h: a task that also services sockets: each turn runs the base turn, then one pass of
// its select loop whose callbacks run on this task's thread, after the turn's calls. The wait lasts
// until the next delayed call or socket deadline falls due (1 ms on a handed-in clock). A call queued during
// the wait ends it and runs in the same turn, followed by one more wait that answers what the call asked of
// its sockets. Threads: as CXPTaskBase; the select loop belongs to the task's thread and is touched only
// there.
#pragma once

#include "foundation/fe/xpfe.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

class CXPTaskIO : public CXPTaskBase {
 public:
  CXPTaskIO(const char* name, int32_t idleMs, ethread_priority priority);

  bool Eachloop() override;

  // The select loop of the IO task running on the calling thread; null on a thread that runs no IO
  // task (plain tasks have none).
  static xpfe* GetFevent();
  // The loop of this task, for its owner (and tests) on the task's thread.
  xpfe* GetOwnFevent() const { return m_fe; }

 protected:
  ~CXPTaskIO() override;

 private:
  xpfe* m_fe;
};

xpfe* GetCurrentTheadFEvent();

}  // namespace av
}  // namespace nskyz
