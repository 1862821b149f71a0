// engine_log_capture.h: collects the engine log's lines through the extended host function while it
// lives, and restores the defaults (no host functions, level 2) afterwards.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engineos/pyxo_log.h"

namespace kyz_test {

class EngineLogCapture {
 public:
  struct Line {
    int level;
    std::string tag;
    std::string text;
  };

  EngineLogCapture();
  ~EngineLogCapture();
  EngineLogCapture(const EngineLogCapture&) = delete;
  EngineLogCapture& operator=(const EngineLogCapture&) = delete;

  std::vector<Line> Lines() const;
  // The lines whose text contains needle.
  std::vector<std::string> Matching(const std::string& needle) const;
  bool Contains(const std::string& needle) const { return !Matching(needle).empty(); }
  void Clear();

 private:
  static void OnLine(int level, const char* tag, const char* text);
};

}  // namespace kyz_test
