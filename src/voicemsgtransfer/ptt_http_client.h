// ptt_http_client.h: IPTTHttpClient, the client every voice-message HTTP request goes through, and
// IPTTHttpClientEvent, the sink its outcomes reach. Each request operation only starts the request
// and returns 0; its outcome arrives later as one OnFinish (user data unchanged, code, the URL as
// given, and the reply body or, for downloads, the local path). The base class implements nothing:
// every request operation answers kPTTHttpNotImplemented and sends nothing.
// Threads: operations may be called from any thread. Uploads report on the host's main thread (in a
// Poll); text posts, streamed posts and downloads on the sessions' completion queue, a thread of
// the transfer client's own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace nskyz {
namespace av {

// The S3 values of a signature reply; "signature" and "date" are sent, other keys ignored.
using PTTHeaderMap = std::map<std::string, std::string>;

class IPTTHttpClientEvent {
 public:
  virtual void OnFinish(const std::string& userData, int code, const std::string& url,
                        const std::string& response) = 0;
  virtual int OnProcess(const std::string& userData, uint64_t done, uint64_t total);

 protected:
  ~IPTTHttpClientEvent() = default;
};

class IPTTHttpClient {
 public:
  // A new client over a transfer object of its own, owned by the caller (Destroy).
  static IPTTHttpClient* Create();
  // Clears the client's sink and deletes it; null does nothing. Requests still under way end
  // without reaching any sink.
  static void Destroy(IPTTHttpClient* client);

  virtual ~IPTTHttpClient() = default;

  // `reserved` is ignored (callers pass it empty).
  virtual int PostTextToURL(const std::string& url, const std::string& body, const std::string& reserved,
                            const std::string& userData);
  virtual void SetStreamRecTimeOutInSec(int seconds);
  // Null clears it; once it returns, no outcome reaches the sink it replaced.
  virtual void SetCallback(IPTTHttpClientEvent* sink);
  virtual int UploadFileToBlb(const std::string& url, const std::string& filePath, const std::string& token,
                              const std::string& userData);
  virtual int DownloadFileFromBlb(const std::string& url, const std::string& filePath,
                                  const std::string& token, const std::string& userData);
  virtual int PostStreamAudioData(const std::string& url, const uint8_t* data, int length, bool end,
                                  const std::string& userData);
  virtual int DownloadFileFromS3(const std::string& url, const std::string& filePath,
                                 const PTTHeaderMap& headers, const std::string& userData);
  virtual int UploadFileToS3(const std::string& url, const std::string& filePath, const PTTHeaderMap& headers,
                             const std::string& userData);
  // No implementation and no caller; kept so the client has the interface's full shape.
  virtual int PostStreamAudioData(const std::string& url, std::string audio, const std::string& userData);
};

}  // namespace av
}  // namespace nskyz
