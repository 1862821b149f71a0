// hbn_url_session.h: the HTTPS client's companion on the URL-loading side: one URL session with one
// data task, the body in memory or the destination file, and the delegate callbacks that report to
// the client. Three ways to start: A with a prepared request, B with URL, method, body, time-out and
// reply limit ("Content-Type" "application/json"; the time-out is also the whole-request deadline),
// C a download to a file (the URL percent-escaped, the "HttpUserAgent" setting as "User-Agent",
// kHttpsMaxFileDownloadBytes and kHttpsFileDownloadDeadlineSeconds). A download is written to a
// temporary file beside the destination and renamed over it once the whole body arrived with status
// 200 or 206, so a download cut off, failed or cancelled leaves the destination as it was.
// Threads:
// - the client's callers' threads, under the client's lock: the starts and Cancel;
// - the URL-loading thread: the delegate callbacks.
// Locks: never held while the client is called, so the client's lock may be taken inside Cancel and
// not the other way round.
// - m_mu: every field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sys/xp_lock.h"
#include "platform/http/url_session.h"

namespace nskyz {
namespace av {

class AVHttpsClientIOSImpl;

class HBNUrlSession : public platform::IUrlSessionDelegate,
                      public std::enable_shared_from_this<HBNUrlSession> {
 public:
  HBNUrlSession();
  ~HBNUrlSession() override;

  // Each start refuses (false) without a URL or a client, or while a task exists (C: while a file is
  // open); each takes a counted reference to the client, dropping an earlier one. When no session or
  // task can be made the object cancels itself and returns false.
  bool StartWithRequest(AVHttpsClientIOSImpl* client, const platform::UrlRequest& request);
  bool StartWithUrl(AVHttpsClientIOSImpl* client, const std::string& url, const std::string& method,
                    const unsigned char* body, unsigned int length, double timeoutSeconds,
                    uint64_t maxReplyBytes);
  bool StartDownload(AVHttpsClientIOSImpl* client, const std::string& url, const std::string& path,
                     const std::string& method, double timeoutSeconds);
  // Suspends the task, drops the client (no report follows), releases the buffer, lets the session
  // finish and forgets it, closes the file and removes what was written of it. True.
  bool Cancel();

  // platform::IUrlSessionDelegate
  void DidReceiveData(platform::UrlSessionTask& task, const uint8_t* data, size_t length) override;
  void DidComplete(platform::UrlSessionTask& task, const platform::UrlError* error) override;

  // The client's status code for a URL-loading error code.
  static int TransportCodeOf(int urlErrorCode);

 private:
  bool Launch(AVHttpsClientIOSImpl* client, const platform::UrlRequest& request, bool toFile,
              const std::string& path);

  CXPLock m_mu;
  AVScopePtr<AVHttpsClientIOSImpl> _httpsClient KYZ_GUARDED_BY(m_mu);
  std::unique_ptr<std::vector<uint8_t>> _recvBuffer KYZ_GUARDED_BY(m_mu);  // null once released
  std::shared_ptr<platform::UrlSession> _session KYZ_GUARDED_BY(m_mu);
  std::shared_ptr<platform::UrlSessionTask> _task KYZ_GUARDED_BY(m_mu);
  std::string _filePath KYZ_GUARDED_BY(m_mu);
  std::string _tempPath KYZ_GUARDED_BY(m_mu);  // where the body is written while it arrives
  FILE* _pfile KYZ_GUARDED_BY(m_mu) = nullptr;
  // A write of the download file failed (a full disk): the download ends as a failure, its partial
  // file removed.
  bool _writeFailed KYZ_GUARDED_BY(m_mu) = false;
};

}  // namespace av
}  // namespace nskyz
