// Our ordered map and set beside std::map / std::set: insert, find and erase on the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "foundation/stl/xpstl_map.h"
#include "foundation/stl/xpstl_set.h"

namespace {

// Multiplying the index by an odd constant and keeping the low 32 bits maps different indices to
// different keys, so for n up to 2^32 there are no duplicates: index 0 gives 0, 1 gives 2654435761
// and 2 gives 1013904226. The fixed seed makes repeated calls with the same n return the same
// order within a build, so both sides of a pair work on identical input.
std::vector<uint32_t> ShuffledKeys(size_t n) {
  std::vector<uint32_t> keys(n);
  for (size_t i = 0; i < n; ++i) keys[i] = static_cast<uint32_t>(i * 2654435761u);
  std::mt19937 rng(17);
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

// Insert n random keys into an empty map.
template <class Insert, class Make>
void InsertCase(benchmark::State& state, Make make, Insert insert) {
  // Built before the timed loop, so making and shuffling the keys costs the figures nothing.
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The container is made and destroyed inside the timed loop, so each iteration also pays for
    // the heap allocation of the map object and for freeing its n nodes.
    auto m = make();
    for (uint32_t k : keys) insert(*m, k);
    benchmark::DoNotOptimize(m.get());
  }
  // Counts one item per key, which makes the rate comparable between the 64 and 10000 sizes.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void Ours_MapInsert(benchmark::State& state) {
  InsertCase(
      state, [] { return std::make_unique<nskyz::av::xpstl::map<uint32_t, uint32_t>>(); },
      [](auto& m, uint32_t k) { m.insert(k, k); });
}
void Anchor_MapInsert(benchmark::State& state) {
  InsertCase(
      state, [] { return std::make_unique<std::map<uint32_t, uint32_t>>(); },
      [](auto& m, uint32_t k) { m.emplace(k, k); });
}

void Ours_MapFind(benchmark::State& state) {
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  nskyz::av::xpstl::map<uint32_t, uint32_t> m;
  for (uint32_t k : keys) m.insert(k, k);
  for (auto _ : state) {
    uint64_t sum = 0;
    // The node is dereferenced without a null check, which holds because m was filled from these
    // same keys.
    for (uint32_t k : keys) sum += m.findnode(k)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void Anchor_MapFind(benchmark::State& state) {
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  std::map<uint32_t, uint32_t> m;
  for (uint32_t k : keys) m.emplace(k, k);
  for (auto _ : state) {
    uint64_t sum = 0;
    // Relies on the key being present, as dereferencing end() would be undefined.
    for (uint32_t k : keys) sum += m.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

// The task-id pattern: ascending ids inserted, the oldest erased, a window of n live.
void Ours_MapFifoInsertErase(benchmark::State& state) {
  const uint32_t window = static_cast<uint32_t>(state.range(0));
  nskyz::av::xpstl::map<uint32_t, uint32_t> m;
  uint32_t next = 0;
  // Fills the window before timing starts; next is then the first id not yet inserted.
  for (; next < window; ++next) m.insert(next, next);
  for (auto _ : state) {
    m.insert(next, next);
    // With a window of 300 the first pass inserts 300 and erases 0, leaving 1 to 300, so the map
    // is back at 300 entries after each pass. The subtraction is unsigned and stays correct if
    // next wraps.
    m.erase(next - window);
    ++next;
  }
  // One item is an insert together with its erase.
  state.SetItemsProcessed(state.iterations());
}
void Anchor_MapFifoInsertErase(benchmark::State& state) {
  const uint32_t window = static_cast<uint32_t>(state.range(0));
  std::map<uint32_t, uint32_t> m;
  uint32_t next = 0;
  for (; next < window; ++next) m.emplace(next, next);
  for (auto _ : state) {
    m.emplace(next, next);
    m.erase(next - window);
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
}

// Insert n random keys, then erase them in another random order.
void Ours_SetInsertErase(benchmark::State& state) {
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  auto order = keys;
  // A separate fixed seed gives an erase order independent of the insert order, and the same one
  // for both sets.
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (auto _ : state) {
    nskyz::av::xpstl::set<uint32_t> s;
    for (uint32_t k : keys) s.insert(k);
    // Order is a permutation of keys, so the set is empty again here and its destruction has no
    // elements left to free.
    for (uint32_t k : order) s.erase(k);
    benchmark::DoNotOptimize(s.getRoot());
  }
  // Each key counts once although it is both inserted and erased.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void Anchor_SetInsertErase(benchmark::State& state) {
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  auto order = keys;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (auto _ : state) {
    std::set<uint32_t> s;
    for (uint32_t k : keys) s.insert(k);
    for (uint32_t k : order) s.erase(k);
    benchmark::DoNotOptimize(s.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void Ours_SetFind(benchmark::State& state) {
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  nskyz::av::xpstl::set<uint32_t> s;
  for (uint32_t k : keys) s.insert(k);
  for (auto _ : state) {
    size_t hits = 0;
    // Adds 1 for each key found; as all were inserted, hits ends at n.
    for (uint32_t k : keys) hits += s.findnode(k) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
void Anchor_SetFind(benchmark::State& state) {
  auto keys = ShuffledKeys(static_cast<size_t>(state.range(0)));
  std::set<uint32_t> s;
  for (uint32_t k : keys) s.insert(k);
  for (auto _ : state) {
    size_t hits = 0;
    for (uint32_t k : keys) hits += s.count(k);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

}  // namespace

// The argument reaches the case as state.range(0); each pair needs the same sizes to be
// comparable.
BENCHMARK(Ours_MapInsert)->Arg(64)->Arg(10000);
BENCHMARK(Anchor_MapInsert)->Arg(64)->Arg(10000);
BENCHMARK(Ours_MapFind)->Arg(64)->Arg(10000);
BENCHMARK(Anchor_MapFind)->Arg(64)->Arg(10000);
BENCHMARK(Ours_MapFifoInsertErase)->Arg(300);
BENCHMARK(Anchor_MapFifoInsertErase)->Arg(300);
BENCHMARK(Ours_SetInsertErase)->Arg(64)->Arg(10000);
BENCHMARK(Anchor_SetInsertErase)->Arg(64)->Arg(10000);
BENCHMARK(Ours_SetFind)->Arg(64)->Arg(10000);
BENCHMARK(Anchor_SetFind)->Arg(64)->Arg(10000);

BENCHMARK_MAIN();
