// An idle task loop sleeps until its next call falls due instead of looking every idle period. The
// loop's wake-ups are counted as the kernel counts them (the task thread's voluntary context
// switches) per due timer, so a loaded machine, which only makes wake-ups late, cannot raise them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/fe/xpfe.h"
#include "foundation/task/xp_task_base.h"
#include "foundation/task/xp_task_io.h"
#include "support/thread_test_support.h"

namespace {

using kyz_test::Latch;
using kyz_test::MakeVoidCall;
using nskyz::av::CXPTaskBase;
using nskyz::av::CXPTaskIO;

constexpr auto kMiddle = ethread_priority_middle;
constexpr int kPeriodMs = 10;
constexpr int kRuns = 20;
// A wake-up for the timer, one that finds the tick count a little short of it, and the call's own
// lock; a loop that looked every millisecond would switch about kPeriodMs times per run.
constexpr long kWakeupsPerRunBound = 3;

struct TaskGuard {
  explicit TaskGuard(CXPTaskBase* t) : task(t) {}
  ~TaskGuard() {
    if (task->IsStarted()) task->Stop();
    task->Release();
  }
  CXPTaskBase* task;
};

// The calling thread's voluntary context switches: each sleep of the loop is one.
long VoluntarySwitches() {
  FILE* f = fopen("/proc/thread-self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "voluntary_ctxt_switches: %ld", &value) == 1) break;
  }
  fclose(f);
  return value;
}

struct TimerProbe {
  std::atomic<int> runs{0};
  long first = -1;
  long last = -1;
  std::chrono::steady_clock::time_point firstAt;
  std::chrono::steady_clock::time_point lastAt;
  Latch done;
};

// Runs a periodic call kRuns + 1 times on the task; returns the switches counted between the first
// run and the last.
long SwitchesPerTimerRun(CXPTaskBase* task, TimerProbe& probe) {
  const uint32_t id = CXPTaskBase::PushDelayTask(task, MakeVoidCall([&probe] {
                                                   const int run = probe.runs.fetch_add(1);
                                                   if (run == 0) {
                                                     probe.first = VoluntarySwitches();
                                                     probe.firstAt = std::chrono::steady_clock::now();
                                                   } else if (run == kRuns) {
                                                     probe.last = VoluntarySwitches();
                                                     probe.lastAt = std::chrono::steady_clock::now();
                                                     probe.done.CountDown();
                                                   }
                                                 }),
                                                 kPeriodMs, nskyz::av::ETASK_MODE_REPEAT);
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(probe.done.Wait());
  CXPTaskBase::CancelTask(task, id);
  EXPECT_GE(probe.first, 0);
  return probe.last - probe.first;
}

void ExpectTimerResolutionKept(const TimerProbe& probe) {
  // Each run falls due a period (on a millisecond tick count) after the previous one ended.
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(probe.lastAt - probe.firstAt);
  EXPECT_GE(spent.count(), kRuns * (kPeriodMs - 1));
}

TEST(TaskIdle, APlainLoopSleepsUntilItsTimerFallsDue) {
  auto* task = nskyz::av::XPTaskCreate("idle_plain", 1, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  TimerProbe probe;
  const long switches = SwitchesPerTimerRun(task, probe);
  EXPECT_LE(switches, kRuns * kWakeupsPerRunBound) << "the loop woke with nothing due";
  ExpectTimerResolutionKept(probe);
}

TEST(TaskIdle, AnIoLoopWatchingASocketSleepsUntilItsTimerFallsDue) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto* task = new CXPTaskIO("idle_io", 1, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  auto never = [](nskyz::av::xpfe*, long long, uint32_t, void*) {};
  Latch added;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          EXPECT_EQ(nskyz::av::xpfe_add(CXPTaskIO::GetFevent(), sv[0], nskyz::av::kFeRead,
                                                        nskyz::av::kFeRead, never, nullptr, nullptr),
                                    0);
                          added.CountDown();
                        }));
  ASSERT_TRUE(added.Wait());
  TimerProbe probe;
  const long switches = SwitchesPerTimerRun(task, probe);
  EXPECT_LE(switches, kRuns * kWakeupsPerRunBound) << "the select loop woke with nothing due";
  ExpectTimerResolutionKept(probe);

  // Data on the watched socket still ends the long wait.
  std::atomic<bool> read{false};
  Latch served;
  struct Reader {
    std::atomic<bool>* read;
    Latch* served;
  } reader{&read, &served};
  Latch swapped;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          nskyz::av::xpfe* fe = CXPTaskIO::GetFevent();
                          nskyz::av::xpfe_clearup(fe);
                          nskyz::av::xpfe_add(
                              fe, sv[0], nskyz::av::kFeRead, 0,
                              [](nskyz::av::xpfe*, long long fd, uint32_t, void* user) {
                                char buf[4];
                                auto* r = static_cast<Reader*>(user);
                                r->read->store(::read(static_cast<int>(fd), buf, sizeof buf) == 1);
                                r->served->CountDown();
                              },
                              &reader, nullptr);
                          swapped.CountDown();
                        }));
  ASSERT_TRUE(swapped.Wait());
  ASSERT_EQ(write(sv[1], "x", 1), 1);
  EXPECT_TRUE(served.Wait());
  EXPECT_TRUE(read.load());
  Latch cleared;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          nskyz::av::xpfe_clearup(CXPTaskIO::GetFevent());
                          cleared.CountDown();
                        }));
  ASSERT_TRUE(cleared.Wait());
  EXPECT_TRUE(task->Stop());
  close(sv[0]);
  close(sv[1]);
}

