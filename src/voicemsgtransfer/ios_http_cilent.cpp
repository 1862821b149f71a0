/*
 * Hands each voice-message HTTP call to one transfer object, made in the constructor and shared
 * with the requests it has under way. The int results say nothing of success: they are 0 even when
 * there is no transfer object, and the real outcome comes through the sink set with SetCallback. A
 * caller therefore sets the sink before its first request, or an early outcome can be lost.
 */
#include "voicemsgtransfer/ios_http_cilent.h"

#include "foundation/log/log_writer.h"
#include "voicemsgtransfer/hbn_blb_file_transfer.h"

namespace nskyz {
namespace av {

iOSHttpCilent::iOSHttpCilent() : m_transfer(HBNBLBFileTransfer::Create()) {
  // A new client starts with no sink, so nothing is reported until SetCallback is called.
  if (m_transfer) m_transfer->setCallBack(nullptr);
}

iOSHttpCilent::~iOSHttpCilent() {
  // Requests under way keep the transfer object; with its sink cleared their outcomes go nowhere.
  if (m_transfer) m_transfer->setCallBack(nullptr);
}

// The third argument is left unnamed because it is not forwarded. Without a transfer object the
// call logs and still returns 0, and no OnFinish follows.
int iOSHttpCilent::PostTextToURL(const std::string& url, const std::string& body, const std::string&,
                                 const std::string& userData) {
  if (!m_transfer) {
    KYZ_LOGE("PostTextToURL  iOShttpCilent is NULL");
    return 0;
  }
  m_transfer->PostTextToURL(url, body, userData);
  return 0;
}

void iOSHttpCilent::SetStreamRecTimeOutInSec(int seconds) {
  if (m_transfer) m_transfer->setStreamRecTimeOut(seconds);
}

// The pointer is handed on and not kept here; the client never deletes the sink.
void iOSHttpCilent::SetCallback(IPTTHttpClientEvent* sink) {
  if (m_transfer) m_transfer->setCallBack(sink);
}

int iOSHttpCilent::UploadFileToBlb(const std::string& url, const std::string& filePath,
                                   const std::string& token, const std::string& userData) {
  if (!m_transfer) {
    KYZ_LOGE("UploadFileToBlb  iOShttpCilent is NULL");
    return 0;
  }
  m_transfer->PostFileToURL(url, filePath, token, userData);
  return 0;
}

// Without a transfer object this returns 0 with no log line, unlike the text post and the uploads.
int iOSHttpCilent::DownloadFileFromBlb(const std::string& url, const std::string& filePath,
                                       const std::string& token, const std::string& userData) {
  if (m_transfer) m_transfer->DownloadFileFromBlb(url, filePath, token, userData);
  return 0;
}

int iOSHttpCilent::PostStreamAudioData(const std::string& url, const uint8_t* data, int length, bool end,
                                       const std::string& userData) {
  if (m_transfer) m_transfer->PostStreamAudioDataWithURL(url, data, length, end, userData);
  return 0;
}

int iOSHttpCilent::DownloadFileFromS3(const std::string& url, const std::string& filePath,
                                      const PTTHeaderMap& headers, const std::string& userData) {
  if (m_transfer) m_transfer->DownloadFileFromS3(url, filePath, headers, userData);
  return 0;
}

int iOSHttpCilent::UploadFileToS3(const std::string& url, const std::string& filePath,
                                  const PTTHeaderMap& headers, const std::string& userData) {
  if (!m_transfer) {
    KYZ_LOGE("UploadFileToS3 iOShttpCilent is NULL");
    return 0;
  }
  m_transfer->PutFileToS3(url, filePath, headers, userData);
  return 0;
}

}  // namespace av
}  // namespace nskyz
