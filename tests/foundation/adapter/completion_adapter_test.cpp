#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/adapter/av_call_back_adapter.h"
#include "foundation/adapter/av_callback.h"
#include "foundation/adapter/av_callback_entity.h"
#include "foundation/adapter/av_callback_on_main_thread_proxy.h"
#include "foundation/adapter/av_callback_safe_on_main_thread.h"
#include "foundation/adapter/av_multi_callback.h"
#include "foundation/adapter/av_room_callback_on_main_thread_proxy.h"
#include "foundation/adapter/av_timer_call_back_on_main_thread.h"
#include "foundation/adapter/count_down_latch.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "foundation/sys/xp_thread.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVCallback;
using nskyz::av::AVCallBackAdapter;
using nskyz::av::AVCallbackEntity;
using nskyz::av::AVCallbackOnMainThreadProxy;
using nskyz::av::AVCallbackSafeOnMainThread;
using nskyz::av::AVRoomCallbackOnMainThreadProxy;
using nskyz::av::AVTimerCallBack;
using nskyz::av::CAVTimerCallBackOnMainThread;
using nskyz::av::IAVCoreRoomMultiDelegate;
using nskyz::av::SingletonObjectManager;

struct Completion {
  int result;
  std::string message;
  uint64_t thread;
  int tag;
};

// Collects completions; several recorders may share one journal to show the order of calls.
struct Journal {
  std::mutex mu;
  std::vector<Completion> items;
  void Add(const Completion& c) {
    std::lock_guard<std::mutex> g(mu);
    items.push_back(c);
  }
  size_t Size() {
    std::lock_guard<std::mutex> g(mu);
    return items.size();
  }
  std::vector<Completion> Items() {
    std::lock_guard<std::mutex> g(mu);
    return items;
  }
};

class Recorder : public AVCallback {
 public:
  explicit Recorder(Journal* journal, int tag = 0) : m_journal(journal), m_tag(tag) {}
  void OnComplete(int result, const std::string& message) override {
    m_journal->Add({result, message, xpthread_selfid64(), m_tag});
  }

 protected:
  ~Recorder() override = default;

 private:
  Journal* m_journal;
  int m_tag;
};

class Adapters : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    m_main = xpthread_selfid64();
    m_recorder = new Recorder(&m_journal);
  }
  void TearDown() override {
    kyz_test::PollAll();
    m_recorder->Release();
  }
  Journal m_journal;
  Recorder* m_recorder = nullptr;
  uint64_t m_main = 0;
};

TEST_F(Adapters, CompletionOnTheMainThreadArrivesInTheNextPoll) {
  auto* proxy = new AVCallbackOnMainThreadProxy(m_recorder);
  proxy->OnComplete(3, "done");
  EXPECT_EQ(m_journal.Size(), 0u) << "never inside the reporting call";
  EXPECT_EQ(proxy->GetSwitchCount(), 1u);
  EXPECT_EQ(proxy->GetSwitchCount(), 0u);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return m_journal.Size() == 1; }));
  const Completion c = m_journal.Items()[0];
  EXPECT_EQ(c.result, 3);
  EXPECT_EQ(c.message, "done");
  EXPECT_EQ(c.thread, m_main);
  proxy->Release();
}

TEST_F(Adapters, CompletionFromAWorkerThreadArrivesOnceOnTheMainThread) {
  auto* proxy = new AVCallbackOnMainThreadProxy(m_recorder);
  std::thread worker([&] { proxy->OnComplete(0, "from worker"); });
  worker.join();
  proxy->Release();  // the queued completion keeps the proxy alive
  ASSERT_TRUE(kyz_test::PollUntil([&] { return m_journal.Size() == 1; }));
  kyz_test::PollAll();
  ASSERT_EQ(m_journal.Size(), 1u);
  EXPECT_EQ(m_journal.Items()[0].thread, m_main);
  EXPECT_EQ(m_journal.Items()[0].message, "from worker");
}

TEST_F(Adapters, ClearedSwitchFlagDeliversAtOnceOnTheMainThreadOnly) {
  auto* proxy = new AVCallbackOnMainThreadProxy(m_recorder);
  proxy->m_switchThread = 0;
  proxy->OnComplete(1, "now");
  EXPECT_EQ(m_journal.Size(), 1u) << "delivered inside the call";
  EXPECT_EQ(proxy->GetSwitchCount(), 0u);
  std::thread worker([&] { proxy->OnComplete(2, "later"); });
  worker.join();
  EXPECT_EQ(m_journal.Size(), 1u);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return m_journal.Size() == 2; }));
  EXPECT_EQ(m_journal.Items()[1].thread, m_main);
  EXPECT_EQ(proxy->GetSwitchCount(), 1u) << "one completion went through the queue";
  proxy->Release();
}

