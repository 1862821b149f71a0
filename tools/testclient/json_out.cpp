/*
 * Stamps each JSON object with monotonic time and writes its text, newline and flush under one
 * process-wide lock.
 */
#include "json_out.h"

#include <time.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace testclient {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 5 s and 250000000 ns give 5250.0.
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Emit(Json::Value line) {
  static std::mutex lock;
  line["t_ms"] = NowMs();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string text = Json::writeString(writer, line);
  std::lock_guard<std::mutex> hold(lock);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace testclient
