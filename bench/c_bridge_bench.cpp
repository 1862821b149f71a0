// The C bridge's own cost: an empty DIRUDE_Poll beside the C++ interface's Poll, and
// DIRUDE_AVRoom_GetRoomType beside IZKWRoom::GetRoomType outside a room; and a bare call through a
// function pointer, the least any flat interface costs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "kyz/izkw_context.h"
#include "kyz/kyz_c_bridge.h"

namespace {

// The context of the process, made with the console log silenced: the figures go to standard
// output, which the log must not share.
IZKWContext* Context() {
  static IZKWContext* s_context = [] {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    IZKWContext* context = IZKWContextGetInstanceInner(KYZ_SDK_HEADER_VERSION);
    context->Poll();  // the facade exists and this thread is the main thread
    DIRUDE_AVContext_SetLogLevel(IZKW_LOG_LEVEL_ERROR, -1);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    return context;
  }();
  return s_context;
}

__attribute__((noinline)) int Nothing() {
  benchmark::ClobberMemory();
  return 0;
}
int (*volatile g_pointer)() = &Nothing;

void FunctionPointerCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_pointer());
}
BENCHMARK(FunctionPointerCall)->Repetitions(5);

void Ours_CBridgePoll(benchmark::State& state) {
  Context();
  if (DIRUDE_Poll() != 0) state.SkipWithError("the first call did not make this the main thread");
  for (auto _ : state) benchmark::DoNotOptimize(DIRUDE_Poll());
}
BENCHMARK(Ours_CBridgePoll)->Repetitions(5);

void Anchor_CBridgePoll(benchmark::State& state) {
  IZKWContext* context = Context();
  for (auto _ : state) benchmark::DoNotOptimize(context->Poll());
}
BENCHMARK(Anchor_CBridgePoll)->Repetitions(5);

void Ours_CBridgeGetRoomType(benchmark::State& state) {
  Context();
  for (auto _ : state) benchmark::DoNotOptimize(DIRUDE_AVRoom_GetRoomType());
}
BENCHMARK(Ours_CBridgeGetRoomType)->Repetitions(5);

void Anchor_CBridgeGetRoomType(benchmark::State& state) {
  IZKWRoom* room = Context()->GetRoom();
  for (auto _ : state) benchmark::DoNotOptimize(room->GetRoomType());
}
BENCHMARK(Anchor_CBridgeGetRoomType)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
