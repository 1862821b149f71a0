// c_host_records.h: what the bridge tests share about the C host: its records as short lines they
// compare, e.g. "event 7 0 {...}", "event 11 0 (null)", "enter 0 ", "endpoints 1 2 a,b",
// "quality 4 12.5 80", and polling through the C function until a condition holds.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/bridge/host/c_host.h"
#include "support/sched_test_support.h"

namespace bridgetest {

inline std::string Line(const CHostCall& c) {
  const std::string text = c.textNull ? "(null)" : c.text;
  char loss[32];
  std::snprintf(loss, sizeof loss, "%g", static_cast<double>(c.loss));
  switch (c.kind) {
    case CHOST_ENTER:
      return "enter " + std::to_string(c.a) + " " + text;
    case CHOST_EXIT:
      return "exit";
    case CHOST_DISCONNECT:
      return "disconnect " + std::to_string(c.a) + " " + text;
    case CHOST_ENDPOINTS:
      return "endpoints " + std::to_string(c.a) + " " + std::to_string(c.b) + " " + text;
    case CHOST_ROOM_EVENT:
      return "room_event " + std::to_string(c.a);
    case CHOST_DEVICE:
      return "device " + std::to_string(c.a) + " " + text + " " + std::to_string(c.c);
    case CHOST_ENGINE_READY:
      return "engine_ready";
    case CHOST_QUALITY:
      return "quality " + std::to_string(c.a) + " " + loss + " " + std::to_string(c.b);
    case CHOST_DISABLE_AUDIO:
      return "disable " + std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c);
    case CHOST_EVENT:
      return "event " + std::to_string(c.a) + " " + std::to_string(c.b) + " " + text;
    default:
      return "?";
  }
}

// Every record so far, as lines; `take` forgets them.
inline std::vector<std::string> Lines(bool take = true) {
  std::vector<std::string> lines;
  for (int i = 0; i < chost_count(); ++i) lines.push_back(Line(chost_call(i)));
  if (take) chost_clear();
  return lines;
}

// Polls through DIRUDE_Poll (and lets the worker task run) until pred holds; false after the
// generous bound.
inline bool CPoll(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + kyz_test::kGenerousWait;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    chost_poll();
    kyz_test::FlushWorker();
  }
  return true;
}

}  // namespace bridgetest
