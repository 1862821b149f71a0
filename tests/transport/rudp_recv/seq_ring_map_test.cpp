// The receiver's sorted ring against std::map: the same operations, the same contents in the same
// order, through wrap-around, growth, shrinking and inserts on both sides of the middle.
#include "transport/rudp/receiver/seq_ring_map.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

template <class V>
void ExpectSame(const CSeqRingMap<V>& ring, const std::map<uint32_t, V>& ref) {
  ASSERT_EQ(ring.size(), ref.size());
  auto r = ref.begin();
  for (const auto& e : ring) {
    ASSERT_EQ(e.first, r->first);
    ASSERT_EQ(e.second, r->second);
    ++r;
  }
}

TEST(SeqRingMap, BehavesAsAnOrderedMapUnderMixedOperations) {
  std::mt19937 rng(20250101);
  CSeqRingMap<uint32_t> ring;
  std::map<uint32_t, uint32_t> ref;
  uint32_t next = 1000;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t op = rng() % 10;
    if (op < 4) {  // mostly ascending arrivals, some out of order or repeated
      const uint32_t key = next + rng() % 8 - 4;
      next += rng() % 3;
      const uint32_t value = rng();
      const bool inserted = ring.emplace(key, value).second;
      EXPECT_EQ(inserted, ref.emplace(key, value).second);
    } else if (op < 6 && !ref.empty()) {  // the oldest leaves
      ring.erase(ring.begin());
      ref.erase(ref.begin());
    } else if (op < 7 && !ref.empty()) {  // the newest leaves
      ring.erase(std::prev(ring.end()));
      ref.erase(std::prev(ref.end()));
    } else if (op < 8) {  // one from the middle, by key
      const uint32_t key = next - rng() % 64;
      EXPECT_EQ(ring.erase(key), ref.erase(key));
    } else if (op < 9) {
      const uint32_t key = next - rng() % 64;
      ring[key] = step;
      ref[key] = step;
    } else {
      const uint32_t key = next - rng() % 64;
      auto it = ring.find(key);
      auto rit = ref.find(key);
      ASSERT_EQ(it == ring.end(), rit == ref.end());
      if (rit != ref.end()) {
        EXPECT_EQ(it->second, rit->second);
      }
      auto lb = ring.lower_bound(key);
      auto rlb = ref.lower_bound(key);
      ASSERT_EQ(lb == ring.end(), rlb == ref.end());
      if (rlb != ref.end()) {
        EXPECT_EQ(lb->first, rlb->first);
      }
    }
    if (step % 97 == 0) ExpectSame(ring, ref);
    if (step % 5000 == 4999) {  // drain, so the array shrinks, and start again
      while (!ref.empty()) {
        ring.erase(ring.begin());
        ref.erase(ref.begin());
      }
      ExpectSame(ring, ref);
    }
  }
  ExpectSame(ring, ref);
}

TEST(SeqRingMap, ErasingInALoopVisitsEveryOtherElementOnce) {
  CSeqRingMap<int> ring;
  for (uint32_t k = 0; k < 50; ++k) ring.emplace(k * 3, static_cast<int>(k));
  for (auto it = ring.begin(); it != ring.end();) it = (it->first % 2 == 0) ? ring.erase(it) : std::next(it);
  ASSERT_EQ(ring.size(), 25u);
  for (const auto& e : ring) EXPECT_EQ(e.first % 2, 1u);
}

TEST(SeqRingMap, OwnsMoveOnlyValuesAndFreesThemAll) {
  auto counter = std::make_shared<int>(0);
  {
    CSeqRingMap<std::shared_ptr<int>> ring;
    for (uint32_t k = 0; k < 300; ++k) ring.emplace(300 - k, counter);  // every insert at the front
    EXPECT_EQ(counter.use_count(), 301);
    for (int i = 0; i < 100; ++i) ring.erase(std::prev(ring.end()));
    EXPECT_EQ(counter.use_count(), 201);
    CSeqRingMap<std::shared_ptr<int>> moved(std::move(ring));
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(moved.size(), 200u);
  }
  EXPECT_EQ(counter.use_count(), 1);
}

}  // namespace
