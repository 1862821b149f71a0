// The ordered map and set checked against std::map / std::set on seeded random sequences, plus the
// red-black shape after every kind of removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "foundation/stl/xpstl_map.h"
#include "foundation/stl/xpstl_set.h"

using nskyz::av::xpstl::map;
using nskyz::av::xpstl::set;

namespace {

// Checks links, order, colours and black height; returns the black height (or -1 on a fault).
template <class N>
int CheckSubtree(const N* n, const N* parent, int* height) {
  // An empty subtree has height 0 but black height 1, because the null leaves count as black. A
  // lone black node therefore returns 2.
  if (!n) {
    *height = 0;
    return 1;
  }
  EXPECT_EQ(n->parent, parent);
  if (n->red) {
    EXPECT_FALSE(n->left && n->left->red) << "red node with a red child";
    EXPECT_FALSE(n->right && n->right->red) << "red node with a red child";
  }
  // Only direct children are compared here, strictly, so equal keys fail too. A key misplaced
  // deeper down shows up in the in-order walks that the tests make.
  if (n->left) {
    EXPECT_LT(n->left->key, n->key);
  }
  if (n->right) {
    EXPECT_LT(n->key, n->right->key);
  }
  int hl = 0, hr = 0;
  int bl = CheckSubtree(n->left, n, &hl);
  int br = CheckSubtree(n->right, n, &hr);
  EXPECT_EQ(bl, br) << "black heights differ";
  *height = 1 + (hl > hr ? hl : hr);
  // A red node adds nothing to the black height. The left count can stand for both sides because
  // the two were just compared; a mismatch is recorded by EXPECT and the walk goes on.
  return bl + (n->red ? 0 : 1);
}

// Returns the height in nodes on the longest path, ready to compare with HeightBound. An empty
// tree skips the root checks and gives 0.
template <class Tree>
int CheckTree(const Tree& t) {
  int height = 0;
  if (t.getRoot()) {
    EXPECT_FALSE(t.getRoot()->red);
    EXPECT_EQ(t.getRoot()->parent, nullptr);
  }
  // A bare nullptr would not let the compiler deduce N for the parent parameter, so it is cast to
  // the root's own pointer type.
  CheckSubtree(t.getRoot(), static_cast<decltype(t.getRoot())>(nullptr), &height);
  return height;
}

// A red-black tree of n nodes is at most 2*log2(n+1) high. For 1000 nodes that is about 19.9, so
// 19 levels pass and 20 fail; for 0 nodes it is 0, which matches CheckTree on an empty tree.
double HeightBound(size_t n) { return 2.0 * std::log2(static_cast<double>(n) + 1.0); }

// The ASSERT macros return from this helper alone, so after a mismatch the calling test still runs
// on with the failure recorded.
template <class M>
void ExpectSameAsStd(const M& ours, const std::map<int, int>& ref) {
  // Sizes are compared first because the loop below ends on our iterator's end and r steps along
  // without a check of its own.
  ASSERT_EQ(ours.size(), ref.size());
  auto r = ref.begin();
  for (auto it = ours.begin(); !it.atEnd(); ++it, ++r) {
    ASSERT_EQ(it->key, r->first);
    ASSERT_EQ(it->value, r->second);
  }
  // Backwards from end.
  auto back = ours.end();
  for (auto rr = ref.rbegin(); rr != ref.rend(); ++rr) {
    --back;
    ASSERT_FALSE(back.atEnd());
    ASSERT_EQ(back->key, rr->first);
  }
  // After the loop, back stands on the smallest key, so one more step must leave the sequence. An
  // empty map has no such key and is left out.
  if (!ref.empty()) {
    --back;
    EXPECT_TRUE(back.atEnd()) << "-- before the smallest key reaches end";
  }
}

}  // namespace

