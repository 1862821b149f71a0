// An IO task thread for socket tests, with a way to run code on it and an event journal to wait on.
// Every wait is bounded only to turn a hang into a failure.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/task/xp_task_io.h"

namespace kyztest {

constexpr int kEventWaitMs = 20000;

class IoTask {
 public:
  IoTask();
  ~IoTask();
  IoTask(const IoTask&) = delete;
  IoTask& operator=(const IoTask&) = delete;

  // Runs f on the task's thread and returns once it has run; false when it did not run in time.
  bool Run(std::function<void()> f);
  nskyz::av::CXPTaskIO* task() { return m_task; }

 private:
  nskyz::av::CXPTaskIO* m_task;
};

// Lines added from any thread; tests wait for a predicate over them.
class Journal {
 public:
  void Add(const std::string& line);
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
               int timeoutMs = kEventWaitMs);
  bool WaitCount(const std::string& line, size_t n, int timeoutMs = kEventWaitMs);
  size_t Count(const std::string& line);
  std::vector<std::string> Lines();

 private:
  std::mutex m_mu;  // guards m_lines
  std::condition_variable m_cv;
  std::vector<std::string> m_lines;
};

// A millisecond clock that only moves when the test moves it.
class ManualClock {
 public:
  explicit ManualClock(uint64_t startMs = 1000000) : m_now(startMs) {}
  uint64_t Now() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_now;
  }
  void Advance(uint64_t ms) {
    std::lock_guard<std::mutex> g(m_mu);
    m_now += ms;
  }
  static uint64_t Read(void* self) { return static_cast<ManualClock*>(self)->Now(); }

 private:
  std::mutex m_mu;  // guards m_now
  uint64_t m_now;
};

}  // namespace kyztest
