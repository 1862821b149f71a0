// The completions the room logic proxy queues to the main thread against its deletion on the worker
// task: a queued completion keeps the proxy alive until it has run, and a proxy whose last reference
// is already gone queues nothing that could run while it is being destroyed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "roomlogic/proxy/dwk_room_logic_proxy.h"
#include "roomlogic/support/room_logic_rig.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"

namespace {

using kyz_test::Latch;

// A proxy whose destruction the test sees, and can hold open on the worker task.
class WatchedProxy : public CDWKRoomLogicProxy {
 public:
  WatchedProxy(Latch* entered, Latch* release) : m_entered(entered), m_release(release) {}

 protected:
  ~WatchedProxy() override {
    m_entered->CountDown();
    if (m_release != nullptr) m_release->Wait();
  }

 private:
  Latch* m_entered;
  Latch* m_release;
};

class ProxyQueuedCompletion : public ::testing::Test {
 protected:
  // The worker task is taken only once the test clock is installed: made first, it would keep the real
  // clock, and every later test of the process would wait on it.
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    worker_ = std::make_unique<nskyz::av::CXPTaskShared>(nskyz::av::XPTaskManager::kDefault);
  }
  void TearDown() override { kyz_test::SettleMainAndWorker(); }

  nskyz::av::CXPTaskBase* Task() { return worker_->GetTask(); }
  // Both completions, as the proxy's task would raise them.
  void RaiseBoth(CDWKRoomLogicProxy* proxy) {
    proxy->RequestTimeout_SafeCallback(proxy, request_.get());
    proxy->RoomQuitCallBack_AsyncFire(proxy, quit_.get(), QUIT_REASON_ERROR);
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> all = request_->journal.Lines();
    for (const std::string& l : quit_->journal.Lines()) all.push_back(l);
    return all;
  }

  kyz_test::LogFileCapture log_{"proxyqueued"};
  std::unique_ptr<nskyz::av::CXPTaskShared> worker_;
  AVScopePtr<rltest::RequestRecorder> request_ = rltest::New<rltest::RequestRecorder>();
  AVScopePtr<rltest::QuitRecorder> quit_ = rltest::New<rltest::QuitRecorder>();
};

TEST_F(ProxyQueuedCompletion, AQueuedCompletionKeepsTheProxyUntilItHasRun) {
  Latch deleted;
  AVScopePtr<CDWKRoomLogicProxy> proxy;
  proxy.Attach(new WatchedProxy(&deleted, nullptr));
  CDWKRoomLogicProxy* raw = proxy.get();
  ASSERT_TRUE(kyz_test::RunOn(Task(), [&] { RaiseBoth(raw); }));
  // The session lets the proxy go while both completions wait for the main thread.
  proxy.reset();
  ASSERT_TRUE(kyz_test::FlushTask(Task()));
  EXPECT_FALSE(deleted.IsOpen());
  kyz_test::PollAll();
  EXPECT_EQ((std::vector<std::string>{"result -2 ret none room 0 type 0", "result 2 reply none"}), Lines());
  // The last reference went with the completions; the proxy is deleted on its task.
  kyz_test::SettleMainAndWorker();
  EXPECT_TRUE(deleted.IsOpen());
}

TEST_F(ProxyQueuedCompletion, AProxyAlreadyBeingDeletedQueuesNothing) {
  Latch entered, release, gate;
  AVScopePtr<CDWKRoomLogicProxy> proxy;
  proxy.Attach(new WatchedProxy(&entered, &release));
  CDWKRoomLogicProxy* raw = proxy.get();
  // A call of the proxy's task that raises the completions after the last reference has gone, its
  // deletion queued behind it.
  ASSERT_NE(0u, nskyz::av::CXPTaskBase::PushTask(Task(), kyz_test::MakeVoidCall([&] {
                                                   gate.Wait();
                                                   RaiseBoth(raw);
                                                 })));
  proxy.reset();
  gate.CountDown();
  // The proxy is now half destroyed on the task; nothing queued for it may run.
  ASSERT_TRUE(entered.Wait());
  kyz_test::PollAll();
  EXPECT_TRUE(Lines().empty());
  release.CountDown();
  ASSERT_TRUE(kyz_test::FlushTask(Task()));
  EXPECT_EQ(1,
            rltest::CountLines(log_.Text(),
                               "RequestTimeout_SafeCallback dropped: the room logic proxy is being deleted"));
  EXPECT_EQ(1, rltest::CountLines(
                   log_.Text(), "RoomQuitCallBack_AsyncFire dropped: the room logic proxy is being deleted"));
}

}  // namespace
