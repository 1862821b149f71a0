#include "config/hbn_url_session.h"

#include "config/av_https_client.h"
#include "config/av_https_client_ios_impl.h"
#include "foundation/context/user_config_manager.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "platform/http/percent_escape.h"

namespace nskyz {
namespace av {

HBNUrlSession::HBNUrlSession() = default;

HBNUrlSession::~HBNUrlSession() {
  if (_pfile) std::fclose(_pfile);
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
        _pfile = util::kyz_fopen(path.c_str(), "wb");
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
                                 double timeoutSeconds) {
  {
    CXPLockGuard g(m_mu);
    if (_pfile && !_task) {
      std::fclose(_pfile);
      _pfile = nullptr;
    }
  }
  platform::UrlRequest request;
  request.url = url;
  request.method = method;
  if (body && length > 0) request.body.assign(body, body + length);
  request.timeoutSeconds = timeoutSeconds;
  request.SetValue("Content-Type", "application/json");
  return Launch(client, request, false, std::string());
}

bool HBNUrlSession::StartDownload(AVHttpsClientIOSImpl* client, const std::string& url,
                                  const std::string& path, const std::string& method, double timeoutSeconds) {
  platform::UrlRequest request;
  request.url = url.empty() ? url : platform::PercentEscapeQueryAllowed(url);
  request.method = method;
  request.timeoutSeconds = timeoutSeconds;
  const std::string agent = UserConfigManager::GetInstance()->GetValue(UserConfigManager::kHttpUserAgent, "");
  if (!agent.empty()) request.SetValue("User-Agent", agent);
  return Launch(client, request, true, path);
}

bool HBNUrlSession::Cancel() {
  std::shared_ptr<platform::UrlSessionTask> task;
  std::shared_ptr<platform::UrlSession> session;
  AVScopePtr<AVHttpsClientIOSImpl> client;
  FILE* file = nullptr;
  {
    CXPLockGuard g(m_mu);
    task = std::move(_task);
    session = std::move(_session);
    client = std::move(_httpsClient);
    _recvBuffer.reset();
    file = _pfile;
    _pfile = nullptr;
  }
  if (task) task->Suspend();
  if (session) session->FinishTasksAndInvalidate();
  if (file) std::fclose(file);
  return true;
}

void HBNUrlSession::DidReceiveData(platform::UrlSessionTask& task, const uint8_t* data, size_t length) {
  AVScopePtr<AVHttpsClientIOSImpl> client;
  {
    CXPLockGuard g(m_mu);
    if (_pfile) {
      if (std::fwrite(data, 1, length, _pfile) != length)
        KYZ_LOGE("HBNUrlSession download file write failed");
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
  if (_pfile) std::fflush(_pfile);
}

void HBNUrlSession::DidComplete(platform::UrlSessionTask& task, const platform::UrlError* error) {
  const platform::UrlResponse response = task.Response();
  const int status =
      response.isHttp && response.statusCode != -1 ? response.statusCode : kHttpsStatusNoHttpStatus;
  AVScopePtr<AVHttpsClientIOSImpl> client;
  bool fileMode = false;
  CBIBuffer body;
  {
    CXPLockGuard g(m_mu);
    client = std::move(_httpsClient);
    fileMode = _pfile != nullptr;
    if (!fileMode && _recvBuffer && !_recvBuffer->empty()) {
      body.CopyFrom(_recvBuffer->data(), static_cast<uint32_t>(_recvBuffer->size()));
    }
  }
  if (!client) return;  // cancelled: nobody is told
  if (error) {
    KYZ_LOGE_ROUTINE("error[%s]", error->description.c_str());
    client->OnUrlSessionRequestError(TransportCodeOf(error->code));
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
