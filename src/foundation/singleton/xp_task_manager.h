// xp_task_manager.h: owner of the shared task threads that many objects use instead of their own. A
// shared task starts with its first user and stops with its last.
// Threads: GetTask and ReleaseTask may be called from any thread, serialised by m_lock; StopTask may be
// called from any thread and stops the task on the task's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

class XPTaskManager : public AVObject, public CAsynCall {
 public:
  enum Index : int32_t {
    kDefault = 0,  // "sdk_task_default", the worker task
    kMuxer = 1,    // "sdk_task_muxer"
    kTaskCount = 2,
  };

  static constexpr const char* kDefaultTaskName = "sdk_task_default";
  static constexpr int32_t kDefaultTaskIdleMs = 10;
  static constexpr const char* kMuxerTaskName = "sdk_task_muxer";
  static constexpr int32_t kMuxerTaskIdleMs = 5;

  static bool CreateInstance(XPTaskManager** out);
  // The manager of singleton slot 1.
  static bool GetInstance(XPTaskManager** out);

  // The clock that shared tasks created from now on measure their delays with (tests hand in their
  // own); empty restores the system tick count. A task already running keeps its clock.
  static void SetTaskTickSource(TickSource clock);

  // The shared task of `index` with one reference in `out`, created and started by its first user.
  // False for an index other than 0 and 1, a null output, or when the task cannot be created or
  // started (the use count is then unchanged).
  bool GetTask(int32_t index, CXPTaskBase** out);
  // Ends one use obtained by a successful GetTask; the last use stops the task and empties its slot.
  void ReleaseTask(int32_t index);
  // Stops `task` on its own thread: at once when called there, otherwise queued behind the calls
  // already waiting on it. `holder` keeps the caller alive until then.
  void StopTask(AVObject* holder, const AVScopePtr<CXPTaskBase>& task);

  // The current use count of a shared task (0 for an unknown index).
  int32_t GetUseCount(int32_t index) const;

 protected:
  XPTaskManager();
  ~XPTaskManager() override;

 private:
  // Joins the tasks stopped on their own threads so far; not on one of their threads.
  void JoinStopped(std::vector<AVScopePtr<CXPTaskBase>>& stopped);

  std::atomic<int32_t> m_useCount[kTaskCount] = {};
  AVScopePtr<CXPTaskBase> m_tasks[kTaskCount];  // guarded by m_lock
  // Released on their own threads: stopped, their threads still to be joined. Guarded by m_lock.
  std::vector<AVScopePtr<CXPTaskBase>> m_unjoined;
  xplock m_lock;  // serialises GetTask and ReleaseTask
};

KYZ_AC_CLASS(XPTaskManager);
KYZ_AC_RECORD(XPTaskManager, StopTask);

// A user's handle on one shared task, kept as a value member: the constructor obtains the task and
// the destructor lets it go.
// Threads: constructed and destroyed by its owner; GetTask may be read from any thread.
class CXPTaskShared {
 public:
  explicit CXPTaskShared(int32_t index);
  ~CXPTaskShared();
  CXPTaskShared(const CXPTaskShared&) = delete;
  CXPTaskShared& operator=(const CXPTaskShared&) = delete;

  // The shared task, null when none could be obtained.
  CXPTaskBase* GetTask() const { return m_task.get(); }
  int32_t GetIndex() const { return m_index; }

 private:
  AVScopePtr<CXPTaskBase> m_task;  // empty when no task was obtained
  const int32_t m_index;
  AVScopePtr<XPTaskManager> m_manager;
};

}  // namespace av
}  // namespace nskyz
