// Singleton registry: the cost of obtaining a resident from a filled slot (one lock, one reference,
// one unlock) beside a mutex-guarded shared_ptr copy, the usual hand-written process-wide object.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <thread>

#include "foundation/singleton/ref_count_object_pool.h"

namespace {

// The library always runs with several threads; once a second thread existed, the standard library's
// reference counts stop taking their single-threaded shortcut, as they would in the host.
const bool g_multiThreaded = [] {
  std::thread([] {}).join();
  return true;
}();

void Ours_FilledSlotLookup(benchmark::State& state) {
  nskyz::av::RefCountObjectPool* pool = nullptr;
  nskyz::av::RefCountObjectPool::GetInstance(&pool);  // fills the slot
  pool->Release();
  for (auto _ : state) {
    nskyz::av::RefCountObjectPool* p = nullptr;
    nskyz::av::RefCountObjectPool::GetInstance(&p);
    benchmark::DoNotOptimize(p);
    p->Release();
  }
}
BENCHMARK(Ours_FilledSlotLookup);

struct Resident {
  int value = 0;
};

std::shared_ptr<Resident> AnchorInstance() {
  static std::mutex mu;
  static std::shared_ptr<Resident> instance;
  std::lock_guard<std::mutex> g(mu);
  if (!instance) instance = std::make_shared<Resident>();
  return instance;
}

void Anchor_FilledSlotLookup(benchmark::State& state) {
  AnchorInstance();
  for (auto _ : state) {
    std::shared_ptr<Resident> p = AnchorInstance();
    benchmark::DoNotOptimize(p.get());
  }
}
BENCHMARK(Anchor_FilledSlotLookup);

}  // namespace

BENCHMARK_MAIN();
