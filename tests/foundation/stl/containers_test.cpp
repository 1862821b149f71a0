// List, vector, sorted fixed array and the two small holders.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <random>
#include <set>
#include <string>

#include "foundation/stl/call_task_arg.h"
#include "foundation/stl/scope_holder.h"
#include "foundation/stl/xp_barray.h"
#include "foundation/stl/xpstl_list.h"
#include "foundation/stl/xpstl_vector.h"
#include "foundation/str/strutf8.h"

using nskyz::av::xpstl::list;
using nskyz::av::xpstl::vector;

TEST(XpstlList, MatchesStdListUnderRandomPushPopAndErase) {
  // The fixed seed gives the same sequence of operations on each run, so a failure can be
  // repeated.
  std::mt19937 rng(5);
  list<int> ours;
  std::list<int> ref;
  for (int step = 0; step < 3000; ++step) {
    switch (rng() % 5) {
      case 0:
        ours.push_back(step);
        ref.push_back(step);
        break;
      case 1:
        ours.push_front(step);
        ref.push_front(step);
        break;
      case 2:
        if (!ref.empty()) {
          ours.pop_front();
          ref.pop_front();
        }
        break;
      case 3:
        if (!ref.empty()) {
          ours.pop_back();
          ref.pop_back();
        }
        break;
      default: {
        // Erase the element at a random position.
        if (ref.empty()) break;
        size_t at = rng() % ref.size();
        auto it = ours.begin();
        auto rit = ref.begin();
        // Both iterators move in step to the same position. `at` is below the size, so neither
        // reaches the end.
        for (size_t i = 0; i < at; ++i, ++it, ++rit) {
        }
        // erase returns the element after the erased one. If the last element went, that is the
        // end, which must not be dereferenced, so atEnd is compared first.
        auto next = ours.erase(it);
        auto rnext = ref.erase(rit);
        ASSERT_EQ(next.atEnd(), rnext == ref.end());
        if (!next.atEnd()) {
          ASSERT_EQ(*next, *rnext);
        }
      }
    }
    ASSERT_EQ(ours.size(), ref.size());
  }
  auto rit = ref.begin();
  for (auto it = ours.begin(); !it.atEnd(); ++it, ++rit) ASSERT_EQ(*it, *rit);
  // Walking backwards checks the links to the previous items, which the forward pass does not use.
  auto back = ours.end();
  for (auto rr = ref.rbegin(); rr != ref.rend(); ++rr) ASSERT_EQ(*--back, *rr);
}

TEST(XpstlList, InsertLinksBeforeTheIteratorOrAtTheTailAndDetachKeepsTheItem) {
  list<std::string> l;
  l.push_back("b");
  l.insert(l.begin(), *new list<std::string>::Item("a"));
  l.insert(l.end(), *new list<std::string>::Item("c"));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l.front(), "a");
  EXPECT_EQ(l.back(), "c");
  auto* middle = (++l.begin()).getItem();
  // Detach only unlinks: the size falls to 2 while the item and its value live on, and deleting it
  // becomes the caller's job.
  l.Detach(*middle);
  EXPECT_EQ(l.size(), 2u);
  EXPECT_EQ(middle->value, "b");
  EXPECT_EQ(*++l.begin(), "c");
  delete middle;
  // Copied before the clear, so the two elements found in it afterwards prove that it has items of
  // its own.
  list<std::string> copy(l);
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.front(), "a");
}