TEST(XpstlMap, RandomSequencesMatchStdMap) {
  for (uint32_t seed : {1u, 7u, 2024u, 99991u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Just 401 possible keys for 6000 steps, so duplicate inserts and erasures of present keys
    // happen often.
    std::uniform_int_distribution<int> keyDist(0, 400);
    std::uniform_int_distribution<int> opDist(0, 9);
    map<int, int> ours;
    std::map<int, int> ref;
    for (int step = 0; step < 6000; ++step) {
      int k = keyDist(rng);
      int op = opDist(rng);
      // Of the ten op values, 0-3 insert, 4 overwrites, 5-7 erase and 8-9 look up. Inserts and
      // erasures stay close enough in number for the map to both grow and shrink.
      if (op < 4) {
        // The step number serves as the value, so an insert that overwrote an existing entry would
        // differ from emplace, which keeps the old value.
        bool inserted = ours.insert(k, step);
        bool refInserted = ref.emplace(k, step).second;
        ASSERT_EQ(inserted, refInserted);
      } else if (op < 5) {
        ours.set(k, step);
        ref[k] = step;
      } else if (op < 8) {
        // std::map::erase by key returns the number of removed entries, 0 or 1, which is turned
        // into the bool that our erase is compared with.
        ASSERT_EQ(ours.erase(k), ref.erase(k) == 1);
      } else {
        auto lb = ours.lower_bound(k);
        auto rlb = ref.lower_bound(k);
        // Both ends must agree before either iterator is dereferenced, here and for upper_bound
        // below.
        ASSERT_EQ(lb.atEnd(), rlb == ref.end());
        if (!lb.atEnd()) {
          ASSERT_EQ(lb->key, rlb->first);
        }
        auto ub = ours.upper_bound(k);
        auto rub = ref.upper_bound(k);
        ASSERT_EQ(ub.atEnd(), rub == ref.end());
        if (!ub.atEnd()) {
          ASSERT_EQ(ub->key, rub->first);
        }
        ASSERT_EQ(ours.find(k).atEnd(), ref.count(k) == 0);
      }
      // The full comparison walks the whole map, so it runs at steps 0, 500, ... 5500, and once
      // more after the loop for the final state.
      if (step % 500 == 0) {
        ExpectSameAsStd(ours, ref);
        EXPECT_LE(CheckTree(ours), HeightBound(ours.size()));
      }
    }
    ExpectSameAsStd(ours, ref);
    EXPECT_LE(CheckTree(ours), HeightBound(ours.size()));
  }
}

TEST(XpstlMap, AscendingInsertStaysLogarithmicAndIteratesBothWays) {
  map<int, int> m;
  // Ascending keys would turn a tree without rebalancing into a list 1000 nodes high, while the
  // bound allows 19.
  for (int k = 1; k <= 1000; ++k) ASSERT_TRUE(m.insert(k, k * 10));
  EXPECT_LE(CheckTree(m), HeightBound(1000));
  int expect = 1;
  for (auto it = m.begin(); !it.atEnd(); ++it) EXPECT_EQ(it->key, expect++);
  auto it = m.end();
  --it;
  EXPECT_EQ(it->key, 1000);
  // Erase every second key: the rest are still found and ordered.
  for (int k = 2; k <= 1000; k += 2) ASSERT_TRUE(m.erase(k));
  EXPECT_EQ(m.size(), 500u);
  for (int k = 1; k <= 1000; ++k) EXPECT_EQ(m.find(k).atEnd(), k % 2 == 0) << k;
  // Starts below the smallest key, 1, so that the first comparison holds as well.
  int prev = 0;
  for (auto i = m.begin(); !i.atEnd(); ++i) {
    EXPECT_GT(i->key, prev);
    prev = i->key;
  }
  // The height is ignored here; the link, order and colour checks made on the way are what counts.
  CheckTree(m);
}

// Task ids and timer ids are inserted ascending and erased oldest first; the tree must stay balanced.
TEST(XpstlMap, FifoErasureKeepsTheTreeBalanced) {
  map<uint32_t, int> m;
  uint32_t next = 0, oldest = 0;
  for (int round = 0; round < 20000; ++round) {
    m.insert(next++, 0);
    // Inserting first and erasing at 301 keeps a sliding window of 300 consecutive ids, so
    // removals hit the left edge while insertions hit the right one.
    if (m.size() > 300) {
      ASSERT_TRUE(m.erase(oldest++));
    }
    if (round % 1000 == 999) {
      ASSERT_LE(CheckTree(m), HeightBound(m.size())) << "after " << round << " rounds";
    }
  }
  // Drain from the front, checking on the way down.
  while (!m.empty()) {
    // Erases through an iterator rather than a key. Taking the minimum again and again drains one
    // side, which forces repeated rebalancing.
    ASSERT_TRUE(m.erase(m.begin()));
    // From 300 entries down, this checks at 296, 259 and so on to 37 and finally 0, where both
    // height and bound are 0.
    if (m.size() % 37 == 0) {
      ASSERT_LE(CheckTree(m), HeightBound(m.size()));
    }
  }
  EXPECT_EQ(m.getRoot(), nullptr);
}

TEST(XpstlMap, BoundsBetweenAtAndPastStoredKeys) {
  map<int, int> m;
  for (int k : {10, 20, 30}) m.insert(k, k);
  // lower_bound gives the first key not less than its argument, upper_bound the first key greater.
  // Between stored keys they agree (15 gives 20 twice); on a stored key they part (20 gives 20 and
  // 30).
  EXPECT_EQ(m.lower_bound(15)->key, 20);
  EXPECT_EQ(m.upper_bound(15)->key, 20);
  EXPECT_EQ(m.lower_bound(20)->key, 20);
  EXPECT_EQ(m.upper_bound(20)->key, 30);
  EXPECT_TRUE(m.lower_bound(31).atEnd());
  EXPECT_TRUE(m.upper_bound(30).atEnd());
  EXPECT_EQ(m.lower_bound(-5)->key, 10);
}

TEST(XpstlMap, SubscriptInsertsZeroAndInsertRefusesDuplicates) {
  map<uint64_t, uint32_t> m;
  // Reading a missing key through the subscript creates the entry with a zero value, hence the
  // size of 1 afterwards.
  EXPECT_EQ(m[42], 0u);
  EXPECT_EQ(m.size(), 1u);
  m[42] = 5;
  EXPECT_FALSE(m.insert(42, 9));
  EXPECT_EQ(m[42], 5u);
  // The pair overload returns an iterator and a flag. On a duplicate the iterator points to the
  // entry already there, whose value stays 5.
  auto r = m.insert(std::make_pair<uint64_t, uint32_t>(42, 7));
  EXPECT_FALSE(r.second);
  EXPECT_EQ(r.first->value, 5u);
  r = m.insert(std::make_pair<uint64_t, uint32_t>(43, 7));
  EXPECT_TRUE(r.second);
  EXPECT_EQ(r.first->key, 43u);
  // Assigning through AccessClass stores under key 44 and converting it reads the value back.
  // Together with 42 and 43 that makes three entries.
  map<uint64_t, uint32_t>::AccessClass(m, 44) = 3;
  EXPECT_EQ(static_cast<uint32_t>(map<uint64_t, uint32_t>::AccessClass(m, 44)), 3u);
  EXPECT_EQ(m.size(), 3u);
}

TEST(XpstlMap, DelinkHandsTheNodeToTheCaller) {
  map<int, int> m;
  for (int k = 0; k < 50; ++k) m.insert(k, k);
  // delink takes the node out of the tree without freeing it, so the test owns it and must delete
  // it at the end.
  auto* n = m.delink(17);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->key, 17);
  EXPECT_EQ(m.size(), 49u);
  EXPECT_TRUE(m.find(17).atEnd());
  EXPECT_EQ(m.delink(17), nullptr);
  CheckTree(m);
  delete n;
}

