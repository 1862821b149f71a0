// config_test_support.h: what the configuration tests share: the log written to a private folder
// as plain text so tests can read their lines back, the Python references run in batches, and hex.
#pragma once

#include <string>
#include <vector>

#include "foundation/task/xp_task_base.h"

namespace kyz_test {

// While it lives, the log writer writes plain lines of every level up to debug into a private
// folder; Lines() returns the messages written since construction or the last Mark().
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Mark();
  std::vector<std::string> Lines() const;
  // Lines that contain `text`.
  size_t Count(const std::string& text) const;
  bool Contains(const std::string& text) const { return Count(text) > 0; }
  // The whole text written since the mark (for "never logged" checks).
  std::string Text() const;

 private:
  std::string m_dir;
  size_t m_mark = 0;
};

// The worker task "sdk_task_default" with one reference for the caller; null when there is none.
nskyz::av::CXPTaskBase* WorkerTask();

// Returns once the worker task "sdk_task_default" ran everything queued to it before the call (and
// what those calls queued to it in turn, a few levels deep), so objects it deletes are gone.
bool FlushWorker();

// Runs one reference script on the lines given (its "batch" mode) and returns its output lines.
std::vector<std::string> RunReference(const std::string& script, const std::vector<std::string>& commands);

// Runs a shell command and returns its standard output; `status` receives the exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

std::string Hex(const std::string& bytes);
std::string Hex(const unsigned char* data, size_t length);
std::string Unhex(const std::string& hex);

// The value of "key=" in a line of "k=v" fields; empty when absent.
std::string Field(const std::string& line, const std::string& key);

}  // namespace kyz_test
