// holder_fixture.h: what the engine holder's tests share: a recorder of the context services
// (advanced parameters the test sets, room events in arrival order), a completion that records its
// thread, and a holder made over a given engine table, drained and released at the end of the test.
// Threads: the recorder and the completion may be called from any thread; the rest is the test's.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "session/base/av_context_services.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "support/log_file_capture.h"

namespace kyz_test {

class ContextRecorder : public nskyz::av::IAVContextServices {
 public:
  ContextRecorder() { nskyz::av::SetAVContextServices(this); }
  ~ContextRecorder() override { nskyz::av::SetAVContextServices(nullptr); }
  void Set(const std::string& key, const std::string& value);
  // A value only the stored-parameter read answers, as the context keeps keys its getter leaves empty.
  void SetStored(const std::string& key, const std::string& value);
  std::string GetParameter(const std::string& key) override;
  std::string GetParameterStorage(const std::string& key) override;
  void OnRoomEvent(int eventId, int code, void* data) override;
  // The (event, code) pairs so far.
  std::vector<std::pair<int, int>> Events();
  // Waits until at least n events arrived; false after the generous bound.
  bool WaitEvents(size_t n);

 private:
  std::mutex m_oLock;
  std::condition_variable m_oCv;
  std::map<std::string, std::string> m_mParams;
  std::map<std::string, std::string> m_mStored;
  std::vector<std::pair<int, int>> m_vEvents;
};

class RecordingCallback : public nskyz::av::AVCallback {
 public:
  void OnComplete(int result, const std::string& message) override;
  bool Wait();
  int result = -1;
  std::string message = "unset";
  std::thread::id thread;

 private:
  std::mutex m_oLock;
  std::condition_variable m_oCv;
  bool m_bDone = false;
};

// Runs every call queued on the holder's task so far.
void DrainHolder(nskyz::av::PyxoSingletonHelper* holder);

// A holder for one test: drained, then released (which stops its task and shuts an engine down).
struct HolderDeleter {
  void operator()(nskyz::av::PyxoSingletonHelper* holder) const;
};
using HolderPtr = std::unique_ptr<nskyz::av::PyxoSingletonHelper, HolderDeleter>;
HolderPtr MakeHolder(const nskyz::av::PyxoEngineEntries& entries);

// Counts the lines of the capture's text that contain needle.
int CountLines(const LogFileCapture& log, const std::string& needle);

}  // namespace kyz_test
