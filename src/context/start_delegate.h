// start_delegate.h: the completion of the start's local-configuration read, forwarded to the host's
// Start_OnComplete (StartDelegate), and of the engine barrier after a room entry, forwarded to its
// OnInitPyxoComplete (PyxoInitCallback).
// Threads: called where the producer completes (the start's read behind a main-thread adapter, so on
// the main thread; the barrier on the engine's task); the host methods move threads themselves.
#pragma once

#include <string>

#include "context/av_context_adapter.h"
#include "foundation/adapter/av_callback.h"

namespace nskyz {
namespace av {

template <class Host>
class StartDelegate : public AVCallback, public AVContextAdapterBase<Host> {
 public:
  StartDelegate() = default;

  void OnComplete(int code, const std::string& message) override {
    this->Forward([&](Host* host) { host->Start_OnComplete(code, message); });
  }

 protected:
  ~StartDelegate() override = default;
};

template <class Host>
class PyxoInitCallback : public AVCallback, public AVContextAdapterBase<Host> {
 public:
  PyxoInitCallback() = default;

  void OnComplete(int code, const std::string& message) override {
    this->Forward([&](Host* host) { host->OnInitPyxoComplete(code, message); });
  }

 protected:
  ~PyxoInitCallback() override = default;
};

}  // namespace av
}  // namespace nskyz
