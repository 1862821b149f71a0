// keep_worker.h: holds one use of the shared worker task for the rest of the test process, so that
// an audio logic going away does not stop the task's thread (a thread that ended while another
// test's work had left library state in its thread-local storage).
#pragma once

#include "foundation/singleton/xp_task_manager.h"

namespace kyz_test {

inline void KeepWorkerTask() {
  static nskyz::av::CXPTaskShared* keep = new nskyz::av::CXPTaskShared(nskyz::av::XPTaskManager::kDefault);
  (void)keep;
}

}  // namespace kyz_test
