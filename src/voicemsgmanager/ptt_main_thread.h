// ptt_main_thread.h: how voice-message work reaches the host's main thread (the Poll queue) and a
// task thread, as a plain function.
// Threads: any thread.
#pragma once

#include <functional>

namespace nskyz {
namespace av {

class CXPTaskBase;

// Queued to the Poll queue: runs in a later Poll, wherever the caller is.
void PostToHostMainThread(std::function<void()> task);
// At once on the main thread, else in a later Poll.
void RunOnHostMainThread(std::function<void()> task);
// Queued to a task thread; false when the task refused it.
bool PostToTask(CXPTaskBase* task, std::function<void()> work);

}  // namespace av
}  // namespace nskyz
