// Main-thread queue: the cost per call of pushing and polling, and of a poll on an empty queue,
// beside a plain mutex + deque queue drained by one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "foundation/call/scope_call.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/ref_count.h"

namespace {

constexpr int kBatch = 64;

struct Counter : public nskyz::av::CRefCountSafe {
  uint32_t Hit(nskyz::av::CRefCountSafe*) {
    ++hits;
    return 0;
  }
  uint64_t hits = 0;
};

void Ours_PushAndPoll(benchmark::State& state) {
  nskyz::av::MainThreadHelpImpl queue;
  queue.InitTreadId();
  auto* counter = new Counter();
  nskyz::av::CScopeCall call(counter, counter, &Counter::Hit, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.PushTask(call);
    benchmark::DoNotOptimize(queue.Poll());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  call = nskyz::av::CScopeCall();
  counter->Release();
}
BENCHMARK(Ours_PushAndPoll);

void Ours_PollEmpty(benchmark::State& state) {
  nskyz::av::MainThreadHelpImpl queue;
  queue.InitTreadId();
  for (auto _ : state) benchmark::DoNotOptimize(queue.Poll());
}
BENCHMARK(Ours_PollEmpty);

// The anchor: what a game would write by hand. The drained deque is kept for the next drain, so
// neither a push nor a drain allocates once the deques have grown (an empty poll costs a lock).
class PlainQueue {
 public:
  void Push(std::function<void()> f) {
    std::lock_guard<std::mutex> g(m_mu);
    m_items.push_back(std::move(f));
  }
  bool Drain() {
    {
      std::lock_guard<std::mutex> g(m_mu);
      m_draining.swap(m_items);
    }
    for (auto& f : m_draining) f();
    m_draining.clear();
    return true;
  }

 private:
  std::mutex m_mu;  // guards m_items
  std::deque<std::function<void()>> m_items;
  std::deque<std::function<void()>> m_draining;  // the draining thread only
};

void Anchor_PushAndPoll(benchmark::State& state) {
  PlainQueue queue;
  uint64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.Push([&hits] { ++hits; });
    benchmark::DoNotOptimize(queue.Drain());
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Anchor_PushAndPoll);

void Anchor_PollEmpty(benchmark::State& state) {
  PlainQueue queue;
  for (auto _ : state) benchmark::DoNotOptimize(queue.Drain());
}
BENCHMARK(Anchor_PollEmpty);

}  // namespace

BENCHMARK_MAIN();
