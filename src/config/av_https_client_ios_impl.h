// av_https_client_ios_impl.h: the HTTPS client over the URL-loading stand-in. Idle (no session
// object) or busy (one running); the completion or failure entry on the worker task (on the reporting
// thread while that task is stopped: queued, it would wait for a start that may never come), or
// CancelDownload, makes it idle again, before the sink is told, so a sink may start the next request
// from inside OnDownloadComplete; the entry holds a reference to the client meanwhile, so a sink may
// also let the client go there. The object-storage uploads run in sessions of their own and never
// make the client busy; their completions pass through the main-thread queue (a Poll) first.
// Threads: as AVHttpsClient. m_mutex (recursive, so that a sink may call the client from inside a
// notification) guards the session object, the sink, the buffer, the status and the time-out, and is
// held while the sink is notified: once SetSink(nullptr) returns, no notification reaches the old
// sink. The session object's own lock may be taken under it, never the other way round.
#pragma once

#include <memory>

#include "config/av_https_client.h"
#include "foundation/call/asyn_call.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class HBNUrlSession;

class AVHttpsClientIOSImpl : public AVHttpsClient {
 public:
  static constexpr double kDefaultTimeoutSeconds = 60.0;

  AVHttpsClientIOSImpl();

  void SetSink(IHttpClientSink* sink) override;
  void SetRequestTimeout(unsigned int timeoutMs, unsigned int, unsigned int) override;
  bool Upload(const xp::strutf8& url, const unsigned char* body, unsigned int length) override;
  bool UploadFileToBlb(const xp::strutf8& url, const xp::strutf8& path,
                       const xp::strutf8& authorization) override;
  bool UploadFileToS3(const xp::strutf8& url, const xp::strutf8& path, const HttpHeaderMap& headers) override;
  bool DownloadToBuffer(const xp::strutf16& url, _SYSTIME* time) override;
  bool GetDownloadedBuffer(unsigned char** data, unsigned int* size) override;
  void CancelDownload() override;
  int GetStatusCode() override;
  void OnUrlSessionRequestComplete(CBIBuffer& body, int status) override;
  void OnUrlSessionRequestError(int code) override;
  bool DownloadToFile(const xp::strutf8& url, const xp::strutf8& path, _SYSTIME* time) override;
  bool Upload(const xp::strutf8& url, const unsigned char* body, unsigned int length,
              const HttpHeaderMap& headers) override;
  void SetReplyLimit(unsigned int maxBytes) override;

  // Progress of a file download, from the session object on the URL-loading thread.
  void OnProcess(unsigned long expected, unsigned long received);

  // The worker-task halves of the two entries (queued there by them).
  void CompleteOnWorker(const CBIBuffer& body, int status);
  void FailOnWorker(int code);

  double GetRequestTimeoutSeconds();

 protected:
  ~AVHttpsClientIOSImpl() override;

 private:
  // Starts a request in a new session object; false (and idle) when the client is busy, the URL is
  // empty or the start fails. `start(session, timeoutSeconds, maxReplyBytes)` runs under the lock.
  template <class Start>
  bool StartRequest(const std::string& url, Start start);
  bool UploadToObjectStorage(const std::string& url, const std::string& path, bool multipart,
                             const std::string& authorization, const HttpHeaderMap& headers);
  void Notify(unsigned int result) KYZ_REQUIRES(m_mutex);

  CXPRecursiveLock m_mutex;  // see the header comment
  IHttpClientSink* m_sink KYZ_GUARDED_BY(m_mutex) = nullptr;
  CBIBuffer m_downloaded KYZ_GUARDED_BY(m_mutex);
  std::shared_ptr<HBNUrlSession> m_session KYZ_GUARDED_BY(m_mutex);
  double m_timeoutSeconds KYZ_GUARDED_BY(m_mutex) = kDefaultTimeoutSeconds;
  unsigned int m_maxReplyBytes KYZ_GUARDED_BY(m_mutex) = kHttpsDefaultMaxReplyBytes;
  int m_statusCode KYZ_GUARDED_BY(m_mutex) = 0;
};

KYZ_AC_CLASS(AVHttpsClientIOSImpl);
KYZ_AC_RECORD(AVHttpsClientIOSImpl, CompleteOnWorker);
KYZ_AC_RECORD(AVHttpsClientIOSImpl, FailOnWorker);

}  // namespace av
}  // namespace nskyz
