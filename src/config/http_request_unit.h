// http_request_unit.h: one SSO request over HTTPS. The unit encodes the payload into an SSO packet,
// posts it with a new HTTPS client, decodes the answer, reports success or failure once to its
// callback, and then tells its holder that it is finished.
// Threads:
// - the caller's thread: Request;
// - worker task: the client's report, so the callback and the holder are called there (every local
//   failure is also reported there; both on the reporting thread while the worker task is stopped);
//   the callback is taken with one atomic exchange, so it is called at most once;
// - main thread: Abort and the destructor (the unit is a main-thread object).
// Locks:
// - m_clientLock: the client pointer.
#pragma once

#include <atomic>
#include <string>

#include "config/av_https_client.h"
#include "config/sso_coder.h"
#include "foundation/context/av_context_info.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/sched/av_main_thread_object.h"
#include "foundation/sys/xp_lock.h"
#include "transport/adapter/i_multi_video_cs_cmd_callback.h"

namespace nskyz {
namespace av {

// Code of every failed service request: plus the HTTP status or the client's transport code.
constexpr int kHttpRequestFailBase = 70010000;
constexpr const char* AV_ERR_HTTP_REQ_FAIL_INFO = "http request failed";

class CHttpRequestUnit;

// The holder a unit reports its end to.
class IHttpReqeustUnitHolderCallBack : public AVObject {
 public:
  virtual void OnComplete(AVScopePtr<CHttpRequestUnit> unit) = 0;

 protected:
  ~IHttpReqeustUnitHolderCallBack() override = default;
};

// Forwards OnComplete to T::HttpReqeustUnit_OnComplete while the owner lives; nothing after.
template <class T>
class CHttpReqeustUnitHolderCallBack : public IHttpReqeustUnitHolderCallBack {
 public:
  // Set once, before the holder is handed to a unit.
  void SetAdapterHost(T* host) { m_host = host->template GetWeakPtr<T>(); }
  void OnComplete(AVScopePtr<CHttpRequestUnit> unit) override {
    AVScopePtr<T> host;
    if (m_host.GetScopePtr(host)) host->HttpReqeustUnit_OnComplete(unit);
  }

 protected:
  ~CHttpReqeustUnitHolderCallBack() override = default;

 private:
  AVWeakPtr<T> m_host;
};

class CHttpRequestUnit : public AVMainThreadObjectRefCount, public IHttpClientSink {
 public:
  static constexpr unsigned int kDefaultTimeoutMs = 60000;

  // The callback is not counted (its wrapper ends itself after its one report); the holder is, while
  // it is alive.
  CHttpRequestUnit(IHttpReqeustUnitHolderCallBack* holder, IMultiVideoCsCmdCallback* callback);

  // 0 is ignored.
  void SetRequestTimeout(unsigned int ms);
  // POST of the SSO packet: with the headers (only "Host" is used, no content type) or without them
  // ("Content-Type" "application/json"). The outcome arrives through the callback.
  void Request(const unsigned char* payload, unsigned int length, int serviceIndex, const std::string& url,
               const HttpHeaderMap& headers);
  void Request(const unsigned char* payload, unsigned int length, int serviceIndex, const std::string& url);
  // Ends the request at once: a pending callback hears 70010000 and "http request failed"; the client
  // is cancelled and let go.
  void Abort();
  // Abort on the main thread (queued there when called elsewhere).
  void AbortInternal();

  // IHttpClientSink
  void OnRedirected(IHttpClient* client, xp::strutf16& url) override;
  void OnDownloadComplete(IHttpClient* client, unsigned int result) override;

  // "0X" and " %02X" per byte; empty for no data.
  static std::string OnGetHexString(const unsigned char* data, int length);
  void setContextInfo(AVContextInfo* info) { m_contextInfo = info; }

  // The worker-task half of a failure found before the client could report (queued by Request).
  void FailOnWorker(int code);

 protected:
  ~CHttpRequestUnit() override;

 private:
  void Start(const unsigned char* payload, unsigned int length, int serviceIndex, const std::string& url,
             const HttpHeaderMap* headers);
  void FailLater(int code);
  void Finish();
  AVScopePtr<AVHttpsClient> Client();

  CXPLock m_clientLock;
  AVScopePtr<AVHttpsClient> m_client KYZ_GUARDED_BY(m_clientLock);
  std::atomic<IMultiVideoCsCmdCallback*> m_callback;
  AVScopePtr<IHttpReqeustUnitHolderCallBack> m_holder;  // constant after construction
  AVContextInfo* m_contextInfo = nullptr;               // not used
  SSoCoder m_coder;                                     // used by Request only
  std::atomic<unsigned int> m_timeoutMs{kDefaultTimeoutMs};
};

KYZ_AC_CLASS(CHttpRequestUnit);
KYZ_AC_RECORD(CHttpRequestUnit, AbortInternal);
KYZ_AC_RECORD(CHttpRequestUnit, FailOnWorker);

}  // namespace av
}  // namespace nskyz
