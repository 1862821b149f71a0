// Node timing store: RecordNodeInfo from four threads at once (one lock, the path's start gate and
// its recorder) beside the hand-written form, a mutex-guarded std::unordered_map insert of the same
// node and time. Every 18th call the path starts afresh (a reset, or clearing the map), so both
// accepting and refusing calls are measured. No log writer exists, as in a host that never logs.
#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

#include "report/av_node_record.h"

namespace {

constexpr int kEnterPath = 10000;
constexpr int kEnterNodes[] = {10000, 10100, 10101, 10102, 10200, 10300, 10400, 10500, 10600,
                               10700, 10800, 10900, 10901, 10902, 10903, 10904, 11000, 19999};
constexpr int kNodeCount = sizeof(kEnterNodes) / sizeof(kEnterNodes[0]);

nskyz::av::AVNodeRecord* Store() {
  static nskyz::av::AVNodeRecord* store = [] {
    nskyz::av::AVNodeRecord* s = nullptr;
    nskyz::av::AVNodeRecord::CreateInstance(&s);
    return s;
  }();
  return store;
}

void Ours_RecordNodeFromFourThreads(benchmark::State& state) {
  nskyz::av::AVNodeRecord* store = Store();
  unsigned long long time = 1700000000000ULL;
  int i = 0;
  for (auto _ : state) {
    if (i == kNodeCount) {
      store->ResetNodeInfo(kEnterPath);
      i = 0;
    }
    store->RecordNodeInfo(kEnterPath, kEnterNodes[i++], 0, ++time);
  }
}
BENCHMARK(Ours_RecordNodeFromFourThreads)->Threads(4)->UseRealTime()->Repetitions(5);

std::mutex g_mapLock;  // guards g_map
std::unordered_map<int, unsigned long long> g_map;

void Anchor_RecordNodeFromFourThreads(benchmark::State& state) {
  unsigned long long time = 1700000000000ULL;
  int i = 0;
  for (auto _ : state) {
    std::lock_guard<std::mutex> hold(g_mapLock);
    if (i == kNodeCount) {
      g_map.clear();
      i = 0;
    }
    g_map[kEnterNodes[i++]] = ++time;
  }
}
BENCHMARK(Anchor_RecordNodeFromFourThreads)->Threads(4)->UseRealTime()->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
