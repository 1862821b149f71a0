/*
 * Drives the singleton registry, the shared tasks, the scoped task handle and the object pool
 * through their public calls and checks who still owns what. Ownership is read from reference
 * counts: AddRef followed by Release yields the current number, which the tests compare with the
 * holders they know of. The registry and task tests first call InitSchedTestProcess, while the
 * pool test does without it. The registry's state is process-wide, so the test that changes it
 * puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/obj/av_object.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/singleton/ref_count_object_pool.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "foundation/singleton/xp_task_manager.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVMainThreadTaskSchedule;
using nskyz::av::CXPTaskBase;
using nskyz::av::CXPTaskShared;
using nskyz::av::RefCountObjectPool;
using nskyz::av::SingletonObjectManager;
using nskyz::av::XPTaskManager;

// A resident of the spare slot 13, counting how often the registry had one made.
std::atomic<int> g_created{0};
class Resident : public AVObject {};
bool MakeResident(AVObject** out) {
  // Counted before the yield, so a second thread that got in here would show up in g_created even
  // if the registry threw its object away.
  g_created.fetch_add(1);
  // Widen the window in which a second thread could also find the slot empty.
  std::this_thread::yield();
  *out = new Resident();
  return true;
}

// An object that reports its own deletion.
class Tracked : public AVObject {
 public:
  explicit Tracked(bool* deleted) : m_deleted(deleted) {}
  // AddRef returns the count including the reference just taken, hence the subtraction: with two
  // holders it returns 3 and n is 2. The caller must hold a reference, or the Release here would
  // delete the object.
  int32_t Count() {
    const int32_t n = AddRef() - 1;
    Release();
    return n;
  }

 protected:
  ~Tracked() override { *m_deleted = true; }

 private:
  // Not owned. The flag must outlive the object, because the destructor writes to it.
  bool* m_deleted;
};

// Waits until only `holders` references on the task remain, i.e. its loop has let go of its own.
bool WaitLoopEnded(CXPTaskBase* task, int32_t holders) {
  // The deadline turns a loop that never ends into a failed expectation instead of a hung test.
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  for (;;) {
    // The caller must own one of the `holders`; otherwise the Release that undoes this AddRef
    // could drop the last reference.
    const int32_t n = task->AddRef() - 1;
    task->Release();
    // The match is exact: a count already below `holders` is polled until the deadline and
    // reported as false.
    if (n == holders) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
}

class SingletonRegistry : public ::testing::Test {
 protected:
  void SetUp() override { kyz_test::InitSchedTestProcess(); }
};

TEST_F(SingletonRegistry, ThreadsRacingForAnEmptySlotShareOneResident) {
  ASSERT_TRUE(SingletonObjectManager::RegisterFactory(13, &MakeResident));
  constexpr int kThreads = 8;
  // Each thread counts itself in and spins until all eight have arrived, so the GetObject calls
  // overlap instead of following the order in which the threads were created.
  std::atomic<int> ready{0};
  // One element per thread, so the writes need no lock; they are read only after the joins.
  AVObject* got[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      EXPECT_TRUE(SingletonObjectManager::instance()->GetObject(13, &got[i]));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_created.load(), 1);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(got[i], got[0]);
    // Every successful GetObject handed out a reference. QueryObject still finds the object after
    // all eight are given back, so the registry keeps one of its own.
    got[i]->Release();
  }
  AVObject* queried = nullptr;
  ASSERT_TRUE(SingletonObjectManager::instance()->QueryObject(13, &queried));
  EXPECT_EQ(queried, got[0]);
  queried->Release();
}

TEST_F(SingletonRegistry, EmptySlotWithoutFactoryIsNeitherCreatedNorQueried) {
  AVObject* out = nullptr;
  EXPECT_FALSE(SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kTwoSecondReport, &out));
  EXPECT_FALSE(
      SingletonObjectManager::instance()->QueryObject(SingletonObjectManager::kTwoSecondReport, &out));
  EXPECT_FALSE(SingletonObjectManager::instance()->GetObject(15, &out));
  EXPECT_FALSE(SingletonObjectManager::instance()->GetObject(-1, &out));
  EXPECT_EQ(out, nullptr);
}

TEST_F(SingletonRegistry, NothingIsHandedOutOnceUnloadHasBegun) {
  SingletonObjectManager* registry = SingletonObjectManager::instance();
  // Called with 0 it serves as a read; called with a state constant, as on the next line, it sets
  // that state.
  EXPECT_EQ(SingletonObjectManager::currentState(0), SingletonObjectManager::kStateCreated);
  SingletonObjectManager::currentState(SingletonObjectManager::kStateDestroyed);
  EXPECT_FALSE(SingletonObjectManager::IsValid());
  XPTaskManager* manager = nullptr;
  AVMainThreadTaskSchedule* main = nullptr;
  RefCountObjectPool* pool = nullptr;
  AVObject* any = nullptr;
  EXPECT_FALSE(XPTaskManager::GetInstance(&manager));
  EXPECT_FALSE(AVMainThreadTaskSchedule::GetInstance(&main));
  EXPECT_FALSE(RefCountObjectPool::GetInstance(&pool));
  EXPECT_FALSE(registry->QueryObject(SingletonObjectManager::kXPTaskManager, &any));
  // The state is static, so leaving it destroyed would make later tests in this process fail. The
  // pool lookup that follows shows that the refusals came from the state alone.
  SingletonObjectManager::currentState(SingletonObjectManager::kStateCreated);
  ASSERT_TRUE(RefCountObjectPool::GetInstance(&pool));
  pool->Release();
}

class SharedTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    // The tests expect absolute use counts, such as 2 after two GetTask calls, which holds only
    // while nobody else uses this manager.
    ASSERT_TRUE(XPTaskManager::CreateInstance(&m_manager));
  }
  void TearDown() override { m_manager->Release(); }
  XPTaskManager* m_manager = nullptr;
};

TEST_F(SharedTasks, FirstUserStartsTheTaskAndTheLastStopsIt) {
  CXPTaskBase* first = nullptr;
  CXPTaskBase* second = nullptr;
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kDefault, &first));
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kDefault, &second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(m_manager->GetUseCount(XPTaskManager::kDefault), 2);
  EXPECT_STREQ(first->GetName().c_str(), "sdk_task_default");
  // Gives back the pointer's reference, not the use: the use count is still 2, and it takes both
  // ReleaseTask calls below to bring it to 0.
  second->Release();

  m_manager->ReleaseTask(XPTaskManager::kDefault);
  EXPECT_TRUE(first->IsStarted());
  ASSERT_TRUE(kyz_test::RunOn(first, [] {})) << "one release leaves the task running";

  // Queued before the last release: still runs, because the stop request queues behind it.
  kyz_test::Latch earlier;
  CXPTaskBase::PushTask(first, kyz_test::MakeVoidCall([&] { earlier.CountDown(); }));
  m_manager->ReleaseTask(XPTaskManager::kDefault);
  EXPECT_TRUE(earlier.Wait());
  // The one holder left is `first`, which is what keeps the stopped task valid for the checks that
  // follow.
  EXPECT_TRUE(WaitLoopEnded(first, 1));
  EXPECT_FALSE(first->IsStarted());
  EXPECT_EQ(m_manager->GetUseCount(XPTaskManager::kDefault), 0);

  // A later user gets a new task.
  CXPTaskBase* again = nullptr;
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kDefault, &again));
  EXPECT_TRUE(again->IsStarted());
  EXPECT_TRUE(kyz_test::RunOn(again, [] {}));
  m_manager->ReleaseTask(XPTaskManager::kDefault);
  EXPECT_TRUE(WaitLoopEnded(again, 1));
  again->Release();
  first->Release();
}

TEST_F(SharedTasks, LastReleaseElsewhereReturnsOnceTheQueueHasRunAndTheThreadHasEnded) {
  CXPTaskBase* task = nullptr;
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kDefault, &task));
  std::atomic<bool> ran{false};
  CXPTaskBase::PushTask(task, kyz_test::MakeVoidCall([&] {
                          // Without a wait inside ReleaseTask, the release would return during
                          // this sleep and find `ran` still false.
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          ran = true;
                        }));
  m_manager->ReleaseTask(XPTaskManager::kDefault);
  EXPECT_TRUE(ran.load()) << "a call queued before the last release has run when it returns";
  // Read once, without polling: the loop must have dropped its reference by the time ReleaseTask
  // returned.
  const int32_t count = task->AddRef() - 1;
  task->Release();
  EXPECT_EQ(1, count) << "only ours is left: the loop has let go of its own";
  EXPECT_FALSE(task->Join()) << "the thread was joined already";
  task->Release();
}

TEST_F(SharedTasks, UnknownIndexIsRefusedAndChangesNothing) {
  CXPTaskBase* task = nullptr;
  EXPECT_FALSE(m_manager->GetTask(2, &task));
  EXPECT_FALSE(m_manager->GetTask(-1, &task));
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(m_manager->GetUseCount(2), 0);
}

TEST_F(SharedTasks, MuxerTaskHasItsOwnName) {
  CXPTaskBase* task = nullptr;
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kMuxer, &task));
  EXPECT_STREQ(task->GetName().c_str(), "sdk_task_muxer");
  m_manager->ReleaseTask(XPTaskManager::kMuxer);
  EXPECT_TRUE(WaitLoopEnded(task, 1));
  task->Release();
}

TEST_F(SharedTasks, LastReleaseOnTheTaskItselfEndsItAfterTheCurrentTurn) {
  CXPTaskBase* task = nullptr;
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kDefault, &task));
  std::atomic<bool> laterRan{false};
  ASSERT_TRUE(kyz_test::RunOn(task, [&] {
    // This runs on the task's own thread, where the last release ends the loop after the current
    // turn instead of queueing a stop behind earlier calls. The inner call therefore never runs,
    // although it was pushed first.
    CXPTaskBase::PushTask(task, kyz_test::MakeVoidCall([&] { laterRan = true; }));
    m_manager->ReleaseTask(XPTaskManager::kDefault);
  }));
  // The manager keeps the stopped task until its thread is joined, which its own thread cannot do.
  ASSERT_TRUE(WaitLoopEnded(task, 2));
  EXPECT_FALSE(laterRan.load()) << "calls still queued when the loop ends are not run";
  // The next release elsewhere joins it.
  CXPTaskBase* next = nullptr;
  ASSERT_TRUE(m_manager->GetTask(XPTaskManager::kDefault, &next));
  // `task` is still referenced, so a new object cannot reuse its address and the comparison is
  // meaningful.
  EXPECT_NE(next, task);
  m_manager->ReleaseTask(XPTaskManager::kDefault);
  // The count drops from 2 to 1 when the manager lets go of the joined task.
  EXPECT_TRUE(WaitLoopEnded(task, 1));
  EXPECT_FALSE(task->Join()) << "the thread was joined already";
  next->Release();
  task->Release();
}

TEST(CXPTaskSharedHandle, HoldsTheDefaultTaskForItsLifetime) {
  kyz_test::InitSchedTestProcess();
  XPTaskManager* manager = nullptr;
  ASSERT_TRUE(XPTaskManager::GetInstance(&manager));
  // This is the process-wide manager, which may already have users of the default task, so later
  // counts are compared with this starting value.
  const int32_t before = manager->GetUseCount(XPTaskManager::kDefault);
  CXPTaskBase* task = nullptr;
  {
    CXPTaskShared shared(XPTaskManager::kDefault);
    ASSERT_NE(shared.GetTask(), nullptr);
    EXPECT_EQ(manager->GetUseCount(XPTaskManager::kDefault), before + 1);
    EXPECT_STREQ(shared.GetTask()->GetName().c_str(), "sdk_task_default");
    task = shared.GetTask();
    // The handle's hold ends with the block, and `task` is still used after it.
    task->AddRef();
  }
  EXPECT_EQ(manager->GetUseCount(XPTaskManager::kDefault), before);
  // With other users left the loop keeps running, and waiting for its end would time out.
  if (before == 0) {
    EXPECT_TRUE(WaitLoopEnded(task, 1)) << "the last user stops the task";
  }
  task->Release();
  manager->Release();
}

TEST(ObjectPool, KeepsOneReferencePerObjectUntilRemoved) {
  RefCountObjectPool* pool = nullptr;
  ASSERT_TRUE(RefCountObjectPool::CreateInstance(&pool));
  bool deleted = false;
  auto* obj = new Tracked(&deleted);
  pool->AddObject(obj);
  // Adding the same object again changes nothing: the count is 2, not 3, and the size stays 1.
  pool->AddObject(obj);
  EXPECT_EQ(obj->Count(), 2) << "the creator's reference and one for the pool";
  EXPECT_EQ(pool->Size(), 1u);
  obj->Release();
  EXPECT_FALSE(deleted) << "the pool keeps it alive";
  // The pool holds the last reference by now, so removal deletes the object and `obj` must not be
  // used afterwards.
  pool->RemoveObject(obj);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(pool->Size(), 0u);
  pool->RemoveObject(nullptr);
  pool->AddObject(nullptr);
  EXPECT_EQ(pool->Size(), 0u);

  bool keptDeleted = false;
  auto* kept = new Tracked(&keptDeleted);
  pool->AddObject(kept);
  kept->Release();
  pool->Release();
  EXPECT_TRUE(keptDeleted) << "the pool's destruction releases what it kept";
}

}  // namespace
