// Lines per second written to a log file: our writer (scrambled and plain records, each line
// flushed) beside spdlog's file sink writing the same lines, also flushed per line.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/log/log_writer.h"

namespace {

std::string TempDir() {
  // mkdtemp replaces the six X characters in place, so the template has to be a writable array,
  // not a pointer to a literal.
  char tmpl[] = "/tmp/kyz_log_bench_XXXXXX";
  return mkdtemp(tmpl) ? std::string(tmpl) : std::string("/tmp");
}

void RemoveDir(const std::string& dir) { std::system(("rm -rf '" + dir + "'").c_str()); }

void OursWriteLog(benchmark::State& state, bool scrambled) {
  std::string dir = TempDir();
  LogWriter* w = LogWriter::GetInstance();
  // The writer is one shared instance that keeps the previous run's settings, so each run sets
  // them all again, with writing off until level, scrambling and path are in place.
  w->EnableWriteLog(false);
  w->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_NONE);
  // The setter takes the opposite sense: scrambled == true passes false.
  w->DisableEncryptLog(!scrambled);
  w->SetLogPath(dir);
  w->EnableWriteLog(true);
  int i = 0;
  for (auto _ : state) {
    // The mask keeps the volume in 0 to 127, so i = 130 logs 2.
    w->WriteLog(LOG_LEVEL_INFO, "KYZ", __FILE__, __LINE__, __FUNCTION__, "room %d member %s volume %d", i,
                "player-0042", i & 127);
    ++i;
  }
  w->EnableWriteLog(false);
  state.SetItemsProcessed(state.iterations());
  RemoveDir(dir);
}

void AnchorWriteLog(benchmark::State& state) {
  std::string dir = TempDir();
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/anchor.log");
  spdlog::logger logger("KYZ", sink);
  logger.set_pattern("%m/%d %H:%M:%S.%e|%L|%5t|%-7n|%-44@|%v");
  logger.set_level(spdlog::level::info);
  // trace is the lowest level, so each accepted line triggers a flush.
  logger.flush_on(spdlog::level::trace);
  int i = 0;
  for (auto _ : state) {
    // The macro supplies the file and line that %@ in the pattern prints; a plain logger.info call
    // would leave that field empty.
    SPDLOG_LOGGER_INFO(&logger, "room {} member {} volume {}", i, "player-0042", i & 127);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  RemoveDir(dir);
}

void Ours_WriteLogScrambled(benchmark::State& state) { OursWriteLog(state, true); }
void Ours_WriteLogPlain(benchmark::State& state) { OursWriteLog(state, false); }
// Both anchors run the same unscrambled code, giving each of our two variants a partner.
void Anchor_WriteLogScrambled(benchmark::State& state) { AnchorWriteLog(state); }
void Anchor_WriteLogPlain(benchmark::State& state) { AnchorWriteLog(state); }

// A line that no level lets through: the cost every filtered call site pays.
void Ours_FilteredLine(benchmark::State& state) {
  LogWriter* w = LogWriter::GetInstance();
  w->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_NONE);
  for (auto _ : state) KYZ_LOGV("filtered %d", 1);
  state.SetItemsProcessed(state.iterations());
}
void Anchor_FilteredLine(benchmark::State& state) {
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/null");
  spdlog::logger logger("KYZ", sink);
  logger.set_level(spdlog::level::info);
  // A direct call times the runtime level check; SPDLOG_LOGGER_TRACE is compiled out under
  // spdlog's default active level.
  for (auto _ : state) logger.trace("filtered {}", 1);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Ours_WriteLogScrambled);
BENCHMARK(Anchor_WriteLogScrambled);
BENCHMARK(Ours_WriteLogPlain);
BENCHMARK(Anchor_WriteLogPlain);
BENCHMARK(Ours_FilteredLine);
BENCHMARK(Anchor_FilteredLine);

}  // namespace

BENCHMARK_MAIN();
