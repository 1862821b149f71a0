/*
 * Starts a task thread that runs closures handed to it, and keeps a list of lines that tests can
 * wait on. Run wraps its closure in a reference-counted object, queues a call to it and blocks
 * until the closure signals a condition variable. In the journal, each added line wakes the
 * waiters, which then test their predicate again.
 */
#include "support/io_task.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "foundation/call/scope_call.h"
#include "foundation/obj/ref_count.h"

namespace kyztest {

namespace {

class FnArg : public nskyz::av::CRefCountSafe {
 public:
  explicit FnArg(std::function<void()> f) : m_f(std::move(f)) {}
  uint32_t Run(nskyz::av::CRefCountSafe*) {
    m_f();
    return 0;
  }

 private:
  std::function<void()> m_f;
};

}  // namespace

IoTask::IoTask() : m_task(new nskyz::av::CXPTaskIO("test_io", 1, ethread_priority_middle)) {
  m_task->Start();
}

IoTask::~IoTask() {
  m_task->Stop();
  m_task->Release();
}

bool IoTask::Run(std::function<void()> f) {
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the closure rather than kept on the stack: after a time-out Run has returned, yet
  // the closure may still run and write here. Whatever f captures by reference must outlive such a
  // late run too.
  auto done = std::make_shared<Done>();
  auto* fn = new FnArg([f = std::move(f), done] {
    f();
    std::lock_guard<std::mutex> g(done->mu);
    done->done = true;
    done->cv.notify_all();
  });
  nskyz::av::CScopeCall call(fn, fn, &FnArg::Run, nullptr);
  fn->Release();
  if (nskyz::av::CXPTaskBase::PushTask(m_task, call) == 0) return false;
  std::unique_lock<std::mutex> g(done->mu);
  return done->cv.wait_for(g, std::chrono::milliseconds(kEventWaitMs), [&] { return done->done; });
}

void Journal::Add(const std::string& line) {
  std::lock_guard<std::mutex> g(m_mu);
  m_lines.push_back(line);
  m_cv.notify_all();
}

// The predicate runs with m_mu held, so it must not call the journal's own methods, which lock the
// same mutex. It is tested before the first wait, so lines added earlier count.
bool Journal::WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred, int timeoutMs) {
  std::unique_lock<std::mutex> g(m_mu);
  return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_lines); });
}

bool Journal::WaitCount(const std::string& line, size_t n, int timeoutMs) {
  return WaitFor(
      [&](const std::vector<std::string>& l) {
        return static_cast<size_t>(std::count(l.begin(), l.end(), line)) >= n;
      },
      timeoutMs);
}

size_t Journal::Count(const std::string& line) {
  std::lock_guard<std::mutex> g(m_mu);
  return static_cast<size_t>(std::count(m_lines.begin(), m_lines.end(), line));
}

std::vector<std::string> Journal::Lines() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_lines;
}

}  // namespace kyztest
