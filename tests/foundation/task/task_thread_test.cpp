// Tasks on their own threads: start, stop from either side, calls from many threads, delayed calls
// on a clock the test moves, and the IO task's select loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/fe/xpfe.h"
#include "foundation/sys/xp_wakeup.h"
#include "foundation/task/xp_task_base.h"
#include "foundation/task/xp_task_io.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::FakeClock;
using kyz_test::Journal;
using kyz_test::Latch;
using kyz_test::MakeVoidCall;
using nskyz::av::CXPTaskBase;
using nskyz::av::CXPTaskIO;
using nskyz::av::ETASK_MODE_ONCE;
using nskyz::av::ETASK_MODE_REPEAT;

constexpr auto kMiddle = ethread_priority_middle;

// Stops and releases a task however the test ends, so a failed assertion leaves no thread behind.
struct TaskGuard {
  explicit TaskGuard(CXPTaskBase* t) : task(t) {}
  ~TaskGuard() {
    if (task->IsStarted()) task->Stop();
    task->Release();
  }
  CXPTaskBase* task;
};

class ObservedTask : public CXPTaskBase {
 public:
  ObservedTask(Latch* started, Latch* stopped)
      : CXPTaskBase("observed", 1, kMiddle), m_started(started), m_stopped(stopped) {}

 protected:
  void OnStart() override { m_started->CountDown(); }
  void OnStop() override {
    stopRan = true;
    m_stopped->CountDown();
  }

 public:
  std::atomic<bool> stopRan{false};

 private:
  Latch* m_started;
  Latch* m_stopped;
};

TEST(TaskThread, StartsOnceAndStopFromAnotherThreadReturnsAfterTheLoopEnded) {
  Latch started, stopped;
  auto* task = new ObservedTask(&started, &stopped);
  EXPECT_FALSE(task->Stop()) << "not started yet";
  ASSERT_TRUE(task->Start());
  EXPECT_FALSE(task->Start());
  ASSERT_TRUE(started.Wait());
  EXPECT_TRUE(task->IsStarted());

  Latch inCall;
  std::atomic<int> ranAfter{0};
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          inCall.CountDown();
                          // Hold the turn until the stopper has asked the loop to end.
                          const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
                          while (task->IsStarted() && std::chrono::steady_clock::now() < deadline)
                            std::this_thread::yield();
                        }));
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { ranAfter++; }));
  ASSERT_TRUE(inCall.Wait());
  std::thread stopper([&] { EXPECT_TRUE(task->Stop()); });
  stopper.join();
  EXPECT_TRUE(task->stopRan.load()) << "Stop returned before the loop ended";
  EXPECT_FALSE(task->IsStarted());
  EXPECT_EQ(ranAfter.load(), 0) << "records still queued when the loop ends never run";
  task->Release();
}

TEST(TaskThread, StopFromTheTaskItselfEndsTheLoopAfterTheCurrentTurn) {
  Latch started, stopped;
  auto* task = new ObservedTask(&started, &stopped);
  ASSERT_TRUE(task->Start());
  std::atomic<bool> stopReturned{false}, restOfCallRan{false}, isCurrent{false};
  std::atomic<int> later{0};
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          isCurrent = CXPTaskBase::GetCurrentTask() == task && task->IsCurrentThread();
                          stopReturned = task->Stop();
                          restOfCallRan = true;
                          CXPTaskBase::PushTask(MakeVoidCall([&] { later++; }));
                        }));
  ASSERT_TRUE(stopped.Wait());
  EXPECT_TRUE(isCurrent.load());
  EXPECT_TRUE(stopReturned.load());
  EXPECT_TRUE(restOfCallRan.load());
  EXPECT_EQ(later.load(), 0);
  EXPECT_FALSE(task->IsCurrentThread());
  task->Release();
}

