// The shared library's call cost: a poll of an empty queue through libkyz.so (opened as a host
// would load it, with its own copy of the library) beside the same call into the statically linked
// libraries. The figure shows what the export layer (hidden build, PLT, no cross-library inlining)
// adds to the call a game makes every frame.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kyz/izkw_context.h"
#include "kyz/kyz_c_bridge.h"

namespace {

using GetInstanceFn = IZKWContext* (*)(const char*);
using PollFn = int (*)();
using SetLogLevelFn = int (*)(int, int);

// The library the benchmark opens: KYZ_LIBRARY names an installed one, else the build's.
void* SharedLibrary() {
  static void* handle = [] {
    const char* path = std::getenv("KYZ_LIBRARY");
    void* h = dlopen(path && *path ? path : KYZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!h) std::fprintf(stderr, "package_bench: %s\n", dlerror());
    return h;
  }();
  return handle;
}

template <typename Fn>
Fn SharedSymbol(const char* name) {
  void* h = SharedLibrary();
  return h ? reinterpret_cast<Fn>(dlsym(h, name)) : nullptr;
}

// Runs f with standard output sent to standard error: the lines the library prints while its
// context is made and its log switched off would break the benchmark's JSON.
template <typename F>
void Quietly(F f) {
  std::fflush(stdout);
  const int out = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  f();
  std::fflush(stdout);
  dup2(out, STDOUT_FILENO);
  close(out);
}

void ContextPollEmpty(benchmark::State& state, GetInstanceFn getInstance) {
  if (!getInstance) {
    state.SkipWithError("no IZKWContextGetInstanceInner");
    return;
  }
  IZKWContext* context = nullptr;
  Quietly([&] {
    context = getInstance(KYZ_SDK_HEADER_VERSION);
    context->SetLogLevel(IZKW_LOG_LEVEL_NONE, IZKW_LOG_LEVEL_NONE);
  });
  for (auto _ : state) benchmark::DoNotOptimize(context->Poll());
}

void Ours_ContextPollEmpty(benchmark::State& state) {
  ContextPollEmpty(state, SharedSymbol<GetInstanceFn>("IZKWContextGetInstanceInner"));
}
BENCHMARK(Ours_ContextPollEmpty)->Repetitions(9);

void Anchor_ContextPollEmpty(benchmark::State& state) {
  ContextPollEmpty(state, &IZKWContextGetInstanceInner);
}
BENCHMARK(Anchor_ContextPollEmpty)->Repetitions(9);

// The C functions a C# host calls: the same empty poll through the flat interface.
void BridgePollEmpty(benchmark::State& state, PollFn poll, SetLogLevelFn setLogLevel) {
  if (!poll || !setLogLevel) {
    state.SkipWithError("no DIRUDE_Poll");
    return;
  }
  Quietly([&] { setLogLevel(IZKW_LOG_LEVEL_NONE, IZKW_LOG_LEVEL_NONE); });
  for (auto _ : state) benchmark::DoNotOptimize(poll());
}

void Ours_BridgePollEmpty(benchmark::State& state) {
  BridgePollEmpty(state, SharedSymbol<PollFn>("DIRUDE_Poll"),
                  SharedSymbol<SetLogLevelFn>("DIRUDE_AVContext_SetLogLevel"));
}
BENCHMARK(Ours_BridgePollEmpty)->Repetitions(9);

void Anchor_BridgePollEmpty(benchmark::State& state) {
  BridgePollEmpty(state, &DIRUDE_Poll, &DIRUDE_AVContext_SetLogLevel);
}
BENCHMARK(Anchor_BridgePollEmpty)->Repetitions(9);

}  // namespace

// The repetitions of the shared and the static case run interleaved, so a change of the machine's
// load during the run weighs on both alike.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