TEST(XpstlVector, CapacityGrowsByTheInitialSizeThenDoubles) {
  vector<int32_t> v;
  EXPECT_EQ(v.capacity(), 0u);
  v.push_back(1);
  EXPECT_EQ(v.capacity(), 32u);
  // The 33rd element no longer fits into the first 32 slots, so the capacity doubles to 64.
  for (int i = 1; i < 33; ++i) v.push_back(i + 1);
  EXPECT_EQ(v.capacity(), 64u);
  // reserve does not shrink: 10 is below 64, so it returns 0 and changes nothing. A larger request
  // is taken exactly, giving 1000 and not the next doubling.
  EXPECT_EQ(v.reserve(10), 0);
  EXPECT_EQ(v.capacity(), 64u);
  v.reserve(1000);
  EXPECT_EQ(v.capacity(), 1000u);
  for (uint32_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], static_cast<int32_t>(i + 1));

  // The first allocation depends on the element type: 32 slots for int32_t but a single one for
  // this 128-byte struct, so the second push already doubles it.
  struct Address {
    unsigned char bytes[128];
  };
  vector<Address> a;
  a.push_back(Address{});
  EXPECT_EQ(a.capacity(), 1u);
  a.push_back(Address{});
  EXPECT_EQ(a.capacity(), 2u);
}

TEST(XpstlVector, TextElementsStartAtEightAndSurviveGrowth) {
  vector<nskyz::av::xp::strutf8> v;
  v.push_back("zero");
  EXPECT_EQ(v.capacity(), 8u);
  // With "zero" this makes nine elements, one more than the first eight slots hold, so the strings
  // have to move to new storage once.
  for (int i = 1; i < 9; ++i) v.push_back(std::to_string(i).c_str());
  EXPECT_EQ(v.capacity(), 16u);
  EXPECT_STREQ(v[0].c_str(), "zero");
  EXPECT_STREQ(v[8].c_str(), "8");
}

TEST(XpstlVector, EraseRemovesAnInclusiveRangeAndRefusesBadRanges) {
  vector<std::string> v;
  for (int i = 0; i < 6; ++i) v.push_back(std::to_string(i));
  EXPECT_EQ(v.erase(2, 2), 0);  // exactly one element
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[2], "3");
  // Both ends are included: from 0, 1, 3, 4, 5 the indexes 1 to 3 take away 1, 3 and 4.
  EXPECT_EQ(v.erase(1, 3), 0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], "0");
  EXPECT_EQ(v[1], "5");
  // Refused because the range runs backwards; the next one is refused because index 2 lies past
  // the last of two elements.
  EXPECT_EQ(v.erase(1, 0), -1);
  EXPECT_EQ(v.erase(0, 2), -1);
  EXPECT_EQ(v.size(), 2u);
  // Growing while pushing one of its own elements.
  vector<std::string> w;
  w.push_back(std::string(40, 'x'));
  // w[0] refers into storage that push_back may replace, so the value must be copied before the
  // old storage is given up. Forty characters exceed the inline buffer of common std::string
  // implementations, so the text lives on the heap.
  for (int i = 0; i < 20; ++i) w.push_back(w[0]);
  EXPECT_EQ(w[20], std::string(40, 'x'));
  auto first = w.begin();
  auto last = --w.end();
  w[20] = "last";
  // Swaps the elements the iterators point to, not the iterators themselves, as w[0] and w[20]
  // show.
  first.swap(last);
  EXPECT_EQ(w[0], "last");
  EXPECT_EQ(w[20], std::string(40, 'x'));
}

namespace {
struct KeyEntry {
  unsigned int key;
  int payload;
};
}  // namespace

