// sys_thread.h: the engine's thread wrapper. Engine classes that own a thread derive from it and
// override SysThreadProc with their loop, or hand a plain function to SysThread_Create.
// Threads: SysThread_Create, SysThread_WaitForExit and SysThread_Close belong to the owner's thread;
// IsExited may be read from any thread. A derived class must stop its thread in its own destructor:
// by the time this base's destructor joins, the derived part is gone.
// Priorities are not applied: every engine thread runs at the default priority.
#pragma once

#include <pthread.h>

#include <atomic>

namespace PX {

class CSysThread {
 public:
  typedef int (*SysThreadFunc)(void* arg);
  static constexpr int kNameBytes = 128;

  CSysThread();
  virtual ~CSysThread();
  CSysThread(const CSysThread&) = delete;
  CSysThread& operator=(const CSysThread&) = delete;

  // Runs fn(arg) when a function was given; derived classes override it.
  virtual int SysThreadProc();

  // Joins a previous thread, then starts one running SysThreadProc; named after the object's class
  // when no name is set. 0 or the platform's error.
  int SysThread_Create(SysThreadFunc fn, void* arg);
  // As above with a name (null: the class name); the priority is only logged.
  int SysThread_Create(SysThreadFunc fn, void* arg, int priority, const char* name);
  // Joins the thread when one exists, then clears the function; 0 or the join error.
  int SysThread_WaitForExit();
  int SysThread_Close();
  // Both only log that priorities are not supported; 0.
  int SysThread_RaisePriority();
  int SysThread_TimeCriticalPriority();

  bool IsExited() const { return m_bExited.load(std::memory_order_acquire); }
  const char* GetName() const { return m_szName; }

 private:
  static void* GSysThreadProc(void* self);
  int StartThread();
  void NameAfterClass();

  pthread_t m_hThread{};
  bool m_bHasThread = false;
  SysThreadFunc m_pFunc = nullptr;
  void* m_pArg = nullptr;
  char m_szName[kNameBytes] = {0};
  std::atomic<bool> m_bExited{true};
};

}  // namespace PX
