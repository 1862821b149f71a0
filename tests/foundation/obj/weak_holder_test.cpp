/*
 * Checks two ways to reach a counted object without keeping it alive: a proxy that the owner
 * creates and clears, and a holder that the entity hands out. Both have their own count and can
 * outlive the target. GetObject and GetEntity give the caller a reference to release while the
 * target lives, and fail once its last reference is gone; the proxy must do so even while the
 * owner's destructor is still running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/obj/av_object.h"
#include "foundation/obj/ref_object_proxy.h"
#include "foundation/obj/xp_entity_holder.h"
#include "foundation/obj/xp_weak_ref_support.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::CRefCountSafe;
using nskyz::av::CRefObjectProxy;
using nskyz::av::CXPEntityHolder;
using nskyz::av::CXPWeakRefSupport;

class Session : public AVObject {
 public:
  Session() : m_proxy(new CRefObjectProxy<Session>(this)) {}
  CRefObjectProxy<Session>* Proxy() { return m_proxy; }
  int value = 17;

 protected:
  ~Session() override {
    // Clear the pointer before giving up the owner's reference: the proxy may survive in other
    // hands and must not go on pointing at a destroyed session.
    m_proxy->SetObject(nullptr);
    m_proxy->Release();
  }

 private:
  CRefObjectProxy<Session>* m_proxy;
};

TEST(RefObjectProxy, YieldsTheOwnerWhileItLivesAndNothingAfter) {
  auto* session = new Session();
  CRefObjectProxy<Session>* proxy = session->Proxy();
  proxy->AddRef();  // kept by someone who must not own the session
  Session* got = nullptr;
  ASSERT_TRUE(proxy->GetObject(&got));
  EXPECT_EQ(got, session);
  EXPECT_EQ(got->value, 17);
  got->Release();
  // With nowhere to put the result the call fails and must take no reference, or the Release below
  // would not be the last.
  EXPECT_FALSE(proxy->GetObject(nullptr));
  session->Release();
  got = nullptr;
  EXPECT_FALSE(proxy->GetObject(&got));
  EXPECT_EQ(got, nullptr);
  proxy->Release();
}

// An owner that, as the room session does, closes its parts before it clears its proxy; here the
// destructor waits on a latch first.
class ClosingSession : public AVObject {
 public:
  ClosingSession(kyz_test::Latch* entered, kyz_test::Latch* release)
      : m_proxy(new CRefObjectProxy<ClosingSession>(this)), m_entered(entered), m_release(release) {}
  CRefObjectProxy<ClosingSession>* Proxy() { return m_proxy; }

 protected:
  ~ClosingSession() override {
    m_entered->CountDown();
    m_release->Wait();
    m_proxy->SetObject(nullptr);
    m_proxy->Release();
  }

 private:
  CRefObjectProxy<ClosingSession>* m_proxy;
  kyz_test::Latch* m_entered;
  kyz_test::Latch* m_release;
};

TEST(RefObjectProxy, AnOwnerBeingDeletedIsNotYieldedOnALaterCallEither) {
  kyz_test::Latch entered, release;
  auto* session = new ClosingSession(&entered, &release);
  CRefObjectProxy<ClosingSession>* proxy = session->Proxy();
  proxy->AddRef();
  // The destructor blocks on release, so the last Release needs its own thread; here it would wait
  // for a CountDown that comes later in this same test.
  std::thread closer([&] { session->Release(); });
  ASSERT_TRUE(entered.Wait());
  // The owner's count is 0 and its pointer is still set: every call must see it as dying.
  for (int call = 0; call < 3; ++call) {
    // One refusal is not enough: if a failed call left the count raised from 0 to 1, the next
    // would see 2 and could take the owner for alive.
    ClosingSession* got = nullptr;
    EXPECT_FALSE(proxy->GetObject(&got)) << "call " << call;
    EXPECT_EQ(got, nullptr);
  }
  release.CountDown();
  closer.join();
  proxy->Release();
}

class IEngine : public CXPWeakRefSupport<IEngine, CRefCountSafe, unsigned char> {
 public:
  virtual int Work() = 0;
};

class Engine : public IEngine {
 public:
  explicit Engine(std::atomic<bool>* deleted) : m_deleted(deleted) {}
  int Work() override { return 5; }

 protected:
  ~Engine() override { *m_deleted = true; }

 private:
  std::atomic<bool>* m_deleted;
};

TEST(WeakHolder, GivesTheEntityUntilItsLastReferenceGoes) {
  std::atomic<bool> deleted{false};
  IEngine* engine = new Engine(&deleted);
  CXPEntityHolder<IEngine>* holder = nullptr;
  ASSERT_TRUE(engine->GetEntityHolder(&holder));
  IEngine* got = nullptr;
  ASSERT_TRUE(holder->GetEntity(&got));
  EXPECT_EQ(got->Work(), 5);
  got->Release();
  EXPECT_FALSE(deleted.load());
  engine->Release();
  EXPECT_TRUE(deleted.load());
  got = nullptr;
  EXPECT_FALSE(holder->GetEntity(&got)) << "the holder outlives the entity and knows it is gone";
  EXPECT_EQ(got, nullptr);
  holder->Release();
}

TEST(WeakHolder, UpgradesRacingTheLastReleaseNeverReachADeadEntity) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<bool> deleted{false};
    IEngine* engine = new Engine(&deleted);
    CXPEntityHolder<IEngine>* holder = nullptr;
    ASSERT_TRUE(engine->GetEntityHolder(&holder));
    std::atomic<bool> go{false};
    std::thread upgrader([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) {
        IEngine* e = nullptr;
        // A failed upgrade ends the loop. A successful one owns a reference, so the entity must
        // stay undeleted until e is released.
        if (!holder->GetEntity(&e)) break;
        EXPECT_FALSE(deleted.load());
        EXPECT_EQ(e->Work(), 5);
        e->Release();
      }
    });
    go = true;
    // The upgrader may hold a reference at this moment, and then its own Release deletes the
    // engine, so deleted is checked after the join.
    engine->Release();
    upgrader.join();
    EXPECT_TRUE(deleted.load());
    holder->Release();
  }
}

}  // namespace