TEST(XpstlMap, ErasingOneElementKeepsOtherIteratorsValid) {
  map<int, int> m;
  for (int k = 0; k < 64; ++k) m.insert(k, k);
  auto it = m.begin();
  while (!it.atEnd()) {
    // The successor is taken before the erasure because it ends the node under it. This works only
    // if erase relinks nodes: moving the successor's contents into the erased node would leave
    // next dangling.
    auto next = it;
    ++next;
    if (it->key % 3 == 0) m.erase(it);
    it = next;
  }
  int count = 0;
  for (auto i = m.begin(); !i.atEnd(); ++i, ++count) EXPECT_NE(i->key % 3, 0);
  // Of the keys 0 to 63, the 22 multiples of 3 from 0 to 63 are gone, which leaves 42.
  EXPECT_EQ(count, 42);
}

TEST(XpstlMap, PreAndPostOrderWalksVisitEveryNodeInTreeOrder) {
  map<int, int> m;
  // 37 and 100 share no factor, so the products modulo 100 hit each key from 0 to 99 once, in
  // scattered order: 0, 37, 74, 11 and so on.
  for (int k = 0; k < 100; ++k) m.insert((k * 37) % 100, k);
  std::vector<const void*> pre, post;
  for (auto it = m.getParentFirstiterator(); !it.atEnd(); ++it) pre.push_back(it.getNode());
  for (auto it = m.getParentLastiterator(); !it.atEnd(); ++it) post.push_back(it.getNode());
  ASSERT_EQ(pre.size(), 100u);
  ASSERT_EQ(post.size(), 100u);
  EXPECT_EQ(pre.front(), m.getRoot());
  EXPECT_EQ(post.back(), m.getRoot());
  // Pre-order: every node comes after its parent; post-order: before it.
  std::map<const void*, size_t> preAt, postAt;
  // Turns the visiting order into a position per node address, so that parent and child can be
  // compared directly.
  for (size_t i = 0; i < pre.size(); ++i) preAt[pre[i]] = i;
  for (size_t i = 0; i < post.size(); ++i) postAt[post[i]] = i;
  for (auto it = m.begin(); !it.atEnd(); ++it) {
    if (it->parent) {
      EXPECT_GT(preAt[it.getNode()], preAt[it->parent]);
      EXPECT_LT(postAt[it.getNode()], postAt[it->parent]);
    }
    // Being after the parent does not settle the order of siblings, so pre-order is also checked
    // to take the left subtree before the right.
    if (it->left && it->right) {
      EXPECT_LT(preAt[it->left], preAt[it->right]);
    }
  }
}

