// An IO task thread for the channel tests, a way to run code on it, and an event journal to wait on.
// Every wait is bounded only to turn a hang into a failure.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/task/xp_task_io.h"

namespace sigtest {

constexpr int kEventWaitMs = 20000;

class IoTask {
 public:
  IoTask();
  ~IoTask();
  IoTask(const IoTask&) = delete;
  IoTask& operator=(const IoTask&) = delete;

  // Runs f on the task's thread and returns once it has run; false when it did not run in time.
  bool Run(std::function<void()> f);

 private:
  nskyz::av::CXPTaskIO* m_task;
};

// Lines added from any thread; tests wait for a predicate over them.
class Journal {
 public:
  void Add(const std::string& line);
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred, int timeoutMs = kEventWaitMs);
  std::vector<std::string> Lines();

 private:
  std::mutex m_mu;  // guards m_lines
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
};

}  // namespace sigtest