TEST(TaskThread, CallsFromManyThreadsRunOnTheTaskInPerThreadOrder) {
  constexpr int kThreads = 8, kPerThread = 500;
  CXPTaskBase* task = nskyz::av::XPTaskCreate("many", 1, kMiddle);
  ASSERT_TRUE(task->Start());
  std::vector<std::vector<int>> seen(kThreads);  // touched only on the task thread
  std::atomic<int> offTask{0};
  Latch all(kThreads * kPerThread);
  std::vector<std::thread> pushers;
  for (int t = 0; t < kThreads; ++t) {
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        EXPECT_NE(CXPTaskBase::PushTask(task, MakeVoidCall([&, t, i] {
                                          if (!task->IsCurrentThread()) offTask++;
                                          seen[t].push_back(i);
                                          all.CountDown();
                                        })),
                  0u);
      }
    });
  }
  for (auto& th : pushers) th.join();
  ASSERT_TRUE(all.Wait());
  EXPECT_TRUE(task->Stop());
  EXPECT_EQ(offTask.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
  task->Release();
}

TEST(TaskThread, DelayedAndPeriodicCallsFollowTheHandedClock) {
  FakeClock clock;
  CXPTaskBase* task = nskyz::av::XPTaskCreate("clocked", 0, kMiddle);  // idle 0: polls without pausing
  TaskGuard guard(task);
  task->SetTickSource(clock.Source());
  ASSERT_TRUE(task->Start());
  Journal journal;
  Latch once, first, twice(2);
  CXPTaskBase::PushDelayTask(task, MakeVoidCall([&] {
                               journal.Add(1);
                               once.CountDown();
                             }),
                             100, ETASK_MODE_ONCE);
  const uint32_t periodic = CXPTaskBase::PushDelayTask(task, MakeVoidCall([&] {
                                                         journal.Add(2);
                                                         first.CountDown();
                                                         twice.CountDown();
                                                       }),
                                                       300, ETASK_MODE_REPEAT);
  // Two probes in a row prove a full turn saw the clock without running the delayed call.
  Latch probes(2);
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { probes.CountDown(); }));
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { probes.CountDown(); }));
  ASSERT_TRUE(probes.Wait());
  EXPECT_EQ(journal.Size(), 0u);
  clock.Advance(100);
  ASSERT_TRUE(once.Wait());
  clock.Advance(200);
  ASSERT_TRUE(first.Wait());
  // A probe runs at the next turn, after the periodic call's turn has re-armed it.
  Latch rearmed;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { rearmed.CountDown(); }));
  ASSERT_TRUE(rearmed.Wait());
  clock.Advance(299);
  Latch probe2(2);
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { probe2.CountDown(); }));
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { probe2.CountDown(); }));
  ASSERT_TRUE(probe2.Wait());
  EXPECT_EQ(journal.Size(), 2u) << "re-armed from the end of its run, 300 ms later";
  clock.Advance(1);
  ASSERT_TRUE(twice.Wait());
  EXPECT_TRUE(CXPTaskBase::CancelTask(task, periodic));
  EXPECT_TRUE(task->Stop());
  EXPECT_EQ(journal.Items(), (std::vector<int>{1, 2, 2}));
}

// Serves one socket on an IO task: registers from the task's thread, reports what fired.
struct SocketProbe {
  static void OnEvent(nskyz::av::xpfe*, long long fd, uint32_t events, void* user) {
    auto* self = static_cast<SocketProbe*>(user);
    self->onTask = self->task->IsCurrentThread();
    char buf[16];
    self->bytes = static_cast<int>(read(static_cast<int>(fd), buf, sizeof(buf)));
    self->events = events;
    self->fired.CountDown();
  }
  CXPTaskBase* task = nullptr;
  std::atomic<bool> onTask{false};
  std::atomic<int> bytes{0};
  std::atomic<uint32_t> events{0};
  Latch fired;
};

void ServeOneRead(int fd) {
  auto* task = new CXPTaskIO("io", 1, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  SocketProbe probe;
  probe.task = task;
  std::atomic<int> added{-1};
  Latch registered;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          nskyz::av::xpfe* fe = CXPTaskIO::GetFevent();
                          added = fe ? nskyz::av::xpfe_addonce(fe, fd, nskyz::av::kFeRead,
                                                               &SocketProbe::OnEvent, &probe, 0, nullptr)
                                     : -2;
                          registered.CountDown();
                        }));
  ASSERT_TRUE(registered.Wait());
  EXPECT_EQ(added.load(), 0);
  EXPECT_EQ(nskyz::av::GetCurrentTheadFEvent(), nullptr) << "the test thread runs no task";
  ASSERT_TRUE(probe.fired.Wait());
  EXPECT_TRUE(probe.onTask.load());
  EXPECT_EQ(probe.events.load(), nskyz::av::kFeRead);
  EXPECT_EQ(probe.bytes.load(), 3);
  EXPECT_TRUE(task->Stop());
}

