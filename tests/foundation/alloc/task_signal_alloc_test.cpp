// A signal is how a real-time thread hands a task a notification: raising it, and running it on
// the task, touch the heap on neither thread, where a queued call allocates its record, its id and
// its bound call each time.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/task/xp_task_base.h"
#include "support/alloc/alloc_counter.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::CXPTaskBase;
using nskyz::av::CXPTaskSignal;

uint64_t CountOf(const std::vector<kyz_alloc::ThreadAllocations>& threads, long tid) {
  for (const kyz_alloc::ThreadAllocations& t : threads) {
    if (t.tid == tid) return t.count;
  }
  return 0;
}

// Waits without touching the heap; false after the generous bound.
bool SpinUntil(const std::atomic<int>& value, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (value.load() < wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TaskSignalAlloc, RaisingAndRunningASignalAllocateNothing) {
  auto* task = nskyz::av::XPTaskCreate("signal_alloc", 1, ethread_priority_middle);
  ASSERT_TRUE(task->Start());
  std::atomic<int> runs{0};
  std::atomic<long> taskTid{0};
  auto* signal = new CXPTaskSignal(kyz_test::MakeVoidCall([&] {
    taskTid.store(kyz_alloc::CurrentTid());
    runs.fetch_add(1);
  }));
  ASSERT_TRUE(CXPTaskBase::RaiseSignal(task, signal));
  ASSERT_TRUE(SpinUntil(runs, 1));
  pthread_setname_np(pthread_self(), "raiser");
  const long raiser = kyz_alloc::CurrentTid();

  constexpr int kRaises = 500;
  kyz_alloc::Arm();
  bool ok = true;
  for (int i = 0; i < kRaises && ok; ++i) {
    CXPTaskBase::RaiseSignal(task, signal);
    ok = SpinUntil(runs, i + 2);
  }
  kyz_alloc::Disarm();
  ASSERT_TRUE(ok);
  const std::vector<kyz_alloc::ThreadAllocations> threads = kyz_alloc::Snapshot();
  EXPECT_EQ(0u, CountOf(threads, raiser)) << "the raising thread";
  EXPECT_EQ(0u, CountOf(threads, taskTid.load())) << "the task";
  EXPECT_TRUE(task->Stop());
  task->Release();
  signal->Release();
}

}  // namespace
