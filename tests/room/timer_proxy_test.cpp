// The path of a timer tick from a task thread to an object on the main thread.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "room/app/av_callback_on_main_thread_on_timer_proxy.h"
#include "room/support/room_test_env.h"

namespace {

using nskyz::av::multi::app::AVCallbackOnMainThreadOnTimerDelegate;

struct Ticked {
  unsigned int id;
  // Tells a queued tick, which runs inside a poll, from one called directly.
  bool inPoll;
};

class Host {
 public:
  void OnTick(unsigned int id) { ticks.push_back({id, roomtest::InPoll()}); }
  std::vector<Ticked> ticks;
};

class TimerProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    roomtest::InitProcess();
    delegate_.reset(new AVCallbackOnMainThreadOnTimerDelegate<Host>(&host_, &Host::OnTick));
  }
  void TearDown() override {
    // The delegate goes first, then whatever is still queued runs while host_ is alive.
    delegate_.reset();
    roomtest::Settle();
  }
  Host host_;
  std::unique_ptr<AVCallbackOnMainThreadOnTimerDelegate<Host>> delegate_;
};

TEST_F(TimerProxy, DeferredTickFromTheMainThreadRunsInALaterPoll) {
  auto* proxy = delegate_->GetProxy();
  proxy->OnTimer(5);
  EXPECT_TRUE(host_.ticks.empty());
  roomtest::Settle();
  ASSERT_EQ(host_.ticks.size(), 1u);
  EXPECT_EQ(host_.ticks[0].id, 5u);
  EXPECT_TRUE(host_.ticks[0].inPoll);
  EXPECT_EQ(proxy->GetThreadSwitchCount(), 2u);
}

TEST_F(TimerProxy, UndeferredTickRunsAtOnceOnTheMainThreadAndQueuedFromElsewhere) {
  auto* proxy = delegate_->GetProxy();
  // Zero turns deferral off for calls on the main thread only: ticks from other threads are still
  // queued.
  proxy->m_switchThread = 0;
  proxy->OnTimer(1);
  ASSERT_EQ(host_.ticks.size(), 1u);
  EXPECT_FALSE(host_.ticks[0].inPoll);
  EXPECT_EQ(proxy->GetThreadSwitchCount(), 1u);
  // After the join OnTimer has returned, so an unchanged list shows that the tick was queued and
  // not run on the other thread.
  std::thread([proxy] { proxy->OnTimer(2); }).join();
  EXPECT_EQ(host_.ticks.size(), 1u);
  roomtest::Settle();
  ASSERT_EQ(host_.ticks.size(), 2u);
  EXPECT_EQ(host_.ticks[1].id, 2u);
  // The direct tick added one and the queued tick two: 1 + 2 = 3.
  EXPECT_EQ(proxy->GetThreadSwitchCount(), 3u);
}

TEST_F(TimerProxy, TickQueuedForADestroyedDelegateCallsNothing) {
  // The proxy is fetched on the main thread, and the join puts the tick in the queue before the
  // delegate is destroyed.
  std::thread([proxy = delegate_->GetProxy()] { proxy->OnTimer(3); }).join();
  delegate_.reset();
  roomtest::Settle();
  EXPECT_TRUE(host_.ticks.empty());
}

}  // namespace
