/*
 * Backs the engine holder's tests with lock-guarded recorders, which other threads fill while the
 * test waits on a condition variable for a bounded time. MakeHolder wraps a holder over the given
 * engine table in a HolderPtr, and the deleter tears it down in a fixed order: drain, release,
 * then the virtual device's clock. The drain is itself a RecordingCallback sent through the holder
 * and waited for.
 */
#include "session/support/holder_fixture.h"

#include "platform/audio/virtual_audio_device.h"
#include "support/thread_test_support.h"

namespace kyz_test {

void ContextRecorder::Set(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_mParams[key] = value;
}

std::string ContextRecorder::GetParameter(const std::string& key) {
  std::lock_guard<std::mutex> hold(m_oLock);
  auto it = m_mParams.find(key);
  return it == m_mParams.end() ? std::string() : it->second;
}

void ContextRecorder::SetStored(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_mStored[key] = value;
}

std::string ContextRecorder::GetParameterStorage(const std::string& key) {
  {
    // The inner scope drops m_oLock before the fallback, because GetParameter locks the same
    // non-recursive mutex and would deadlock under it. A stored key wins over a plain one; a key
    // in neither map gives an empty string.
    std::lock_guard<std::mutex> hold(m_oLock);
    auto it = m_mStored.find(key);
    if (it != m_mStored.end()) return it->second;
  }
  return GetParameter(key);
}

void ContextRecorder::OnRoomEvent(int eventId, int code, void*) {
  std::lock_guard<std::mutex> hold(m_oLock);
  m_vEvents.emplace_back(eventId, code);
  m_oCv.notify_all();
}

std::vector<std::pair<int, int>> ContextRecorder::Events() {
  std::lock_guard<std::mutex> hold(m_oLock);
  return m_vEvents;
}

bool ContextRecorder::WaitEvents(size_t n) {
  std::unique_lock<std::mutex> hold(m_oLock);
  // The predicate is tested before sleeping, so events recorded earlier count and WaitEvents(0)
  // returns true at once.
  return m_oCv.wait_for(hold, kGenerousWait, [&] { return m_vEvents.size() >= n; });
}

void RecordingCallback::OnComplete(int r, const std::string& text) {
  std::lock_guard<std::mutex> hold(m_oLock);
  result = r;
  message = text;
  thread = std::this_thread::get_id();
  m_bDone = true;
  m_oCv.notify_all();
}

bool RecordingCallback::Wait() {
  std::unique_lock<std::mutex> hold(m_oLock);
  return m_oCv.wait_for(hold, kGenerousWait, [&] { return m_bDone; });
}

void DrainHolder(nskyz::av::PyxoSingletonHelper* holder) {
  auto* cb = new RecordingCallback();
  holder->OnCheckPyxoInitStatus(0, cb);
  cb->Wait();
  cb->Release();
}

void HolderDeleter::operator()(nskyz::av::PyxoSingletonHelper* holder) const {
  DrainHolder(holder);
  holder->Release();
  // A real engine ran the virtual device's clock; its thread ended with the units, and is joined
  // here (the mode stays as it was).
  const vad::ClockMode mode = vad::GetClockMode();
  vad::SetClockMode(vad::ClockMode::kManual);
  vad::SetClockMode(mode);
}

HolderPtr MakeHolder(const nskyz::av::PyxoEngineEntries& entries) {
  return HolderPtr(new nskyz::av::PyxoSingletonHelper(entries));
}

int CountLines(const LogFileCapture& log, const std::string& needle) {
  int n = 0;
  for (const LogLine& line : log.Lines()) {
    // A line counts once however often it holds needle, and an empty needle matches every line.
    if (line.message.find(needle) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace kyz_test
