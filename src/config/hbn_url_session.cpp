#include "config/hbn_url_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/av_https_client.h"
#include "config/av_https_client_ios_impl.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "platform/http/percent_escape.h"

namespace nskyz {
namespace av {

namespace {

// A new file beside `path` for the body to arrive in; null (and `temp` empty) when none can be made.
FILE* OpenBeside(const std::string& path, std::string* temp) {
  temp->clear();
  if (path.empty()) return nullptr;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // a FIFO, device or link is never a download's target
    return nullptr;
  }
  std::string name = path + ".XXXXXX";
  const int fd = mkstemp(&name[0]);
  if (fd < 0) return nullptr;
  close(fd);
  // Opened again through the library's checked open, which every host file's writes go through.
  FILE* f = util::kyz_fopen(name.c_str(), "wb");
  if (!f) {
    std::remove(name.c_str());
    return nullptr;
  }
  fchmod(fileno(f), 0644);  // made for the owner only; a download is an ordinary file
  *temp = name;
  return f;
}

// Closes the file; the body becomes the destination only when it is whole, else it is removed.
bool CloseDownload(FILE* file, const std::string& temp, const std::string& path, bool keep) {
  bool ok = util::FinishWrittenFile(file) && keep;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

}  // namespace

HBNUrlSession::HBNUrlSession() = default;

HBNUrlSession::~HBNUrlSession() {
  if (_pfile) CloseDownload(_pfile, _tempPath, _filePath, false);
}

int HBNUrlSession::TransportCodeOf(int code) {
  if (code >= platform::kUrlErrorClientCertificateRequired &&
      code <= platform::kUrlErrorSecureConnectionFailed) {
    return kHttpsStatusSecureConnectionFailed;
  }
  switch (code) {
    case platform::kUrlErrorDNSLookupFailed:
    case platform::kUrlErrorCannotFindHost:
      return kHttpsStatusHostNotFound;
    case platform::kUrlErrorNetworkConnectionLost:
      return kHttpsStatusOther;
    case platform::kUrlErrorCannotConnectToHost:
      return kHttpsStatusCannotConnect;
    case platform::kUrlErrorUnsupportedURL:
    case platform::kUrlErrorBadURL:
      return kHttpsStatusBadUrl;
    case platform::kUrlErrorTimedOut:
      return kHttpsStatusTimedOut;
    default:
      return kHttpsStatusOther;
  }
}

bool HBNUrlSession::Launch(AVHttpsClientIOSImpl* client, const platform::UrlRequest& request, bool toFile,
                           const std::string& path) {
  std::shared_ptr<platform::UrlSessionTask> task;
  {
    CXPLockGuard g(m_mu);
    if (request.url.empty() || !client || _task || (toFile && _pfile)) return false;
    _httpsClient = client;
    if (toFile) _filePath = path;
    _session = platform::UrlSession::Create(platform::UrlSessionConfiguration::Default(), shared_from_this());
    _task = _session ? _session->DataTask(request) : nullptr;
    if (_task) {
      if (toFile) {
        _pfile = OpenBeside(path, &_tempPath);
        _writeFailed = false;
        if (!_pfile) KYZ_LOGE("HBNUrlSession cannot open the download file; its data is dropped");
        _recvBuffer.reset();
      } else {
        _recvBuffer = std::make_unique<std::vector<uint8_t>>();
      }
      task = _task;
    }
  }
  if (!task) {
    Cancel();
    return false;
  }
  task->Resume();
  return true;
}

bool HBNUrlSession::StartWithRequest(AVHttpsClientIOSImpl* client, const platform::UrlRequest& request) {
  return Launch(client, request, false, std::string());
}

bool HBNUrlSession::StartWithUrl(AVHttpsClientIOSImpl* client, const std::string& url,
                                 const std::string& method, const unsigned char* body, unsigned int length,
                                 double timeoutSeconds, uint64_t maxReplyBytes) {
  {
    CXPLockGuard g(m_mu);
    if (_pfile && !_task) {
      CloseDownload(_pfile, _tempPath, _filePath, false);
      _pfile = nullptr;
    }
  }
  platform::UrlRequest request;
  request.url = url;
  request.method = method;
  if (body && length > 0) request.body.assign(body, body + length);
  request.timeoutSeconds = timeoutSeconds;
  request.deadlineSeconds = timeoutSeconds;
  request.maxReplyBytes = maxReplyBytes;
  request.SetValue("Content-Type", "application/json");
  return Launch(client, request, false, std::string());
}

bool HBNUrlSession::StartDownload(AVHttpsClientIOSImpl* client, const std::string& url,
                                  const std::string& path, const std::string& method, double timeoutSeconds) {
  platform::UrlRequest request;
  request.url = url.empty() ? url : platform::PercentEscapeQueryAllowed(url);
  request.method = method;
  request.timeoutSeconds = timeoutSeconds;
  request.deadlineSeconds = kHttpsFileDownloadDeadlineSeconds;
  request.maxReplyBytes = kHttpsMaxFileDownloadBytes;
  const std::string agent = UserConfigManager::GetInstance()->GetValue(UserConfigManager::kHttpUserAgent, "");
  if (!agent.empty()) request.SetValue("User-Agent", agent);
  return Launch(client, request, true, path);
}

bool HBNUrlSession::Cancel() {
  std::shared_ptr<platform::UrlSessionTask> task;
  std::shared_ptr<platform::UrlSession> session;
  AVScopePtr<AVHttpsClientIOSImpl> client;
  FILE* file = nullptr;
  std::string temp;
  std::string path;
  {
    CXPLockGuard g(m_mu);
    task = std::move(_task);
    session = std::move(_session);
    client = std::move(_httpsClient);
    _recvBuffer.reset();
    file = _pfile;
    _pfile = nullptr;
    temp = _tempPath;
    path = _filePath;
  }
  if (task) task->Suspend();
  if (session) session->FinishTasksAndInvalidate();
  if (file) CloseDownload(file, temp, path, false);
  return true;
}

void HBNUrlSession::DidReceiveData(platform::UrlSessionTask& task, const uint8_t* data, size_t length) {
  AVScopePtr<AVHttpsClientIOSImpl> client;
  {
    CXPLockGuard g(m_mu);
    if (_pfile) {
      if (!_writeFailed && !util::WriteFully(_pfile, data, length)) {
        _writeFailed = true;  // logged once; the rest of the body is dropped
        KYZ_LOGE("HBNUrlSession download file write failed (%s)", std::strerror(errno));
      }
      client = _httpsClient;
    } else if (_recvBuffer) {
      _recvBuffer->insert(_recvBuffer->end(), data, data + length);
      return;
    } else {
      return;
    }
  }
  if (client) {
    client->OnProcess(static_cast<unsigned long>(task.CountOfBytesExpectedToReceive()),
                      static_cast<unsigned long>(task.CountOfBytesReceived()));
  }
  CXPLockGuard g(m_mu);
  if (_pfile && !_writeFailed && !util::FlushWritten(_pfile)) {
    _writeFailed = true;
    KYZ_LOGE("HBNUrlSession download file write failed (%s)", std::strerror(errno));
  }
}

void HBNUrlSession::DidComplete(platform::UrlSessionTask& task, const platform::UrlError* error) {
  const platform::UrlResponse response = task.Response();
  const int status =
      response.isHttp && response.statusCode != -1 ? response.statusCode : kHttpsStatusNoHttpStatus;
  AVScopePtr<AVHttpsClientIOSImpl> client;
  bool fileMode = false;
  bool written = true;
  CBIBuffer body;
  {
    CXPLockGuard g(m_mu);
    client = std::move(_httpsClient);
    fileMode = _pfile != nullptr;
    if (fileMode) {
      // The file is whole only after an exchange that completed with the body of a success.
      const bool whole = client && !error && !_writeFailed && (status == 200 || status == 206);
      const bool placed = CloseDownload(_pfile, _tempPath, _filePath, whole);
      if (whole && !placed) KYZ_LOGE("HBNUrlSession cannot put the download in place");
      _pfile = nullptr;
      written = !_writeFailed && (placed || !whole);
    } else if (!error && _recvBuffer && !_recvBuffer->empty()) {
      body.CopyFrom(_recvBuffer->data(), static_cast<uint32_t>(_recvBuffer->size()));
    }
    _recvBuffer.reset();  // held until the client cancels this object otherwise
  }
  if (!client) return;  // cancelled: nobody is told
  if (error) {
    KYZ_LOGE_ROUTINE("error[%s]", error->description.c_str());
    client->OnUrlSessionRequestError(TransportCodeOf(error->code));
  } else if (fileMode && !written) {
    // A body that did not reach the file whole is no download.
    client->OnUrlSessionRequestError(kHttpsStatusOther);
  } else if (fileMode) {
    CBIBuffer empty;
    client->OnUrlSessionRequestComplete(empty, status);
  } else if (!body.IsEmpty()) {
    client->OnUrlSessionRequestComplete(body, status);
  } else {
    KYZ_LOGE("error[recvBuffer=0 && statusCode=%d]", status);
    client->OnUrlSessionRequestError(status);
  }
}

}  // namespace av
}  // namespace nskyz
