/*
 * Records what the open-id look-ups and completions deliver, and sets up and takes down the
 * loopback server around a test. The recorders append under a mutex, noting which thread made the
 * call, and hand out copies, so a test can poll Count from its own thread and then read At without
 * holding a lock.
 */
#include "ids/support/ids_test_support.h"

#include "foundation/mainthread/main_thread_help.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/client_setup.h"

namespace kyz_test {

std::atomic<int> RecordingOpenIDCallback::s_alive{0};
std::atomic<int> RecordingOpenIDCallback::s_calls{0};

bool PollFor(const std::function<bool()>& pred) { return PollUntil(pred); }

void RecordingOpenIDCallback::OnOpenIDCallback(int result, unsigned int seq,
                                               std::vector<nskyz::av::OpenIDInfo>& infos, void* userData) {
  Call call;
  call.result = result;
  call.seq = seq;
  call.infos = infos;
  call.userData = userData;
  call.onWorker = OnWorkerTask();
  // Raised before the record is stored, so AllCalls can briefly run ahead of Count.
  ++s_calls;
  std::lock_guard<std::mutex> g(m_mu);
  m_calls.push_back(std::move(call));
}

size_t RecordingOpenIDCallback::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_calls.size();
}

RecordingOpenIDCallback::Call RecordingOpenIDCallback::At(size_t i) {
  std::lock_guard<std::mutex> g(m_mu);
  // An index past the end gives a default Call, with no infos and a null userData.
  return i < m_calls.size() ? m_calls[i] : Call();
}

void RecordingCompletion::OnComplete(int result, const std::string& message) {
  std::lock_guard<std::mutex> g(m_mu);
  m_items.push_back({result, message, OnMainThread()});
}

size_t RecordingCompletion::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_items.size();
}

RecordingCompletion::Item RecordingCompletion::At(size_t i) {
  std::lock_guard<std::mutex> g(m_mu);
  return i < m_items.size() ? m_items[i] : Item();
}

IdsLoopback::IdsLoopback() {
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_started = m_server.Start();
  nskyz::testservice::PointClientAt(m_server);
}

IdsLoopback::~IdsLoopback() {
  // The server stops first, then pending work is settled; the client settings are reset only when
  // that is done.
  m_server.Stop();
  SettleMainAndWorker();
  nskyz::testservice::ResetClientSettings();
}

int IdsLoopback::CountInLog(const std::string& text) const {
  int n = 0;
  for (const LogLine& line : m_log.Lines()) {
    // A line counts once, however often it holds the text.
    if (line.message.find(text) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace kyz_test
