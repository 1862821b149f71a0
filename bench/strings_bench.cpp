// Core strings beside std::string on the same work: appending, searching and formatting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "foundation/str/strutf8.h"

namespace {

using nskyz::av::xp::strutf8;

constexpr int kAppendCount = 1000;

void Ours_AppendBytes(benchmark::State& state) {
  for (auto _ : state) {
    strutf8 s;
    for (int i = 0; i < kAppendCount; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Ours_AppendBytes);

void Anchor_AppendBytes(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppendCount; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Anchor_AppendBytes);

void Ours_AppendWords(benchmark::State& state) {
  for (auto _ : state) {
    strutf8 s;
    for (int i = 0; i < kAppendCount; ++i) s.append("member-", 7);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Ours_AppendWords);

void Anchor_AppendWords(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppendCount; ++i) s.append("member-", 7);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Anchor_AppendWords);

// 64 KiB of text over a small alphabet, so partial matches are frequent; the pattern is at the end.
std::string SearchText() {
  std::mt19937 rng(1);
  std::string t(64 * 1024, ' ');
  for (char& c : t) c = "abc"[rng() % 3];
  return t;
}

const std::string& Text() {
  static const std::string t = SearchText();
  return t;
}

std::string PatternOf(int length) { return Text().substr(Text().size() - length); }

void Ours_Find(benchmark::State& state) {
  strutf8 s(Text().c_str(), Text().size());
  std::string p = PatternOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(s.find(p.c_str()));
}
BENCHMARK(Ours_Find)->Arg(8)->Arg(64);

void Anchor_Find(benchmark::State& state) {
  const std::string& s = Text();
  std::string p = PatternOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(s.find(p));
}
BENCHMARK(Anchor_Find)->Arg(8)->Arg(64);

void Ours_FindIgnoreCase(benchmark::State& state) {
  strutf8 s(Text().c_str(), Text().size());
  std::string p = PatternOf(16);
  for (char& c : p) c = static_cast<char>(c - 32);
  for (auto _ : state) benchmark::DoNotOptimize(s.find(p.c_str(), 0, true));
}
BENCHMARK(Ours_FindIgnoreCase);

// The standard library has no folding search; the anchor folds a copy, then searches.
void Anchor_FindIgnoreCase(benchmark::State& state) {
  std::string p = PatternOf(16);
  for (char& c : p) c = static_cast<char>(c - 32);
  for (auto _ : state) {
    std::string folded = Text();
    for (char& c : folded)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    benchmark::DoNotOptimize(folded.find(p));
  }
}
BENCHMARK(Anchor_FindIgnoreCase);

void Ours_FormatShort(benchmark::State& state) {
  strutf8 s;
  for (auto _ : state) {
    s.format("room %u member %llu ip %s:%d", 1234567u, 9876543210ull, "192.168.1.20", 8000);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Ours_FormatShort);

// Into the string's own room first, again only when the result is longer: careful std::string
// formatting. (Asking snprintf(nullptr, 0) for the size first would measure glibc's slow path for
// a null buffer, which no one needs to take.)
template <typename... Args>
void FormatStd(std::string& out, const char* fmt, Args... args) {
  out.resize(out.capacity());
  const int n = std::snprintf(out.data(), out.size() + 1, fmt, args...);
  if (n < 0) {
    out.clear();
  } else if (static_cast<size_t>(n) > out.size()) {
    out.resize(static_cast<size_t>(n));
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
  } else {
    out.resize(static_cast<size_t>(n));
  }
}

void Anchor_FormatShort(benchmark::State& state) {
  std::string s;
  for (auto _ : state) {
    FormatStd(s, "room %u member %llu ip %s:%d", 1234567u, 9876543210ull, "192.168.1.20", 8000);
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Anchor_FormatShort);

void Ours_FormatLong(benchmark::State& state) {
  std::string body(2000, 'x');
  strutf8 s;
  for (auto _ : state) {
    s.format("<%s>", body.c_str());
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Ours_FormatLong);

void Anchor_FormatLong(benchmark::State& state) {
  std::string body(2000, 'x');
  std::string s;
  for (auto _ : state) {
    FormatStd(s, "<%s>", body.c_str());
    benchmark::DoNotOptimize(s.c_str());
  }
}
BENCHMARK(Anchor_FormatLong);

}  // namespace

BENCHMARK_MAIN();
