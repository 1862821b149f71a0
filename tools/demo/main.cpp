// Demo host: exercises what the library can do so far and says what it did.
// Four task threads each run a periodic call that pushes bound calls to the main-thread queue; this
// host's main loop polls once per 16 ms frame, as a game would, and prints how many calls each poll
// ran and how long they waited in the queue. Then it sends one enter command to the in-process
// loopback application server over HTTPS and prints the answer it got in a Poll, and runs the role
// configuration update against the same kind of service and prints its status bits. Last, one engine
// on the virtual device speaks a sentence round a network loop, clean and lossy.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "app_request_demo.h"
#include "engine_loop_demo.h"
#include "foundation/call/scope_call.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/ref_count.h"
#include "foundation/task/xp_task_base.h"
#include "tarn_update_demo.h"

namespace {

using Clock = std::chrono::steady_clock;
using nskyz::av::CScopeCall;
using nskyz::av::CXPTaskBase;

constexpr int kTasks = 4;
constexpr int kPushesPerTick = 5;
constexpr int kTaskPeriodMs = 3;
constexpr int kFrames = 20;
constexpr auto kFrame = std::chrono::milliseconds(16);

// Figures of the current poll; touched only on the main thread.
struct PollStats {
  int calls = 0;
  double sumDelayUs = 0;
  double maxDelayUs = 0;
};
PollStats g_stats;
std::atomic<int> g_offMain{0};

// A call run on the main thread: it knows when it was queued.
class Stamped : public nskyz::av::CRefCountSafe {
 public:
  explicit Stamped(Clock::time_point queued) : m_queued(queued) {}
  uint32_t Run(nskyz::av::CRefCountSafe*) {
    if (!nskyz::av::MainThreadHelp::GetInstance()->IsMainThread()) g_offMain++;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - m_queued).count();
    g_stats.calls++;
    g_stats.sumDelayUs += us;
    if (us > g_stats.maxDelayUs) g_stats.maxDelayUs = us;
    return 0;
  }

 private:
  Clock::time_point m_queued;
};

// The periodic call of each task: pushes a few stamped calls to the main thread.
class Producer : public nskyz::av::CRefCountSafe {
 public:
  uint32_t Tick(nskyz::av::CRefCountSafe*) {
    for (int i = 0; i < kPushesPerTick; ++i) {
      auto* s = new Stamped(Clock::now());
      nskyz::av::MainThreadHelp::GetInstance()->PushTask(CScopeCall(s, s, &Stamped::Run, nullptr));
      s->Release();
      pushed++;
    }
    return 0;
  }
  std::atomic<int> pushed{0};
};

}  // namespace

int main() {
  nskyz::av::MainThreadHelp* queue = nskyz::av::MainThreadHelp::GetInstance();
  queue->Init();  // this thread is the main thread
  std::printf("kyz demo: %d task threads push calls every %d ms; the main loop polls every %lld ms\n", kTasks,
              kTaskPeriodMs, static_cast<long long>(kFrame.count()));

  std::vector<CXPTaskBase*> tasks;
  auto* producer = new Producer();
  for (int i = 0; i < kTasks; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "demo_task_%d", i);
    CXPTaskBase* task = nskyz::av::XPTaskCreate(name, 1, ethread_priority_middle);
    task->Start();
    CXPTaskBase::PushDelayTask(task, CScopeCall(producer, producer, &Producer::Tick, nullptr), kTaskPeriodMs,
                               nskyz::av::ETASK_MODE_REPEAT);
    tasks.push_back(task);
  }

  int total = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    std::this_thread::sleep_for(kFrame);  // the game's own frame work
    g_stats = PollStats();
    const bool drained = queue->Poll();
    total += g_stats.calls;
    std::printf("poll %2d: %3d calls, queueing delay avg %7.1f us max %7.1f us, result %s\n", frame,
                g_stats.calls, g_stats.calls ? g_stats.sumDelayUs / g_stats.calls : 0.0, g_stats.maxDelayUs,
                drained ? "0 (drained)" : "0x10000 (carried over)");
  }

  for (CXPTaskBase* task : tasks) {
    task->Stop();
    task->Release();
  }
  g_stats = PollStats();
  while (!queue->Poll()) {
  }
  queue->Poll();
  total += g_stats.calls;
  std::printf("pushed %d calls, ran %d on the main thread (%d elsewhere)\n", producer->pushed.load(), total,
              g_offMain.load());
  producer->Release();
  const int appResult = RunAppRequestDemo();
  const int tarnResult = RunTarnUpdateDemo();
  const int loopResult = RunEngineLoopDemo();
  return g_offMain.load() == 0 && appResult == 0 && tarnResult == 0 && loopResult == 0 ? 0 : 1;
}
