/*
 * Drives AVTimer from the test thread while its callbacks arrive on the schedule's worker task,
 * with time taken from a shared fake clock. A test starts a timer, flushes the worker so that the
 * start has taken effect, then advances the clock to make the timer due. Callback records the
 * firing under its mutex and wakes the test waiting in WaitCount. The flush has to come before the
 * advance, or the interval could be counted from the later time. The id tests need no worker and
 * check only the counter's range and wrap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/timer/av_timer.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVTimer;
using nskyz::av::AVTimerCallBack;
using nskyz::av::AVWorkerThreadTaskSchedule;
using nskyz::av::CXPTaskBase;

class Callback : public AVTimerCallBack {
 public:
  // The destructor writes through deletedOn, so the pointed-to value must outlive the last
  // reference to the callback.
  explicit Callback(std::atomic<uint64_t>* deletedOn = nullptr) : m_deletedOn(deletedOn) {}
  void OnTimer(AVTimerCallBack* source) override {
    std::lock_guard<std::mutex> g(m_mu);
    m_sourceIsSelf = source == this;
    m_thread = xpthread_selfid64();
    ++m_count;
    m_cv.notify_all();
  }
  bool WaitCount(int n) {
    std::unique_lock<std::mutex> g(m_mu);
    // The count is tested before sleeping, so a firing that came earlier is not missed. The result
    // is false if n is not reached within the limit.
    return m_cv.wait_for(g, kyz_test::kGenerousWait, [&] { return m_count >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_count;
  }
  uint64_t Thread() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_thread;
  }
  bool SourceIsSelf() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_sourceIsSelf;
  }

 protected:
  // Protected, so a test cannot delete a callback or put one on the stack; it has to go through
  // Release. The recorded id is that of the thread that dropped the last reference.
  ~Callback() override {
    if (m_deletedOn) *m_deletedOn = xpthread_selfid64();
  }

 private:
  std::atomic<uint64_t>* m_deletedOn;
  std::mutex m_mu;
  std::condition_variable m_cv;
  // Written on the worker and read by the test, so this and the two fields below are touched only
  // under m_mu.
  int m_count = 0;
  uint64_t m_thread = 0;
  bool m_sourceIsSelf = false;
};

class AVTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    ASSERT_TRUE(AVWorkerThreadTaskSchedule::GetInstance(&m_schedule));
    ASSERT_TRUE(m_schedule->GetWorkTask(&m_worker));
    // Has to be read on the worker itself, as the function returns the id of the thread that calls
    // it.
    ASSERT_TRUE(kyz_test::RunOn(m_worker, [&] { m_workerThread = xpthread_selfid64(); }));
  }
  void TearDown() override {
    Flush();  // deletions posted to the worker by the test's last releases run before it ends
    m_worker->Release();
    m_schedule->Release();
  }
  kyz_test::FakeClock& Clock() { return kyz_test::SharedTaskClock(); }
  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
  // continues.
  void Flush(int turns = 4) { ASSERT_TRUE(kyz_test::FlushTask(m_worker, turns)); }

  AVWorkerThreadTaskSchedule* m_schedule = nullptr;
  CXPTaskBase* m_worker = nullptr;
  uint64_t m_workerThread = 0;
};

TEST(AVTimerIds, CounterStartsAboveTheRangeFloorAndWrapsBackToIt) {
  std::atomic<uint32_t> counter{AVTimer::kFirstUniqueTimerId};
  // The counter is stepped before its value is handed out, so a counter set to the floor 0xE00000
  // gives 0xE00001 first.
  EXPECT_EQ(AVTimer::NextUniqueTimerId(counter), 0xE00001u);
  EXPECT_EQ(AVTimer::NextUniqueTimerId(counter), 0xE00002u);
  // The upper bound is inclusive: 0xEFFFFF steps to 0xF00000, which is still handed out, and only
  // the step after it returns to 0xE00000.
  counter = 0xEFFFFF;
  EXPECT_EQ(AVTimer::NextUniqueTimerId(counter), 0xF00000u);
  EXPECT_EQ(AVTimer::NextUniqueTimerId(counter), 0xE00000u);
  EXPECT_EQ(AVTimer::NextUniqueTimerId(counter), 0xE00001u);
}

TEST(AVTimerIds, ProcessCounterHandsOutConsecutiveIdsInItsRange) {
  const uint32_t a = AVTimer::GetUniqueTimerId();
  const uint32_t b = AVTimer::GetUniqueTimerId();
  EXPECT_GE(a, 0xE00000u);
  EXPECT_LE(a, 0xF00000u);
  // The second form covers a first id that happens to be the last of the range. Both rely on no
  // other thread taking an id in between.
  EXPECT_TRUE(b == a + 1 || (a == 0xF00000u && b == 0xE00000u));
}

TEST_F(AVTimers, CreationNeedsAnOutputAndACallback) {
  AVTimer* timer = nullptr;
  auto* cb = new Callback();
  EXPECT_FALSE(AVTimer::CreateAVTimer(nullptr, cb));
  EXPECT_FALSE(AVTimer::CreateAVTimer(&timer, nullptr));
  // A refused creation leaves the output pointer as it was.
  EXPECT_EQ(timer, nullptr);
  cb->Release();
}

TEST_F(AVTimers, FiresTheCallbackOnTheWorkerTaskUntilStopped) {
  auto* cb = new Callback();
  AVTimer* timer = nullptr;
  ASSERT_TRUE(AVTimer::CreateAVTimer(&timer, cb));
  EXPECT_FALSE(timer->IsStart());
  timer->Start(200, false);
  // Lets the worker arm the timer at the present time; only then does the advance of 200 bring it
  // exactly to its due time.
  Flush();
  EXPECT_TRUE(timer->IsStart());
  Clock().Advance(200);
  ASSERT_TRUE(cb->WaitCount(1));
  EXPECT_EQ(cb->Thread(), m_workerThread);
  EXPECT_TRUE(cb->SourceIsSelf());
  Flush();  // the timer re-arms after the callback returns; let that turn end first
  Clock().Advance(200);
  ASSERT_TRUE(cb->WaitCount(2));
  timer->Stop();
  Flush();
  EXPECT_FALSE(timer->IsStart());
  // Five intervals pass, so a timer still armed would add to the count of 2.
  Clock().Advance(1000);
  Flush();
  EXPECT_EQ(cb->Count(), 2);
  timer->Release();
  cb->Release();
}

TEST_F(AVTimers, SecondStartKeepsTheFirstInterval) {
  auto* cb = new Callback();
  AVTimer* timer = nullptr;
  ASSERT_TRUE(AVTimer::CreateAVTimer(&timer, cb));
  timer->Start(300, true);
  timer->Start(50, true);
  Flush();
  // Well past the 50 of the second start and one short of the 300 of the first, so a firing here
  // would mean the interval had been replaced.
  Clock().Advance(299);
  Flush();
  EXPECT_EQ(cb->Count(), 0);
  Clock().Advance(1);
  ASSERT_TRUE(cb->WaitCount(1));
  timer->Release();
  cb->Release();
}

TEST_F(AVTimers, LastReleaseElsewhereStopsAndDeletesOnTheWorkerTask) {
  // Declared before the callback that writes to it, and still in scope when the worker deletes
  // that callback.
  std::atomic<uint64_t> callbackDeletedOn{0};
  auto* cb = new Callback(&callbackDeletedOn);
  AVTimer* timer = nullptr;
  ASSERT_TRUE(AVTimer::CreateAVTimer(&timer, cb));
  cb->Release();  // the timer holds the only reference now
  timer->Start(100, false);
  timer->Release();  // from the test thread: moved to the worker task
  Flush();
  EXPECT_EQ(callbackDeletedOn.load(), m_workerThread) << "the callback is dropped on the worker task";
  Clock().Advance(1000);
  Flush();  // a firing reaching the deleted timer would fail under the address sanitizer
}

}  // namespace
