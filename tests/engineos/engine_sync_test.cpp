/*
 * Checks the engine's semaphore, event, locks, threads and C helpers, using real threads where a
 * second party is needed. Waits and lock attempts answer 0 on success and something else
 * otherwise. Short threads that are joined at once play the other side of a lock, and the join
 * makes their plain result variable readable afterwards.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <thread>

#include "engineos/pyxo_sys.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_event.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"
#include "support/engine_log_capture.h"

namespace {

// Cutting to whole milliseconds at both ends does not spoil the check below: a wait of at least 30
// ms still gives a difference of at least 30.
int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TEST(EngineSemaphoreTest, TimedWaitRunsOutOnTheMonotonicClockAndSignalsAccumulate) {
  PX::CPYXOSysSemaphore sem;
  const int64_t start = MonotonicMs();
  EXPECT_EQ(sem.Acquire(30), 1);
  EXPECT_GE(MonotonicMs() - start, 30);
  // Zero and negative timeouts end with 1 when no signal is there; they do not turn into the
  // unlimited wait of Acquire().
  EXPECT_EQ(sem.Acquire(0), 1);
  EXPECT_EQ(sem.Acquire(-5), 1);

  sem.Release(3);
  // Counts of zero or less add nothing and take nothing away, so exactly the three signals above
  // remain.
  sem.Release(0);
  sem.Release(-2);
  EXPECT_EQ(sem.Acquire(), 0);
  EXPECT_EQ(sem.Acquire(1000), 0);
  EXPECT_EQ(sem.Acquire(0), 0);
  EXPECT_EQ(sem.Acquire(0), 1) << "three signals release exactly three waits";
}

TEST(EngineSemaphoreTest, ASignalFromAnotherThreadEndsAnUnlimitedWait) {
  PX::CSysEvent ev;
  // Set may run before or after Wait begins; the event keeps the signal, so either order ends the
  // wait.
  std::thread t([&] { ev.Set(); });
  EXPECT_EQ(ev.Wait(), 0);
  t.join();
  // Two signals before a wait are counted, not merged: two waits succeed and the third times out.
  ev.Set();
  ev.Set();
  EXPECT_EQ(ev.Wait(10000), 0);
  EXPECT_EQ(ev.Wait(10000), 0);
  EXPECT_EQ(ev.Wait(1), 1);
}

TEST(EngineLockTest, RecursiveLockIsReenteredByItsHolderOnly) {
  PX::CSysLock lock;
  ASSERT_EQ(lock.Acquire(), 0);
  EXPECT_EQ(lock.TryAcquire(), 0) << "the holder may take it again";
  int other = -1;
  std::thread([&] { other = lock.TryAcquire(); }).join();
  EXPECT_NE(other, 0);
  // Each successful acquire needs its own release; after one, the lock would still be held and the
  // next thread refused.
  lock.Release();
  lock.Release();
  std::thread([&] {
    other = lock.TryAcquire();
    if (other == 0) lock.Release();
  }).join();
  EXPECT_EQ(other, 0);
}

TEST(EngineLockTest, SpinAndReadWriteLocksExcludeAsTheySay) {
  PX::CSysSpinLock spin;
  EXPECT_EQ(spin.TryAcquire(), 0);
  // Unlike CSysLock, the spin lock refuses even the thread that holds it.
  EXPECT_EQ(spin.TryAcquire(), -1);
  spin.Release();
  std::atomic<int> counter{0};
  // Deliberately not atomic: if the lock let both threads in, lost increments could leave the
  // total below 40000.
  int plain = 0;
  std::thread a([&] {
    for (int i = 0; i < 20000; ++i) {
      PX::CSysAutoLock hold(&spin);
      ++plain;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    PX::CSysAutoLock hold(&spin);
    ++plain;
  }
  a.join();
  EXPECT_EQ(plain, 40000);

  PX::CSysRWLock rw;
  {
    PX::CSysAutoLockRD r1(&rw);
    PX::CSysAutoLockRD r2(&rw);
    int w = 0;
    std::thread([&] { w = rw.TryAcquireWR(); }).join();
    EXPECT_NE(w, 0) << "readers keep a writer out";
  }
  // Succeeds only because the end of the scope above released both read holds.
  EXPECT_EQ(rw.TryAcquireWR(), 0);
  int r = 0;
  std::thread([&] { r = rw.TryAcquireRD(); }).join();
  EXPECT_NE(r, 0) << "a writer keeps readers out";
  rw.Release();
  (void)counter;
  PX::CSysAutoLock none(nullptr);  // a null lock is ignored
}

class CountingThread : public PX::CSysThread {
 public:
  // Joins here because ran is destroyed right after this body; a thread still running would write
  // to a dead member.
  ~CountingThread() override { SysThread_WaitForExit(); }
  int SysThreadProc() override {
    ran = true;
    return 0;
  }
  std::atomic<bool> ran{false};
};

int AddOne(void* arg) {
  ++*static_cast<std::atomic<int>*>(arg);
  return 0;
}

TEST(EngineThreadTest, ThreadsRunTheirBodyAndAreNamedAfterTheirClass) {
  kyz_test::EngineLogCapture log;
  CountingThread t;
  // With a null function the thread runs the overridden SysThreadProc, and with no name given it
  // is named after the object's class.
  ASSERT_EQ(t.SysThread_Create(nullptr, nullptr), 0);
  EXPECT_EQ(t.SysThread_WaitForExit(), 0);
  EXPECT_TRUE(t.ran);
  EXPECT_TRUE(t.IsExited());
  EXPECT_STREQ(t.GetName(), "(anonymous namespace)::CountingThread");
  EXPECT_TRUE(log.Contains("Thread name is xxx *(anonymous namespace)::CountingThread*, Create\n"));
  EXPECT_TRUE(log.Contains("[Warning]Thread name is *(anonymous namespace)::CountingThread*, End\n"));
  EXPECT_TRUE(log.Contains("nErrorCode = 0 name = (anonymous namespace)::CountingThread\n"));

  std::atomic<int> calls{0};
  PX::CSysThread plain;
  ASSERT_EQ(plain.SysThread_Create(&AddOne, &calls, 99, "capture"), 0);
  ASSERT_EQ(plain.SysThread_Create(&AddOne, &calls, 99, "capture"), 0) << "a second start joins the first";
  plain.SysThread_Close();
  // Close has joined the thread, so the second run is already counted.
  EXPECT_EQ(calls, 2);
  EXPECT_STREQ(plain.GetName(), "capture");
  EXPECT_TRUE(log.Contains("[Warning] SysThread_Create -- Priority scheduling is not supported.\n"));
  EXPECT_EQ(plain.SysThread_WaitForExit(), 0) << "nothing left to join";

  // The 0 does not mean that the priority changed: the call only logs that it is not supported.
  EXPECT_EQ(plain.SysThread_RaisePriority(), 0);
  EXPECT_EQ(plain.SysThread_TimeCriticalPriority(), 0);
  EXPECT_TRUE(log.Contains("[Warning] RaisePriority -- Raising thread priority is not supported.\n"));
  EXPECT_TRUE(
      log.Contains("[Warning] TimeCriticalPriority -- Setting time critical priority is not supported.\n"));
}

TEST(EngineCHelpersTest, LocksAndMemoryHelpersTolerateNull) {
  pyxo_sys_lck_t lock = pyxo_sys_lck_create();
  ASSERT_NE(lock, nullptr);
  pyxo_sys_lck_acquire(lock);
  pyxo_sys_lck_release(lock);
  pyxo_sys_lck_destroy(lock);
  pyxo_sys_lck_acquire(nullptr);
  pyxo_sys_lck_release(nullptr);
  pyxo_sys_lck_destroy(nullptr);
  char a[4] = "abc";
  char b[4];
  // Four bytes take the terminator along, which the string length of 3 leaves out.
  pyxo_sys_mem_copy(b, a, 4);
  EXPECT_EQ(pyxo_sys_mem_cmp(a, b, 4), 0);
  EXPECT_EQ(pyxo_sys_str_len(a), 3u);
  EXPECT_EQ(pyxo_sys_str_len(nullptr), 0u);
  void* p = pyxo_sys_alloc(16);
  ASSERT_NE(p, nullptr);
  pyxo_sys_mem_set(p, 0, 16);
  pyxo_sys_free(p);
}

}  // namespace
