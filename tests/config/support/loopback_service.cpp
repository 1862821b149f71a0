#include "config/support/loopback_service.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/mainthread/main_thread_help.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "platform/http/url_settings.h"
#include "support/thread_test_support.h"
#include "tools/testservice/app/client_setup.h"

namespace kyz_test {

void ReportRecorder::SetNodeInternal(int type, int path, int node, int64_t value) {
  (void)type;
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.push_back({path, node, value});
}

void ReportRecorder::Mark01Begin() {
  std::lock_guard<std::mutex> g(m_mu);
  m_begins++;
}

void ReportRecorder::Mark01End() {
  std::lock_guard<std::mutex> g(m_mu);
  m_ends++;
}

void ReportRecorder::SetPublicIp(const std::string& ip) {
  std::lock_guard<std::mutex> g(m_mu);
  m_ip = ip;
}

std::string ReportRecorder::GetPublicIp() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_ip;
}

std::vector<ReportRecorder::Node> ReportRecorder::Nodes() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_nodes;
}

int ReportRecorder::Marks(bool begin) {
  std::lock_guard<std::mutex> g(m_mu);
  return begin ? m_begins : m_ends;
}

void ReportRecorder::Clear() {
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.clear();
  m_begins = 0;
  m_ends = 0;
}

ReportRecorder& Reports() {
  static ReportRecorder* recorder = [] {
    auto* r = new ReportRecorder();
    nskyz::av::AVReportHook::Install(r);
    return r;
  }();
  return *recorder;
}

LoopbackService::LoopbackService() {
  nskyz::av::MainThreadHelp::GetInstance()->Init();
  Reports().Clear();
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_server.AddListener(nskyz::testservice::HttpsServer::kTrusted);
  m_started = m_server.Start();
  nskyz::testservice::PointClientAt(m_server);
  nskyz::platform::UrlSettings::SetRequestObserver([this](const nskyz::platform::UrlRequest& r) {
    std::lock_guard<std::mutex> g(m_mu);
    m_seen.push_back(r);
  });
}

LoopbackService::~LoopbackService() {
  m_server.Stop();
  nskyz::platform::UrlSettings::SetRequestObserver(nullptr);
  nskyz::testservice::ResetClientSettings();
}

std::vector<nskyz::platform::UrlRequest> LoopbackService::Seen() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_seen;
}

void LoopbackService::ClearSeen() {
  std::lock_guard<std::mutex> g(m_mu);
  m_seen.clear();
}

void RecordingCallback::OnSuccess(const nskyz::av::CBIBuffer& data) {
  Outcome o;
  o.success = true;
  if (!data.IsEmpty()) o.body.assign(reinterpret_cast<const char*>(data.GetNativeBuf()), data.GetSize());
  o.onMain = OnMainThread();
  o.inPoll = InPoll();
  std::lock_guard<std::mutex> g(m_mu);
  m_outcomes.push_back(o);
}

void RecordingCallback::OnError(int code, const std::string& message) {
  Outcome o;
  o.code = code;
  o.message = message;
  o.onMain = OnMainThread();
  o.inPoll = InPoll();
  std::lock_guard<std::mutex> g(m_mu);
  m_outcomes.push_back(o);
}

size_t RecordingCallback::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_outcomes.size();
}

RecordingCallback::Outcome RecordingCallback::At(size_t i) {
  std::lock_guard<std::mutex> g(m_mu);
  return m_outcomes.at(i);
}

void RecordingAVCallback::OnComplete(int result, const std::string& message) {
  const Completion c{result, message, OnWorkerTask(), OnMainThread(), InPoll()};
  std::lock_guard<std::mutex> g(m_mu);
  m_items.push_back(c);
}

size_t RecordingAVCallback::Count() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_items.size();
}

RecordingAVCallback::Completion RecordingAVCallback::At(size_t i) {
  std::lock_guard<std::mutex> g(m_mu);
  return m_items.at(i);
}

}  // namespace kyz_test
