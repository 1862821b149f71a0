#include "config/http_request_unit.h"

#include <cstdio>

#include "foundation/adapter/main_schedule_ref.h"
#include "foundation/log/log_writer.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "foundation/task/xp_task_base.h"

namespace nskyz {
namespace av {

namespace {
constexpr unsigned int kLoggedBodyBytes = 300;
}  // namespace

CHttpRequestUnit::CHttpRequestUnit(IHttpReqeustUnitHolderCallBack* holder, IMultiVideoCsCmdCallback* callback)
    : m_callback(callback), m_holder(holder) {}

CHttpRequestUnit::~CHttpRequestUnit() {
  Abort();
  KYZ_LOGD("CHttpRequestUnit::~CHttpRequestUnit");
}

void CHttpRequestUnit::SetRequestTimeout(unsigned int ms) {
  if (ms != 0) m_timeoutMs.store(ms);
}

void CHttpRequestUnit::Request(const unsigned char* payload, unsigned int length, int serviceIndex,
                               const std::string& url, const HttpHeaderMap& headers) {
  Start(payload, length, serviceIndex, url, &headers);
}

void CHttpRequestUnit::Request(const unsigned char* payload, unsigned int length, int serviceIndex,
                               const std::string& url) {
  Start(payload, length, serviceIndex, url, nullptr);
}

AVScopePtr<AVHttpsClient> CHttpRequestUnit::Client() {
  CXPLockGuard g(m_clientLock);
  return m_client;
}

void CHttpRequestUnit::Start(const unsigned char* payload, unsigned int length, int serviceIndex,
                             const std::string& url, const HttpHeaderMap* headers) {
  SSOCmdInfo info;
  info.sequence = 0;
  info.firstAppId = AVContextInfo::sdkAppId();
  info.secondAppId = AVContextInfo::sdkAppId();
  info.serviceIndex = serviceIndex;
  info.identifier = AVContextInfo::selfIdentifier();
  CBIBuffer body;
  if (!m_coder.EncodeSSoPacket(info, payload, length, body)) {
    // An empty body would only earn an undecodable answer; the caller hears of it at once instead.
    KYZ_LOGE("HttpRequestUnit::Request encode failed");
    FailLater(kHttpRequestFailBase);
    return;
  }
  AVHttpsClient* raw = nullptr;
  if (!av_create_httpsclient(&raw)) {
    FailLater(kHttpRequestFailBase + kHttpsStatusOther);
    return;
  }
  AVScopePtr<AVHttpsClient> client;
  client.Attach(raw);
  client->SetSink(this);
  const unsigned int t = m_timeoutMs.load();
  client->SetRequestTimeout(t, t, 0);
  {
    CXPLockGuard g(m_clientLock);
    m_client = client;
  }
  const xp::strutf8 target(url.c_str(), static_cast<unsigned int>(url.size()));
  const bool started = headers ? client->Upload(target, body.GetNativeBuf(), body.GetSize(), *headers)
                               : client->Upload(target, body.GetNativeBuf(), body.GetSize());
  KYZ_LOGE_ROUTINE("HttpRequestUnit::Request url=%s, http_request_id=%p", url.c_str(),
                   static_cast<void*>(client.get()));
  if (!started) {
    // A client that does not start reports nothing; without this the caller would wait for ever.
    FailLater(kHttpRequestFailBase + (url.empty() ? kHttpsStatusBadUrl : kHttpsStatusOther));
  }
}

void CHttpRequestUnit::FailLater(int code) {
  AVWorkerThreadTaskSchedule* schedule = nullptr;
  CXPTaskBase* task = nullptr;
  if (AVWorkerThreadTaskSchedule::GetInstance(&schedule)) {
    if (!schedule->IsTaskRunning() || !schedule->GetWorkTask(&task)) task = nullptr;
    schedule->Release();
  }
  if (!task) {
    // No worker task would run it (the host has stopped, or the process unloads): reported here, so
    // that the unit and its holder do not wait for ever.
    FailOnWorker(code);
    return;
  }
  // The unit stays alive in its holder's list until it has reported.
  CXPTaskBase::PushTask(task, MakeAsynCall<tag_ac_CHttpRequestUnitFailOnWorker>(this, "FailOnWorker", code));
  task->Release();
}

void CHttpRequestUnit::FailOnWorker(int code) {
  if (IMultiVideoCsCmdCallback* callback = m_callback.exchange(nullptr)) {
    callback->OnError(0, code, AV_ERR_HTTP_REQ_FAIL_INFO);
  }
  Finish();
}

void CHttpRequestUnit::Finish() {
  if (m_holder) m_holder->OnComplete(AVScopePtr<CHttpRequestUnit>(this));
}

void CHttpRequestUnit::OnDownloadComplete(IHttpClient* sender, unsigned int result) {
  (void)sender;
  IMultiVideoCsCmdCallback* callback = m_callback.exchange(nullptr);
  AVScopePtr<AVHttpsClient> client = Client();
  if (result <= kHttpsResultNotModified) {
    unsigned char* data = nullptr;
    unsigned int size = 0;
    if (!client || !client->GetDownloadedBuffer(&data, &size)) {
      KYZ_LOGE("OnDownloadComplete GetDownloadedBuffer failed");
      data = nullptr;
      size = 0;
    }
    CBIBuffer body;
    if (m_coder.DecodeSSoPacket(data, size, body)) {
      KYZ_LOGE_ROUTINE("OnDownloadComplete succ, http_request_id=%p", static_cast<void*>(client.get()));
      if (callback) callback->OnSuccess(0, body);
    } else {
      // A log line holds about 300 bytes of dump; the rest would only be cut.
      const int dumped =
          size < kLoggedBodyBytes ? static_cast<int>(size) : static_cast<int>(kLoggedBodyBytes);
      KYZ_LOGE("OnDownloadComplete succ but decodeerr, uContentSize=%d, http_request_id=%p, Content Data:%s",
               static_cast<int>(size), static_cast<void*>(client.get()),
               OnGetHexString(data, dumped).c_str());
      if (callback) callback->OnError(0, kHttpRequestFailBase, AV_ERR_HTTP_REQ_FAIL_INFO);
    }
  } else {
    const int status = client ? client->GetStatusCode() : 0;
    KYZ_LOGE_ROUTINE("OnDownloadComplete error dwErrorCode %d , dwStatusCode %d.", static_cast<int>(result),
                     status);
    if (callback) callback->OnError(0, kHttpRequestFailBase + status, AV_ERR_HTTP_REQ_FAIL_INFO);
  }
  Finish();
}

void CHttpRequestUnit::OnRedirected(IHttpClient* sender, xp::strutf16& url) {
  (void)sender;
  (void)url;
  // Not followed here; the caller is told it failed, not that it succeeded.
  if (IMultiVideoCsCmdCallback* callback = m_callback.exchange(nullptr)) {
    callback->OnError(0, kHttpRequestFailBase, AV_ERR_HTTP_REQ_FAIL_INFO);
  }
  Finish();
}

void CHttpRequestUnit::Abort() {
  if (IMultiVideoCsCmdCallback* callback = m_callback.exchange(nullptr)) {
    callback->OnError(0, kHttpRequestFailBase, AV_ERR_HTTP_REQ_FAIL_INFO);
  }
  AVScopePtr<AVHttpsClient> client;
  {
    CXPLockGuard g(m_clientLock);
    client = std::move(m_client);
  }
  if (client) {
    client->CancelDownload();
    client->SetSink(nullptr);  // waits for a notification in progress on the worker task
  }
}

void CHttpRequestUnit::AbortInternal() {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_CHttpRequestUnitAbortInternal>(this, "AbortInternal"));
    return;
  }
  Abort();
}

std::string CHttpRequestUnit::OnGetHexString(const unsigned char* data, int length) {
  if (!data || length < 1) return std::string();
  std::string out = "0X";
  out.reserve(2 + 3 * static_cast<size_t>(length));
  char b[4];
  for (int i = 0; i < length; ++i) {
    std::snprintf(b, sizeof(b), " %02X", data[i]);
    out += b;
  }
  return out;
}

}  // namespace av
}  // namespace nskyz