TEST_F(Adapters, ProxyWithoutTargetAcceptsAndDrops) {
  auto* proxy = new AVCallbackOnMainThreadProxy(nullptr);
  proxy->OnComplete(1, "x");
  kyz_test::PollAll();
  proxy->Release();
}

TEST_F(Adapters, NotificationIsLostWhileTheRegistryIsGone) {
  auto* proxy = new AVCallbackOnMainThreadProxy(m_recorder);
  SingletonObjectManager::currentState(SingletonObjectManager::kStateDestroyed);
  proxy->OnComplete(1, "lost");
  SingletonObjectManager::currentState(SingletonObjectManager::kStateCreated);
  kyz_test::PollAll();
  EXPECT_EQ(m_journal.Size(), 0u);
  proxy->Release();
}

TEST_F(Adapters, SafeAdapterReadsItsSinkWhenTheDeliveryRuns) {
  auto* adapter = new AVCallbackSafeOnMainThread();
  adapter->OnComplete(1, "no sink yet");
  adapter->SetSink(m_recorder);
  kyz_test::PollAll();
  ASSERT_EQ(m_journal.Size(), 1u) << "the sink set before the poll receives it";

  adapter->OnComplete(2, "cleared");
  adapter->SetSink(nullptr);
  kyz_test::PollAll();
  EXPECT_EQ(m_journal.Size(), 1u) << "a cleared sink receives nothing";

  Journal other;
  auto* second = new Recorder(&other);
  adapter->SetSink(m_recorder);
  std::thread worker([&] { adapter->OnComplete(3, "replaced"); });
  worker.join();
  adapter->SetSink(second);
  kyz_test::PollAll();
  EXPECT_EQ(m_journal.Size(), 1u);
  ASSERT_EQ(other.Size(), 1u);
  EXPECT_EQ(other.Items()[0].result, 3);
  EXPECT_EQ(other.Items()[0].thread, m_main);
  adapter->Release();
  second->Release();
}

class TimerSink : public AVTimerCallBack {
 public:
  void OnTimer(AVTimerCallBack* source) override {
    sourceIsSelf = source == this;
    thread = xpthread_selfid64();
    ++count;
  }
  bool sourceIsSelf = false;
  uint64_t thread = 0;
  int count = 0;
};

TEST_F(Adapters, TimerFiringReachesTheSinkOnTheMainThreadWithItselfAsSource) {
  auto* adapter = new CAVTimerCallBackOnMainThread();
  auto* sink = new TimerSink();
  adapter->SetSink(sink);
  std::thread worker([&] { adapter->OnTimer(adapter); });
  worker.join();
  EXPECT_EQ(sink->count, 0);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return sink->count == 1; }));
  EXPECT_TRUE(sink->sourceIsSelf);
  EXPECT_EQ(sink->thread, m_main);
  adapter->Release();
  sink->Release();
}

class RoomDelegate : public IAVCoreRoomMultiDelegate {
 public:
  void OnEnterRoomComplete(int result, const std::string& message) override {
    enterResult = result;
    enterMessage = message;
    enterThread = xpthread_selfid64();
    ++enters;
  }
  void OnExitRoomComplete() override { ++others; }
  void OnRoomDisconnect(int, const std::string&) override { ++others; }
  void OnEndpointsUpdateInfo(int, const std::vector<std::string>& ids) override {
    others += static_cast<int>(ids.size());
  }
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override { ++others; }
  void OnRoomEvent(int, int, void*) override { ++others; }
  void OnDisableAudioIssue() override { ++others; }
  std::atomic<int> enters{0};
  std::atomic<int> others{0};
  int enterResult = -1;
  std::string enterMessage;
  uint64_t enterThread = 0;
};

TEST_F(Adapters, RoomProxyQueuesTheEnterCompletionAndForwardsTheRest) {
  auto* delegate = new RoomDelegate();
  auto* proxy = new AVRoomCallbackOnMainThreadProxy(delegate);
  std::thread room([&] {
    proxy->OnEnterRoomComplete(0, "entered");
    proxy->OnExitRoomComplete();
    proxy->OnRoomDisconnect(1, "x");
    proxy->OnEndpointsUpdateInfo(1, {"a", "b"});
    proxy->OnDeviceStateChangedEvent(1, "mic", true);
    proxy->OnRoomEvent(1, 2, nullptr);
    proxy->OnDisableAudioIssue();
  });
  room.join();
  EXPECT_EQ(delegate->others.load(), 7) << "forwarded at once on the calling thread";
  EXPECT_EQ(delegate->enters.load(), 0);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return delegate->enters.load() == 1; }));
  EXPECT_EQ(delegate->enterMessage, "entered");
  EXPECT_EQ(delegate->enterThread, m_main);

  proxy->m_switchThread = 0;
  proxy->OnEnterRoomComplete(5, "direct");
  EXPECT_EQ(delegate->enters.load(), 2);
  EXPECT_EQ(delegate->enterResult, 5);
  proxy->Release();
  delegate->Release();
}