TEST(XpstlMap, CopyAndClearFreeOnlyTheNodes) {
  int pointee[3] = {1, 2, 3};
  map<int, int*> m;
  for (int k = 0; k < 3; ++k) m.insert(k, &pointee[k]);
  map<int, int*> copy(m);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.find(2)->value, &pointee[2]);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.getRoot(), nullptr);
  // The copy still finds its entries after the source was cleared, so it has nodes of its own. Key
  // 1 points to pointee[1], which holds 2.
  EXPECT_EQ(*copy.find(1)->value, 2);  // the values' targets are untouched
  // Assigning an empty map must drop the three entries the target still had.
  copy = m;
  EXPECT_TRUE(copy.isEmpty());
}

TEST(XpstlSet, RandomSequencesMatchStdSet) {
  for (uint32_t seed : {3u, 11u, 4242u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // The range crosses zero, so negative keys test that the order is a signed one.
    std::uniform_int_distribution<int64_t> keyDist(-300, 300);
    set<int64_t> ours;
    std::set<int64_t> ref;
    for (int step = 0; step < 5000; ++step) {
      int64_t k = keyDist(rng);
      switch (rng() % 3) {
        case 0:
          ASSERT_EQ(ours.insert(k), ref.insert(k).second);
          break;
        case 1:
          ASSERT_EQ(ours.erase(k), ref.erase(k) == 1);
          break;
        default: {
          auto lb = ours.lower_bound(k);
          auto rlb = ref.lower_bound(k);
          ASSERT_EQ(lb.atEnd(), rlb == ref.end());
          if (!lb.atEnd()) {
            ASSERT_EQ(lb->key, *rlb);
          }
          auto ub = ours.upper_bound(k);
          auto rub = ref.upper_bound(k);
          ASSERT_EQ(ub.atEnd(), rub == ref.end());
          if (!ub.atEnd()) {
            ASSERT_EQ(ub->key, *rub);
          }
        }
      }
    }
    // The comparison is written out here because ExpectSameAsStd reads a value beside each key,
    // which std::set does not have.
    ASSERT_EQ(ours.size(), ref.size());
    auto r = ref.begin();
    for (auto it = ours.begin(); !it.atEnd(); ++it, ++r) ASSERT_EQ(it->key, *r);
    auto back = ours.end();
    for (auto rr = ref.rbegin(); rr != ref.rend(); ++rr) ASSERT_EQ((--back)->key, *rr);
    EXPECT_LE(CheckTree(ours), HeightBound(ours.size()));
  }
}

TEST(XpstlSet, FifoErasureKeepsTheTreeBalanced) {
  set<uint32_t> s;
  for (uint32_t k = 0; k < 5000; ++k) s.insert(k);
  // Leaves the keys 4900 to 4999 after thousands of removals from the left edge; 100 nodes may be
  // at most 13 levels high.
  for (uint32_t k = 0; k < 4900; ++k) ASSERT_TRUE(s.erase(k));
  EXPECT_EQ(s.size(), 100u);
  EXPECT_LE(CheckTree(s), HeightBound(100));
  EXPECT_EQ(s.begin()->key, 4900u);
}
