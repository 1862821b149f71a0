// url_loop_internal.h: the stand-in's network thread: one transfer engine that runs every started
// task, follows its idle time-out, deadline and reply limit, reports its body and end, and logs why
// a task failed in one line. Started on first use and kept for the life of the process.
// Threads: Start, SetPaused and Cancel may be called from any thread; the work they ask for, and every
// report to a delegate or handler, runs on the network thread.
#pragma once

#include <memory>

namespace nskyz {
namespace platform {

class UrlSessionTask;

class UrlLoop {
 public:
  static UrlLoop& Instance();

  void Start(const std::shared_ptr<UrlSessionTask>& task);
  void SetPaused(const std::shared_ptr<UrlSessionTask>& task, bool paused);
  // Ends the task (started or not) with kUrlErrorCancelled.
  void Cancel(const std::shared_ptr<UrlSessionTask>& task);

  struct Impl;

 private:
  UrlLoop();
  Impl* m_impl;  // lives as long as the process
};

}  // namespace platform
}  // namespace nskyz