TEST_F(Adapters, ShapeAdapterMapsErrorsAndCombinesTheText) {
  struct Case {
    int code;
    const char* message;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {6012, "timeout", 1005, "timeout(im_code=6012)"},
      {5, "refused", 0x10000, "refused(im_code=5)"},
      {-1, "", 0x10000, "Connect unknown error(im_code=-1)"},
  };
  for (const Case& c : cases) {
    (new AVCallBackAdapter(m_recorder))->OnError(c.code, c.message);  // deletes itself
  }
  (new AVCallBackAdapter(m_recorder))->OnSuccess();
  (new AVCallBackAdapter(nullptr))->OnSuccess();
  const auto items = m_journal.Items();
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].result, cases[i].result);
    EXPECT_EQ(items[i].message, cases[i].text);
  }
  EXPECT_EQ(items[3].result, 0);
  EXPECT_EQ(items[3].message, "");
}

TEST_F(Adapters, LatchCompletesWithTheFirstErrorWhenTheCountReachesZero) {
  CountDownLatch* latch = nullptr;
  ASSERT_TRUE(CountDownLatch::CreateInstance(3, m_recorder, &latch));
  latch->CountDown(0, "");
  latch->CountDown(7, "seven");
  EXPECT_EQ(m_journal.Size(), 0u);
  EXPECT_EQ(latch->GetCount(), 1);
  latch->CountDown(9, "nine");
  ASSERT_EQ(m_journal.Size(), 1u);
  EXPECT_EQ(m_journal.Items()[0].result, 7);
  EXPECT_EQ(m_journal.Items()[0].message, "seven");
  latch->CountDown(0, "");
  EXPECT_EQ(m_journal.Size(), 1u) << "below zero nothing happens";
  latch->CancellWait(4, "cancel");
  ASSERT_EQ(m_journal.Size(), 2u);
  EXPECT_EQ(m_journal.Items()[1].result, 4);
  latch->Await(1000);
  latch->Release();

  ASSERT_TRUE(CountDownLatch::CreateInstance(1, m_recorder, &latch));
  latch->CountDown(0, "ignored text");
  EXPECT_EQ(m_journal.Items()[2].result, 0);
  EXPECT_EQ(m_journal.Items()[2].message, "");
  latch->Release();
}

TEST_F(Adapters, LatchCountedDownFromManyThreadsCompletesOnce) {
  constexpr int kThreads = 8;
  CountDownLatch* latch = nullptr;
  ASSERT_TRUE(CountDownLatch::CreateInstance(kThreads, m_recorder, &latch));
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&] { latch->CountDown(0, ""); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(m_journal.Size(), 1u);
  latch->Release();
}

TEST_F(Adapters, MultiCallbackDeliversToEveryCallbackInOrder) {
  AVMultiCallback* multi = nullptr;
  ASSERT_TRUE(AVMultiCallback::CreateInstance(&multi));
  auto* first = new Recorder(&m_journal, 1);
  auto* second = new Recorder(&m_journal, 2);
  multi->AddCallback(first);
  multi->AddCallback(nullptr);
  multi->AddCallback(second);
  multi->OnComplete(8, "both");
  auto items = m_journal.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].tag, 1);
  EXPECT_EQ(items[1].tag, 2);
  EXPECT_EQ(items[1].result, 8);
  EXPECT_EQ(items[1].message, "both");
  multi->RemoveAllCallbacks();
  multi->OnComplete(9, "none");
  EXPECT_EQ(m_journal.Size(), 2u);
  multi->Release();
  first->Release();
  second->Release();
}

struct Host {
  void Done(int result, const std::string& message) {
    last = result;
    text = message;
  }
  int last = -1;
  std::string text;
};

TEST_F(Adapters, EntityCallsItsHostUntilCleared) {
  Host host;
  auto* entity = new AVCallbackEntity<Host>(&host, &Host::Done);
  auto* proxy = new AVCallbackOnMainThreadProxy(entity);
  proxy->OnComplete(4, "via proxy");
  kyz_test::PollAll();
  EXPECT_EQ(host.last, 4);
  EXPECT_EQ(host.text, "via proxy");
  proxy->OnComplete(5, "after clear");
  entity->Clear();
  kyz_test::PollAll();
  EXPECT_EQ(host.last, 4);
  proxy->Release();
  entity->Release();
}

}  // namespace