TEST(TaskThread, IoTaskServicesASocketOnItsThread) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(write(sv[1], "abc", 3), 3);
  ServeOneRead(sv[0]);
  close(sv[0]);
  close(sv[1]);
}

TEST(TaskThread, IoTaskServicesDescriptorsNumberedAbove1024) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  if (lim.rlim_cur < 1100) {
    lim.rlim_cur = lim.rlim_max < 1100 ? lim.rlim_max : 1100;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  if (lim.rlim_cur < 1100) GTEST_SKIP() << "the descriptor limit stays below 1100";
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const int high = fcntl(sv[0], F_DUPFD, 1030);
  ASSERT_GE(high, 1030);
  close(sv[0]);
  ASSERT_EQ(write(sv[1], "xyz", 3), 3);
  ServeOneRead(high);
  close(high);
  close(sv[1]);
}

// An idle pause far longer than the generous wait: only a wake-up can bring these calls in time.
constexpr int32_t kLongIdleMs = 10 * 60 * 1000;

// Runs one call on the task from the test thread and waits for it.
bool RunOnTask(CXPTaskBase* task, std::function<void()> f) {
  Latch ran;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          f();
                          ran.CountDown();
                        }));
  return ran.Wait();
}

TEST(TaskWakeup, CallsFromAnotherThreadEndTheIdlePause) {
  auto* task = nskyz::av::XPTaskCreate("sleepy", kLongIdleMs, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  // Each call finds the task in (or on its way into) its ten-minute pause.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(RunOnTask(task, [] {})) << "call " << i;
  // A delayed call due now wakes it too.
  Latch delayed;
  CXPTaskBase::PushDelayTask(task, MakeVoidCall([&] { delayed.CountDown(); }), 0, ETASK_MODE_ONCE);
  EXPECT_TRUE(delayed.Wait());
}

TEST(TaskWakeup, ASignalTheWaitDidNotSeeIsKeptForTheNextWait) {
  // The loop reads the descriptor only when its wait saw it fire; a signal that came just after the
  // wait must still end the next one.
  nskyz::av::CXPWakeup w;
  ASSERT_GE(w.Fd(), 0);
  w.Arm();
  w.Signal();
  w.Disarm(false);
  w.Arm();
  EXPECT_TRUE(w.Wait(20000));
  w.Disarm(true);
  w.Arm();
  EXPECT_FALSE(w.Wait(1)) << "consumed by the Disarm after the wait that saw it";
  w.Disarm(false);
}

TEST(TaskWakeup, StopFromAnotherThreadEndsTheIdlePause) {
  auto* task = nskyz::av::XPTaskCreate("sleepy", kLongIdleMs, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  ASSERT_TRUE(RunOnTask(task, [] {}));
  Latch stopped;
  std::thread stopper([&] {
    task->Stop();
    stopped.CountDown();
  });
  EXPECT_TRUE(stopped.Wait()) << "Stop waited for the idle pause";
  stopper.join();
}

TEST(TaskWakeup, CallsEndTheSelectWaitOfAnIoTask) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto* task = new CXPTaskIO("sleepy_io", kLongIdleMs, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  // A watched descriptor that never becomes ready keeps the loop in its select wait.
  auto never = [](nskyz::av::xpfe*, long long, uint32_t, void*) {};
  int added = -1;
  ASSERT_TRUE(RunOnTask(task, [&] {
    added = nskyz::av::xpfe_add(CXPTaskIO::GetFevent(), sv[0], nskyz::av::kFeRead, nskyz::av::kFeRead, never,
                                nullptr, nullptr);
  }));
  ASSERT_EQ(added, 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(RunOnTask(task, [] {})) << "call " << i;
  ASSERT_TRUE(RunOnTask(task, [&] { nskyz::av::xpfe_clearup(CXPTaskIO::GetFevent()); }));
  EXPECT_TRUE(task->Stop());
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
