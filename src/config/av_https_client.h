// av_https_client.h: the library's HTTPS client: one request at a time (a POST of a byte body, a GET
// into memory or into a file, and two uploads of a file to object storage), its outcome reported to
// one sink on the worker task, after which the sink reads the status code and the body from the
// client. Created by av_create_httpsclient; AVHttpsClientIOSImpl is the implementation.
// Threads: the operations may be called on any thread. OnDownloadComplete always runs on the worker
// task "sdk_task_default"; OnProgress runs on the network thread of the URL-loading layer. The client
// is counted and deleted on the worker task. The sink is not counted: SetSink(nullptr) (which waits
// for a notification in progress on another thread) or outlive the client.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/sched/av_worker_thread_object.h"
#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

class IHttpClient;  // this client passes a null client pointer in every notification
struct _SYSTIME;    // a time argument this client ignores

// OnDownloadComplete results.
constexpr unsigned int kHttpsResultSuccess = 0;      // status 200 or 206
constexpr unsigned int kHttpsResultNotModified = 1;  // status 304
constexpr unsigned int kHttpsResultFailure = 2;      // anything else, and an empty body in memory mode

// Status codes stored for a failed request (the HTTP status otherwise).
constexpr int kHttpsStatusOther = 600;  // other failures, connection lost
constexpr int kHttpsStatusBadUrl = 601;
constexpr int kHttpsStatusCannotConnect = 602;
constexpr int kHttpsStatusTimedOut = 603;
constexpr int kHttpsStatusHostNotFound = 604;
constexpr int kHttpsStatusSecureConnectionFailed = 605;
constexpr int kHttpsStatusNoHttpStatus = 606;

// What a request may take. A memory-mode reply (Upload, DownloadToBuffer) is held at most to the reply
// limit (SetReplyLimit; configuration replies and SSO answers are far below the default), a file
// download to 64 MiB, an object-storage upload's reply to the default; past it the request is cut off
// while the bytes arrive and fails with kHttpsStatusOther. Each request also has a whole-request
// deadline beside its idle time-out: memory-mode requests the client's time-out, file downloads and
// object-storage uploads the deadlines below; past it the request fails with kHttpsStatusTimedOut.
constexpr unsigned int kHttpsDefaultMaxReplyBytes = 1024 * 1024;
constexpr uint64_t kHttpsMaxFileDownloadBytes = 64ull * 1024 * 1024;
constexpr double kHttpsFileDownloadDeadlineSeconds = 600.0;
constexpr double kHttpsUploadDeadlineSeconds = 600.0;

using HttpHeaderMap = std::map<std::string, std::string>;

class IHttpClientSink {
 public:
  virtual ~IHttpClientSink() = default;
  // File downloads only: the bytes received so far and the expected total (the two last arguments 0).
  virtual void OnProgress(IHttpClient* client, unsigned long long progress, unsigned long long progressMax,
                          unsigned int, unsigned long long) {
    (void)client;
    (void)progress;
    (void)progressMax;
  }
  // Not called by this client: redirects to https are followed by the URL-loading layer.
  virtual void OnRedirected(IHttpClient* client, xp::strutf16& url) {
    (void)client;
    (void)url;
  }
  virtual void OnDownloadComplete(IHttpClient* client, unsigned int result) = 0;
};

class AVHttpsClient : public AVWorkerThreadObjectRefCount {
 public:
  virtual void SetSink(IHttpClientSink* sink) = 0;
  // The time-out in whole seconds: the first value / 1000, at least 1; the other two are not used.
  virtual void SetRequestTimeout(unsigned int timeoutMs, unsigned int, unsigned int) = 0;
  // POST of the body with "Content-Type" "application/json".
  virtual bool Upload(const xp::strutf8& url, const unsigned char* body, unsigned int length) = 0;
  virtual bool UploadFileToBlb(const xp::strutf8& url, const xp::strutf8& path,
                               const xp::strutf8& authorization) = 0;
  virtual bool UploadFileToS3(const xp::strutf8& url, const xp::strutf8& path,
                              const HttpHeaderMap& headers) = 0;
  virtual bool DownloadToBuffer(const xp::strutf16& url, _SYSTIME* time) = 0;
  virtual bool GetDownloadedBuffer(unsigned char** data, unsigned int* size) = 0;
  virtual void CancelDownload() = 0;
  virtual int GetStatusCode() = 0;
  virtual void OnUrlSessionRequestComplete(CBIBuffer& body, int status) = 0;
  virtual void OnUrlSessionRequestError(int code) = 0;
  virtual bool DownloadToFile(const xp::strutf8& url, const xp::strutf8& path, _SYSTIME* time) = 0;
  // POST of the body with only the map's "Host" entry as header field (no content type).
  virtual bool Upload(const xp::strutf8& url, const unsigned char* body, unsigned int length,
                      const HttpHeaderMap& headers) = 0;
  // The longest body a memory-mode request started after the call may bring; 0 restores
  // kHttpsDefaultMaxReplyBytes.
  virtual void SetReplyLimit(unsigned int maxBytes) = 0;

 protected:
  ~AVHttpsClient() override = default;
};

// A new client with one reference for the caller; false for a null `out`.
bool av_create_httpsclient(AVHttpsClient** out);

}  // namespace av
}  // namespace nskyz
