// ios_http_cilent.h: iOSHttpCilent, the voice messages' HTTP client: every operation forwards to
// the client's own transfer object (HBNBLBFileTransfer) and returns 0.
// Threads: as IPTTHttpClient. Requests under way hold the transfer object, so it outlives the
// client until they end; their outcomes are then dropped.
#pragma once

#include <memory>
#include <string>

#include "voicemsgtransfer/ptt_http_client.h"

namespace nskyz {
namespace av {

class HBNBLBFileTransfer;

class iOSHttpCilent : public IPTTHttpClient {
 public:
  iOSHttpCilent();
  ~iOSHttpCilent() override;

  int PostTextToURL(const std::string& url, const std::string& body, const std::string& reserved,
                    const std::string& userData) override;
  void SetStreamRecTimeOutInSec(int seconds) override;
  void SetCallback(IPTTHttpClientEvent* sink) override;
  int UploadFileToBlb(const std::string& url, const std::string& filePath, const std::string& token,
                      const std::string& userData) override;
  int DownloadFileFromBlb(const std::string& url, const std::string& filePath, const std::string& token,
                          const std::string& userData) override;
  int PostStreamAudioData(const std::string& url, const uint8_t* data, int length, bool end,
                          const std::string& userData) override;
  int DownloadFileFromS3(const std::string& url, const std::string& filePath, const PTTHeaderMap& headers,
                         const std::string& userData) override;
  int UploadFileToS3(const std::string& url, const std::string& filePath, const PTTHeaderMap& headers,
                     const std::string& userData) override;
  using IPTTHttpClient::PostStreamAudioData;

 private:
  std::shared_ptr<HBNBLBFileTransfer> m_transfer;
};

}  // namespace av
}  // namespace nskyz