TEST(XpBarray, HoldsSixtyFourSortedKeysAndRefusesTheNext) {
  nskyz::av::xp::barray<KeyEntry, unsigned int, 64> a;
  std::mt19937 rng(9);
  std::set<unsigned int> ref;
  while (ref.size() < 64) {
    unsigned int k = rng() % 1000;
    // Random keys repeat, so the loop runs until 64 different ones are stored. A repeated key
    // returns its existing entry, and writing the same payload again is harmless.
    KeyEntry* e = a.insert(k);
    ASSERT_NE(e, a.end());
    e->payload = static_cast<int>(k) * 2;
    ref.insert(k);
  }
  EXPECT_EQ(a.size(), 64u);
  // The stored keys are all below 1000, so this one is new and larger than each of them. It is
  // refused while the array is full and lands at the last index, 63, once an erase has made room.
  unsigned int fresh = 1000;
  EXPECT_EQ(a.insert(fresh), a.end());
  // An existing key still comes back when full.
  KeyEntry* again = a.insert(*ref.begin());
  ASSERT_NE(again, a.end());
  EXPECT_EQ(again->payload, static_cast<int>(*ref.begin()) * 2);
  unsigned int i = 0;
  // std::set iterates in ascending order, so this checks that the array is sorted by key.
  for (unsigned int k : ref) EXPECT_EQ(a[i++].key, k);
  for (unsigned int k : ref) EXPECT_EQ(a.find(k)->payload, static_cast<int>(k) * 2);
  EXPECT_EQ(a.find(1001), a.end());
  EXPECT_EQ(a.erase(1001), a.end());
  unsigned int gone = *ref.begin();
  EXPECT_NE(a.erase(gone), a.end());
  EXPECT_EQ(a.find(gone), a.end());
  EXPECT_EQ(a.size(), 63u);
  KeyEntry* added = a.insert(fresh);
  EXPECT_NE(added, a.end());
  EXPECT_EQ(added, &a[63]);
  EXPECT_EQ(a[63].key, fresh);
}

namespace {

// A counting base shaped like the object model's: count 1 when made, virtual destructor.
class FakeRefCount {
 public:
  virtual ~FakeRefCount() = default;
  virtual int AddRef() { return ++m_count; }
  // The result is 1 if this call deleted the object and 0 otherwise, not the remaining count.
  virtual int Release() {
    if (--m_count == 0) {
      delete this;
      return 1;
    }
    return 0;
  }
  virtual bool IsValid() { return true; }

 private:
  std::atomic<int> m_count{1};
};

struct FakeRecord {
  explicit FakeRecord(int* deleted) : m_deleted(deleted) {}
  virtual ~FakeRecord() { ++*m_deleted; }
  int* m_deleted;
};
// The holder under test knows only FakeRecord. Deleting through that type raises both counters
// only because the base destructor is virtual.
struct DerivedRecord : FakeRecord {
  DerivedRecord(int* deleted, int* derivedDeleted) : FakeRecord(deleted), m_derived(derivedDeleted) {}
  ~DerivedRecord() override { ++*m_derived; }
  int* m_derived;
};

struct Owner : FakeRefCount {};

}  // namespace

TEST(CallTaskArg, LastReleaseDeletesTheRecordThroughItsVirtualDestructor) {
  int deleted = 0, derivedDeleted = 0;
  auto* arg =
      new nskyz::av::tagCallTaskArg<FakeRefCount, FakeRecord>(new DerivedRecord(&deleted, &derivedDeleted));
  // The count goes from 1 to 2, so the first Release leaves the record alone and the second
  // deletes it.
  arg->AddRef();
  EXPECT_EQ(arg->Release(), 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(arg->Release(), 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(derivedDeleted, 1);
}

TEST(ScopeHolder, IsValidUntilTheOwnerClearsIt) {
  // Lives on the stack and is never released; the `false` form of the holder points to it without
  // counting.
  Owner owner;
  FakeRefCount* base = new nskyz::av::CScopeHolder<Owner, false, FakeRefCount>(&owner);
  EXPECT_TRUE(base->IsValid());  // through the base's virtual
  static_cast<nskyz::av::CScopeHolder<Owner, false, FakeRefCount>*>(base)->Clear();
  EXPECT_FALSE(base->IsValid());
  base->Release();

  // The counting form keeps the object alive until cleared.
  auto* counted = new Owner;
  auto* holder = new nskyz::av::CScopeHolder<Owner, true, FakeRefCount>(counted);
  // The count rose to 2 when the holder was made and falls back to 1 here, so `counted` may be
  // used only until Clear.
  EXPECT_EQ(counted->Release(), 0);  // the holder's reference remains
  EXPECT_EQ(holder->GetObject(), counted);
  holder->Clear();  // drops the last reference, deleting the object
  EXPECT_FALSE(holder->IsValid());
  // The holder has a count of its own, separate from the object's, so it could still answer
  // IsValid after Clear and goes away only now.
  holder->Release();
}
