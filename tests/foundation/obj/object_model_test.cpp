/*
 * Checks intrusive reference counts and the strong and weak pointers built on them. AddRef reports
 * the new count, while Release reports 1 from the call that deletes and 0 otherwise, so the tests
 * read both from return values. A weak pointer holds a separate counted block that can outlive the
 * object, and an upgrade through it yields a strong reference or fails. Where a test keeps the
 * creator's raw reference, the expected counts include it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/obj/ref_count.h"

namespace {

struct Tracked : public AVObject {
  explicit Tracked(std::atomic<int>* deaths = nullptr) : m_deaths(deaths) {}
  ~Tracked() override {
    m_magic = 0;
    if (m_deaths) m_deaths->fetch_add(1);
  }
  std::atomic<int>* m_deaths;
  std::atomic<uint32_t> m_magic{0xC0FFEE};
};

struct Other : public AVObject {};

// Reads the count through a balanced pair: with two holders AddRef returns 3, less one gives 2.
// Someone must hold the object, or the Release here would be the last one.
int32_t CountOf(AVObject* o) {
  const int32_t n = o->AddRef() - 1;
  o->Release();
  return n;
}

TEST(ObjectModel, WeakPointerFailsOnceLastStrongReferenceIsGone) {
  std::atomic<int> deaths{0};
  auto* obj = new Tracked(&deaths);
  AVWeakPtr<Tracked> weak = obj->GetWeakPtr<Tracked>();
  AVWeakRef* block = obj->GetWeakRef();
  block->AddRef();  // observe the block beyond the object's life
  {
    AVScopePtr<Tracked> strong;
    ASSERT_TRUE(weak.GetScopePtr(strong));
    EXPECT_EQ(strong.get(), obj);
    EXPECT_EQ(CountOf(obj), 2);
  }
  EXPECT_EQ(obj->Release(), 1);
  EXPECT_EQ(deaths.load(), 1);

  AVScopePtr<Tracked> out;
  EXPECT_FALSE(weak.GetScopePtr(out));
  EXPECT_EQ(out.get(), nullptr);
  Tracked* raw = reinterpret_cast<Tracked*>(0x1);
  EXPECT_FALSE(weak.GetPtr(raw));
  EXPECT_EQ(raw, reinterpret_cast<Tracked*>(0x1)) << "a failed upgrade leaves the output alone";
  // The block is held by the weak pointer and by us: our AddRef reports 3.
  EXPECT_EQ(block->AddRef(), 3);
  block->Release();
  weak.reset();
  EXPECT_EQ(block->Release(), 1) << "the block dies with its last holder";
}

// Races the last Release against an upgrade. If the upgrade wins, the object lives until strong is
// reset; if it loses, strong stays empty and the releaser's call deletes.
TEST(ObjectModel, WeakUpgradeNeverReturnsAnObjectBeingDeleted) {
  constexpr int kRounds = 3000;
  std::atomic<int> deaths{0};
  int upgrades = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto* obj = new Tracked(&deaths);
    AVWeakPtr<Tracked> weak = obj->GetWeakPtr<Tracked>();
    std::atomic<bool> go{false};
    std::thread releaser([&] {
      while (!go.load(std::memory_order_acquire)) {
      }
      obj->Release();
    });
    go.store(true, std::memory_order_release);
    AVScopePtr<Tracked> strong;
    if (weak.GetScopePtr(strong)) {
      ++upgrades;
      EXPECT_EQ(strong->m_magic.load(), 0xC0FFEEu) << "upgrade handed out a dying object";
    }
    // After the join the creator's reference is gone, so a non-empty strong is the sole owner. In
    // round i the i earlier objects are dead, so deaths reads i while this one is held and i + 1
    // after the reset.
    releaser.join();
    if (strong) {
      EXPECT_EQ(deaths.load(), i) << "a held object must stay alive";
    }
    strong.reset();
    EXPECT_EQ(deaths.load(), i + 1);
    AVScopePtr<Tracked> late;
    EXPECT_FALSE(weak.GetScopePtr(late));
  }
  RecordProperty("successful_upgrades", upgrades);
}

TEST(ObjectModel, StrongPointerAssignmentToHeldObjectChangesNoCount) {
  auto* obj = new Tracked();
  AVScopePtr<Tracked> p(obj);
  EXPECT_EQ(CountOf(obj), 2);
  p = obj;
  EXPECT_EQ(CountOf(obj), 2);
  AVScopePtr<Tracked>& alias = p;
  p = alias;
  EXPECT_EQ(CountOf(obj), 2);
  AVScopePtr<Tracked> copy(p);
  EXPECT_EQ(CountOf(obj), 3);
  copy.reset();
  p.reset();
  EXPECT_EQ(obj->Release(), 1);
}

TEST(ObjectModel, ScopePtrNewAdoptsTheCreatorsReference) {
  // Construction from a raw pointer adds a reference; this takes over the one the object was born
  // with, hence a count of 1 and no manual Release.
  AVScopePtr<Tracked> p{nskyz::av::ScopePtrNew()};
  ASSERT_TRUE(p);
  EXPECT_EQ(CountOf(p.get()), 1);
}

// A counted type whose AddRef reports 1, as a dying object on another thread would.
struct Dying {
  // The comma counts the call, then returns 1. That means the count was 0 before, so the pointer
  // must stay empty and its destructor has nothing to release.
  int32_t AddRef() { return ++adds, 1; }
  int32_t Release() { return ++releases, 0; }
  int adds = 0;
  int releases = 0;
};

TEST(ObjectModel, StrongPointerRefusesADyingObject) {
  Dying d;
  {
    AVScopePtr<Dying> p(&d);
    EXPECT_EQ(p.get(), nullptr);
  }
  EXPECT_EQ(d.adds, 1) << "the increment is not undone";
  EXPECT_EQ(d.releases, 0);
}

TEST(ObjectModel, WeakPointerOfTheWrongTypeIsEmpty) {
  auto* obj = new Tracked();
  {
    AVWeakPtr<Other> weak = obj->GetWeakPtr<Other>();
    EXPECT_TRUE(weak.IsEmpty());
    AVScopePtr<Other> out;
    EXPECT_FALSE(weak.GetScopePtr(out));
  }
  // Only the object's own reference remains on the block.
  EXPECT_EQ(obj->GetWeakRef()->AddRef(), 2);
  obj->GetWeakRef()->Release();
  obj->Release();
}

TEST(ObjectModel, WeakCopiesShareOneBlock) {
  auto* obj = new Tracked();
  AVWeakPtr<Tracked> a = obj->GetWeakPtr<Tracked>();
  AVWeakPtr<Tracked> b;
  b = a;
  b = a;  // same object: nothing changes
  // The object, a and b each hold the block, and this AddRef makes 4. The repeated assignment must
  // not count b twice.
  EXPECT_EQ(obj->GetWeakRef()->AddRef(), 4);
  obj->GetWeakRef()->Release();
  Tracked* raw = nullptr;
  ASSERT_TRUE(b.GetPtr(raw));
  EXPECT_EQ(raw, obj);
  EXPECT_EQ(raw->Release(), 0) << "GetPtr handed over one reference";
  obj->Release();
}

TEST(ObjectModel, WeakUpgradeIntoAPointerHoldingTheSameObjectKeepsOneReference) {
  std::atomic<int> deaths{0};
  auto* obj = new Tracked(&deaths);
  AVWeakPtr<Tracked> weak = obj->GetWeakPtr<Tracked>();
  {
    AVScopePtr<Tracked> out(obj);
    ASSERT_TRUE(weak.GetScopePtr(out));
    // Each upgrade into a pointer that already holds the object must give one reference back;
    // otherwise the count would climb to 4 and the Release below would not delete.
    ASSERT_TRUE(weak.GetScopePtr(out));
    EXPECT_EQ(out.get(), obj);
    EXPECT_EQ(CountOf(obj), 2) << "ours and the one strong pointer";
  }
  obj->Release();
  EXPECT_EQ(deaths.load(), 1) << "the upgrade left no reference behind";
}

TEST(ObjectModel, AttachOfTheHeldObjectTakesOverTheGivenReference) {
  std::atomic<int> deaths{0};
  auto* obj = new Tracked(&deaths);
  {
    AVScopePtr<Tracked> p(obj);
    obj->AddRef();
    // The count is 3 here; Attach keeps the given reference and drops the one p had, leaving 2.
    p.Attach(obj);  // hands over the reference just taken
    EXPECT_EQ(CountOf(obj), 2);
  }
  obj->Release();
  EXPECT_EQ(deaths.load(), 1);
}

struct Plain : public nskyz::av::CRefCount {
  explicit Plain(int* deaths) : m_deaths(deaths) {}
  ~Plain() override { ++*m_deaths; }
  int* m_deaths;
};

struct Shared : public nskyz::av::CRefCountSafe {};

TEST(ObjectModel, RefCountReleaseReportsTheDeletingCallOnly) {
  int deaths = 0;
  auto* p = new Plain(&deaths);
  EXPECT_EQ(p->AddRef(), 2);
  EXPECT_EQ(p->Release(), 0);
  EXPECT_EQ(p->Release(), 1);
  EXPECT_EQ(deaths, 1);

  auto* s = new Shared();
  constexpr int kThreads = 8, kPerThread = 10000;
  std::vector<std::thread> threads;
  std::atomic<int> deleted{0};
  // One reference per thread is taken up front, which makes 9 with the creator's. None of the
  // threads' 80008 releases may therefore be the last, and their summed results must be 0.
  for (int t = 0; t < kThreads; ++t) s->AddRef();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        s->AddRef();
        deleted += s->Release();
      }
      deleted += s->Release();
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(deleted.load(), 0);
  EXPECT_EQ(s->Release(), 1);
}

}  // namespace
