// Quality value board: the per-packet update the network task makes for every received audio
// packet (through the reporting hook to the board's has-audio-received flag), from two threads at
// once as when two room connections receive, beside the plain form of a per-packet mark, a
// mutex-guarded counter. The target is at most twice the counter's time.
#include <benchmark/benchmark.h>

#include <mutex>

#include "report/av_quality_report.h"
#include "report/av_report_hook_impl.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

void Ours_ReceivePacketUpdate(benchmark::State& state) {
  nskyz::av::AVReportHookImpl::InstallOnce();
  for (auto _ : state) nskyz::av::AVReportHook::SetHasAudioRecvPkg(1);
  benchmark::DoNotOptimize(nskyz::av::AVQualityReport::GetInstance()->GetHasAudioRecvPkg());
}
BENCHMARK(Ours_ReceivePacketUpdate)->Threads(2)->UseRealTime()->Repetitions(5);

std::mutex g_counterLock;  // guards g_counter
uint64_t g_counter = 0;

void Anchor_ReceivePacketUpdate(benchmark::State& state) {
  for (auto _ : state) {
    std::lock_guard<std::mutex> hold(g_counterLock);
    ++g_counter;
  }
  benchmark::DoNotOptimize(g_counter);
}
BENCHMARK(Anchor_ReceivePacketUpdate)->Threads(2)->UseRealTime()->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
