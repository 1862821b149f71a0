/*
 * Checks the schedules that bind objects to the main thread or to a worker task. PushTask runs a
 * call at once on the schedule's own thread and queues it from elsewhere, while PostTask queues it
 * in either case; a call whose object is unregistered, gone or vetoing is dropped. Deletion also
 * goes to the owning thread, unless the registry is unloading, the host has stopped polling or the
 * task is stopped, when it happens on the caller's thread. Death records tell the tests where it
 * took place.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_main_thread_object.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_worker_thread_object.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "foundation/sys/xp_thread.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVMainThreadObject;
using nskyz::av::AVMainThreadObjectRefCount;
using nskyz::av::AVMainThreadTaskSchedule;
using nskyz::av::AVWorkerThreadObject;
using nskyz::av::AVWorkerThreadObjectRefCount;
using nskyz::av::AVWorkerThreadTaskSchedule;
using nskyz::av::CScopeCall;
using nskyz::av::CXPTaskBase;
using nskyz::av::SingletonObjectManager;

// Where and whether an object was deleted.
struct Death {
  std::atomic<bool> deleted{false};
  std::atomic<uint64_t> thread{0};
  kyz_test::Latch latch;
  // The thread id is stored before the flag and the latch comes last, so a test that sees deleted,
  // or returns from a successful latch wait, reads the deleting thread's id and not 0. The Death
  // must outlive the object that points to it.
  void Record() {
    thread = xpthread_selfid64();
    deleted = true;
    latch.CountDown();
  }
};

// Ended by Destroy(), while the counted variant below goes with its last Release(). The death
// pointer may be null when a test does not watch the deletion.
class MainObject : public AVMainThreadObject {
 public:
  explicit MainObject(Death* death = nullptr) : m_death(death) {}

 protected:
  ~MainObject() override {
    if (m_death) m_death->Record();
  }

 private:
  Death* m_death;
};

class MainCounted : public AVMainThreadObjectRefCount {
 public:
  explicit MainCounted(Death* death) : m_death(death) {}

 protected:
  ~MainCounted() override { m_death->Record(); }

 private:
  Death* m_death;
};

class WorkerObject : public AVWorkerThreadObject {
 public:
  explicit WorkerObject(Death* death = nullptr) : m_death(death) {}

 protected:
  ~WorkerObject() override {
    if (m_death) m_death->Record();
  }

 private:
  Death* m_death;
};

class WorkerCounted : public AVWorkerThreadObjectRefCount {
 public:
  explicit WorkerCounted(Death* death) : m_death(death) {}

 protected:
  ~WorkerCounted() override { m_death->Record(); }

 private:
  Death* m_death;
};

// An object that vetoes every call.
class Vetoing : public AVMainThreadObject {
 public:
  bool PreRunTask(const CScopeCall&) override { return false; }
};

class MainSchedule : public ::testing::Test {
 protected:
  // The thread that runs the test acts as the main thread, so its id is what later checks compare
  // with. GetInstance hands over a reference that TearDown releases.
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    ASSERT_TRUE(AVMainThreadTaskSchedule::GetInstance(&m_schedule));
    m_mainThread = xpthread_selfid64();
  }
  void TearDown() override {
    // Run what the test left queued before letting the schedule go, so that it does not spill into
    // the next test.
    kyz_test::PollAll();
    m_schedule->Release();
  }
  AVMainThreadTaskSchedule* m_schedule = nullptr;
  uint64_t m_mainThread = 0;
};

TEST_F(MainSchedule, PushOnTheMainThreadRunsAtOncePostWaitsForTheNextPoll) {
  auto* obj = new MainObject();
  ASSERT_TRUE(m_schedule->IsScheduleThread());
  EXPECT_EQ(m_schedule->GetThreadId(), xpthread_selfid());
  bool pushed = false;
  m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { pushed = true; }));
  EXPECT_TRUE(pushed) << "ran inside PushTask";

  bool posted = false;
  m_schedule->PostTask(obj, kyz_test::MakeVoidCall([&] { posted = true; }));
  EXPECT_FALSE(posted) << "PostTask never runs inside the caller";
  ASSERT_TRUE(kyz_test::PollUntil([&] { return posted; }));
  obj->Destroy();
}

TEST_F(MainSchedule, PushFromAnotherThreadRunsOnTheMainThreadInAPoll) {
  auto* obj = new MainObject();
  // Zero stands for not run yet, so the check after the join shows that the pushing thread merely
  // queued the call.
  std::atomic<uint64_t> ranOn{0};
  std::thread other(
      [&] { m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { ranOn = xpthread_selfid64(); })); });
  other.join();
  EXPECT_EQ(ranOn.load(), 0u) << "queued, not run on the pushing thread";
  ASSERT_TRUE(kyz_test::PollUntil([&] { return ranOn.load() != 0; }));
  EXPECT_EQ(ranOn.load(), m_mainThread);
  obj->Destroy();
}

TEST_F(MainSchedule, CallQueuedForAnObjectDestroyedBeforeThePollIsDropped) {
  Death death;
  auto* obj = new MainObject(&death);
  std::atomic<bool> ran{false};
  // Joined before Destroy, so the call is already queued while the object is registered, and the
  // poll then meets a call whose target has gone.
  std::thread other([&] { m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { ran = true; })); });
  other.join();
  obj->Destroy();  // on the main thread: deleted at once
  EXPECT_TRUE(death.deleted.load());
  kyz_test::PollAll();
  EXPECT_FALSE(ran.load());
}

TEST_F(MainSchedule, RegisteringTwiceAndUnregisteringOnceLeavesItUnregistered) {
  auto* obj = new MainObject();
  EXPECT_TRUE(m_schedule->IsRegistered(obj)) << "registered by construction";
  // Registration is membership, not a count: the constructor registers, a second Register also
  // succeeds, and one Unregister undoes both.
  EXPECT_TRUE(m_schedule->Register(obj));
  m_schedule->Unregister(obj);
  EXPECT_FALSE(m_schedule->IsRegistered(obj));
  bool ran = false;
  // For a registered object PushTask would run at once on this thread and PostTask in the poll, so
  // ran covers both paths.
  m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { ran = true; }));
  m_schedule->PostTask(obj, kyz_test::MakeVoidCall([&] { ran = true; }));
  kyz_test::PollAll();
  EXPECT_FALSE(ran);
  m_schedule->Register(obj);
  obj->Destroy();
}

TEST_F(MainSchedule, ObjectMayVetoItsCalls) {
  auto* obj = new Vetoing();
  bool ran = false;
  m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { ran = true; }));
  EXPECT_FALSE(ran);
  obj->Destroy();
}

TEST_F(MainSchedule, LastReleaseOnAWorkerThreadDeletesOnTheMainThreadInTheNextPoll) {
  Death death;
  auto* obj = new MainCounted(&death);
  std::thread other([&] { obj->Release(); });
  other.join();
  EXPECT_FALSE(death.deleted.load()) << "waits for the main thread";
  ASSERT_TRUE(kyz_test::PollUntil([&] { return death.deleted.load(); }));
  EXPECT_EQ(death.thread.load(), m_mainThread);
}

TEST_F(MainSchedule, DestroyFromAnotherThreadDeletesOnTheMainThread) {
  Death death;
  auto* obj = new MainObject(&death);
  std::thread other([&] { obj->Destroy(); });
  other.join();
  ASSERT_TRUE(kyz_test::PollUntil([&] { return death.deleted.load(); }));
  EXPECT_EQ(death.thread.load(), m_mainThread);
}

TEST_F(MainSchedule, UnloadingRegistryDeletesObjectsOnTheCallersThread) {
  // No main thread runs anything once the registry is gone: a queued deletion would never come.
  Death plain;
  Death counted;
  auto* obj = new MainObject(&plain);
  auto* ref = new MainCounted(&counted);
  // Puts the registry in its unloaded state while the other thread works. The state goes back
  // after the join, so both deletions see it destroyed, and before the checks, so later tests
  // start from a live registry.
  SingletonObjectManager::currentState(SingletonObjectManager::kStateDestroyed);
  std::thread other([&] {
    obj->Destroy();
    ref->Release();
  });
  other.join();
  SingletonObjectManager::currentState(SingletonObjectManager::kStateCreated);
  EXPECT_TRUE(plain.deleted.load());
  EXPECT_TRUE(counted.deleted.load());
  EXPECT_NE(plain.thread.load(), m_mainThread);
  EXPECT_EQ(counted.thread.load(), plain.thread.load());
}

TEST_F(MainSchedule, WhileNoHostPollsADeletionHappensOnTheCallersThread) {
  // After the host's stop the poll a queued deletion would wait for may never come.
  Death plain;
  Death counted;
  Death queued;
  auto* obj = new MainObject(&plain);
  auto* ref = new MainCounted(&counted);
  auto* early = new MainCounted(&queued);
  // Joined on the spot so that this deletion is in the queue before polling is switched off. It is
  // the contrast to the other two: the switch changes where new deletions run and leaves a queued
  // one waiting.
  std::thread([&] { early->Release(); }).join();  // queued while the host polls
  nskyz::av::MainThreadHelp::GetInstance()->SetPolled(false);
  std::thread other([&] {
    obj->Destroy();
    ref->Release();
  });
  other.join();
  nskyz::av::MainThreadHelp::GetInstance()->SetPolled(true);
  EXPECT_TRUE(plain.deleted.load());
  EXPECT_TRUE(counted.deleted.load());
  EXPECT_NE(plain.thread.load(), m_mainThread);
  EXPECT_FALSE(queued.deleted.load()) << "what was queued before waits for its poll";
  ASSERT_TRUE(kyz_test::PollUntil([&] { return queued.deleted.load(); }));
  EXPECT_EQ(queued.thread.load(), m_mainThread);
}

class WorkerSchedule : public ::testing::Test {
 protected:
  // The worker's thread id is read by a call on the task itself, for comparison with where calls
  // and deletions run. The schedule and the task each come with a reference that TearDown gives
  // back.
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    ASSERT_TRUE(AVWorkerThreadTaskSchedule::GetInstance(&m_schedule));
    ASSERT_TRUE(m_schedule->GetWorkTask(&m_task));
    // The task records its thread when its loop starts.
    ASSERT_TRUE(kyz_test::RunOn(m_task, [&] { m_workerThread = xpthread_selfid64(); }));
  }
  void TearDown() override {
    // Deletions the test posted to the worker run before the process ends.
    EXPECT_TRUE(kyz_test::FlushTask(m_task, 4));
    m_task->Release();
    m_schedule->Release();
  }
  AVWorkerThreadTaskSchedule* m_schedule = nullptr;
  CXPTaskBase* m_task = nullptr;
  uint64_t m_workerThread = 0;
};

TEST_F(WorkerSchedule, RunsOnTheSharedDefaultTask) {
  EXPECT_STREQ(m_task->GetName().c_str(), "sdk_task_default");
  EXPECT_EQ(m_schedule->GetThreadId(), m_task->GetThreadId());
  EXPECT_NE(m_schedule->GetThreadId(), 0u);
  EXPECT_FALSE(m_schedule->IsScheduleThread());
  EXPECT_FALSE(m_schedule->GetWorkTask(nullptr));
}

TEST_F(WorkerSchedule, PushFromElsewhereQueuesPushOnTheTaskRunsAtOncePostQueues) {
  auto* obj = new WorkerObject();
  kyz_test::Latch done;
  std::atomic<uint64_t> ranOn{0};
  std::atomic<int> order{0};
  // Positions taken from the shared counter, with -1 for never ran. The nested push takes 0 inside
  // the outer call, the outer call's last statement takes 1, and the posted call takes 2 in its
  // own turn, then counts down done so the test can read all three.
  int pushedAt = -1, postedAt = -1, outerEnd = -1;
  m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] {
                         ranOn = xpthread_selfid64();
                         m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { pushedAt = order++; }));
                         m_schedule->PostTask(obj, kyz_test::MakeVoidCall([&] {
                                                postedAt = order++;
                                                done.CountDown();
                                              }));
                         outerEnd = order++;
                       }));
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(ranOn.load(), m_workerThread);
  EXPECT_EQ(pushedAt, 0) << "PushTask on the task runs inside the caller";
  EXPECT_EQ(outerEnd, 1);
  EXPECT_EQ(postedAt, 2) << "PostTask runs in a later turn";
  obj->Destroy();
}

TEST_F(WorkerSchedule, DeletionHappensOnTheWorkerTask) {
  Death plain;
  Death counted;
  (new WorkerObject(&plain))->Destroy();
  (new WorkerCounted(&counted))->Release();
  // The deletions happen on another thread at a later time; leaving before them would let the
  // destructors write to Death records that no longer exist.
  ASSERT_TRUE(plain.latch.Wait());
  ASSERT_TRUE(counted.latch.Wait());
  EXPECT_EQ(plain.thread.load(), m_workerThread);
  EXPECT_EQ(counted.thread.load(), m_workerThread);
}

TEST_F(WorkerSchedule, UnloadingRegistryDeletesObjectsOnTheCallersThread) {
  Death plain;
  Death counted;
  auto* obj = new WorkerObject(&plain);
  auto* ref = new WorkerCounted(&counted);
  // In this state both deletions run inside the two calls below, on the test thread, so the checks
  // need no latch.
  SingletonObjectManager::currentState(SingletonObjectManager::kStateDestroyed);
  obj->Destroy();
  ref->Release();
  SingletonObjectManager::currentState(SingletonObjectManager::kStateCreated);
  EXPECT_TRUE(plain.deleted.load());
  EXPECT_TRUE(counted.deleted.load());
  EXPECT_NE(plain.thread.load(), m_workerThread);
}

TEST_F(WorkerSchedule, WhileTheTaskIsStoppedADeletionHappensOnTheCallersThread) {
  Death plain;
  Death counted;
  auto* obj = new WorkerObject(&plain);
  auto* ref = new WorkerCounted(&counted);
  // With no running loop to take a queued deletion, Destroy and Release delete in place. The task
  // is started again before the checks because TearDown flushes it.
  m_schedule->StopTask();
  EXPECT_FALSE(m_schedule->IsTaskRunning());
  obj->Destroy();
  ref->Release();
  m_schedule->StartTask();
  EXPECT_TRUE(m_schedule->IsTaskRunning());
  EXPECT_TRUE(plain.deleted.load());
  EXPECT_TRUE(counted.deleted.load());
  EXPECT_NE(plain.thread.load(), m_workerThread);
}

TEST_F(WorkerSchedule, CallForAnObjectGoneBeforeItsTurnIsDropped) {
  Death death;
  auto* obj = new WorkerObject(&death);
  std::atomic<bool> ran{false};
  kyz_test::Latch gate;
  kyz_test::Latch inside;
  // Hold the task so the next call is queued behind; destroy the object on the task meanwhile.
  CXPTaskBase::PushTask(m_task, kyz_test::MakeVoidCall([&] {
                          inside.CountDown();
                          gate.Wait();
                          obj->Destroy();
                        }));
  // Once inside has fired, the task is blocked on gate, so the call pushed next cannot run before
  // the Destroy that gate lets through.
  ASSERT_TRUE(inside.Wait());
  m_schedule->PushTask(obj, kyz_test::MakeVoidCall([&] { ran = true; }));
  gate.CountDown();
  ASSERT_TRUE(death.latch.Wait());
  // The death latch fires within the first call, before the second call's turn, so the flush has
  // to pass that turn before ran proves anything.
  ASSERT_TRUE(kyz_test::FlushTask(m_task));
  EXPECT_FALSE(ran.load());
}

}  // namespace