TEST(TaskIdle, AnIoLoopSleepsUntilASocketDeadlineAndFiresIt) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  auto* task = new CXPTaskIO("idle_deadline", 1, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  constexpr uint32_t kDeadlineMs = 200;
  struct Probe {
    long before = -1;
    long after = -1;
    uint32_t events = 0;
    std::chrono::steady_clock::time_point addedAt;
    std::chrono::steady_clock::time_point firedAt;
    Latch fired;
  } probe;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] {
                          probe.addedAt = std::chrono::steady_clock::now();
                          probe.before = VoluntarySwitches();
                          nskyz::av::xpfe_addonce(
                              CXPTaskIO::GetFevent(), sv[0], nskyz::av::kFeRead,
                              [](nskyz::av::xpfe*, long long, uint32_t events, void* user) {
                                auto* p = static_cast<Probe*>(user);
                                p->after = VoluntarySwitches();
                                p->firedAt = std::chrono::steady_clock::now();
                                p->events = events;
                                p->fired.CountDown();
                              },
                              &probe, kDeadlineMs, nullptr);
                        }));
  ASSERT_TRUE(probe.fired.Wait());
  EXPECT_EQ(probe.events, nskyz::av::kFeTimeout);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(probe.firedAt - probe.addedAt).count(),
            kDeadlineMs - 1);
  EXPECT_LE(probe.after - probe.before, 2 * kWakeupsPerRunBound) << "woke before the deadline was due";
  EXPECT_TRUE(task->Stop());
  close(sv[0]);
  close(sv[1]);
}

TEST(TaskIdle, ACancellationEndsTheSleepAndReleasesTheCallAtOnce) {
  // An idle period far beyond the generous wait, and a call due far later: only the cancellation's
  // wake-up frees what the call holds in time.
  auto* task = nskyz::av::XPTaskCreate("idle_cancel", 10 * 60 * 1000, kMiddle);
  TaskGuard guard(task);
  ASSERT_TRUE(task->Start());
  struct Held {
    explicit Held(Latch* g) : gone(g) {}
    ~Held() { gone->CountDown(); }
    Latch* gone;
  };
  Latch gone;
  auto held = std::make_shared<Held>(&gone);
  const uint32_t id =
      CXPTaskBase::PushDelayTask(task, MakeVoidCall([held] {}), 10 * 60 * 1000, nskyz::av::ETASK_MODE_ONCE);
  ASSERT_NE(id, 0u);
  held.reset();
  // Let the loop settle into its sleep first.
  Latch ran;
  CXPTaskBase::PushTask(task, MakeVoidCall([&] { ran.CountDown(); }));
  ASSERT_TRUE(ran.Wait());
  EXPECT_TRUE(CXPTaskBase::CancelTask(task, id));
  EXPECT_TRUE(gone.Wait());
}

}  // namespace
