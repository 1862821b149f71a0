// hbn_blb_file_transfer.h: HBNBLBFileTransfer, the one object that carries out a voice-message
// client's HTTP exchanges: text posts (60 s), the streamed-audio posts of one recognition on a kept
// keep-alive session, the object-storage multipart upload, the S3 PUT and GET, and the
// object-storage GET signed with "?sign=". Each request ends in exactly one call of the sink's
// OnFinish, or in none when no sink is set by then.
// Outcomes: a text, stream or multipart post succeeds with a 2xx status and a body; a download
// succeeds with status 200 and a body that is a voice file (or empty), written to the path through a
// temporary file renamed over it, so a failed download leaves the path as it was. Replies above
// kPTTMaxReplyBytes (downloads: kPTTMaxDownloadBytes) are cut off and fail, and every request ends
// with its failure code after its whole-request deadline (ptt_transfer_codes.h). Log lines carry URLs
// without their query, which holds the auth buffer or the download token, and never a token.
// Threads: every member may be called from any thread. Uploads report on the host's main thread
// (a later Poll); text posts, streamed posts and downloads on the sessions' completion queue. Each
// request holds the object until it has reported.
// Locks: m_sinkLock (recursive: a sink may replace itself from inside OnFinish) guards the sink and
// is held while the sink is told, so once setCallBack returns the old sink hears nothing more.
// m_streamLock guards the stream session and the stream time-out; a final chunk takes the session
// out of use as it is posted, so no later chunk is sent on a session that is closing, and when it
// completes the session closes once the chunks posted before it have ended (none is cancelled).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "voicemsgtransfer/ptt_http_client.h"

namespace nskyz {
namespace platform {
struct UrlRequest;
}  // namespace platform

namespace av {

class HBNBLBFileTransfer : public std::enable_shared_from_this<HBNBLBFileTransfer> {
 public:
  static std::shared_ptr<HBNBLBFileTransfer> Create();

  void PostTextToURL(const std::string& url, const std::string& body, const std::string& userData);
  void PostStreamAudioDataWithURL(const std::string& url, const uint8_t* data, int length, bool end,
                                  const std::string& userData);
  void PostFileToURL(const std::string& url, const std::string& filePath, const std::string& token,
                     const std::string& userData);
  void PutFileToS3(const std::string& url, const std::string& filePath, const PTTHeaderMap& headers,
                   const std::string& userData);
  void DownloadFileFromS3(const std::string& url, const std::string& filePath, const PTTHeaderMap& headers,
                          const std::string& userData);
  void DownloadFileFromBlb(const std::string& url, const std::string& filePath, const std::string& token,
                           const std::string& userData);
  void setStreamRecTimeOut(int seconds);
  IPTTHttpClientEvent* callBack();
  void setCallBack(IPTTHttpClientEvent* sink);

  // Percent-encoding with upper-case digits of every byte but letters, digits and "-._~".
  static std::string URLEncodedString(const std::string& text);

  // What a finished request brought back; the inner steps below judge it.
  struct Reply {
    std::vector<uint8_t> body;
    bool isHttp = false;
    int status = 0;
    bool failed = false;  // transport error, or the reply went past its bound
    std::string error;    // the failure's description
  };

  HBNBLBFileTransfer();
  ~HBNBLBFileTransfer();
  HBNBLBFileTransfer(const HBNBLBFileTransfer&) = delete;
  HBNBLBFileTransfer& operator=(const HBNBLBFileTransfer&) = delete;

 private:
  enum class Queue { kSession, kMain };
  struct Session;

  // Starts `request` in `session` (a new one of its own when null) and hands the reply to `done` on
  // the queue, then closes the session when asked (always for a session of its own); `limit` bounds
  // the body.
  void Start(const platform::UrlRequest& request, std::shared_ptr<Session> session, bool closeSession,
             size_t limit, Queue queue, std::function<void(const Reply&)> done);
  // Text, stream and multipart posts: code and response text of the reply.
  void HandleResponse(const Reply& reply, const std::string& url, const std::string& userData);
  void OnFinishiWithUserData(const std::string& userData, int code, const std::string& url,
                             const std::string& response, bool logWithoutSink);
  void FinishDownload(const Reply& reply, const std::string& filePath, bool blb, const std::string& url,
                      const std::string& userData);

  CXPRecursiveLock m_sinkLock;
  IPTTHttpClientEvent* m_callBack KYZ_GUARDED_BY(m_sinkLock) = nullptr;

  CXPLock m_streamLock;
  std::shared_ptr<Session> m_streamSession KYZ_GUARDED_BY(m_streamLock);
  int m_streamRecTimeOut KYZ_GUARDED_BY(m_streamLock);
};

// Whether the bytes are a voice file: the magic "#!SILK_V3" at the start, or after the rate byte of
// the tagged form.
bool LooksLikeVoiceFile(const std::vector<uint8_t>& bytes);

// What the body of a download answered with status 200 is. An empty body is written as it is.
enum class PTTDownloadBody {
  kWrite = 0,
  kStorageError = 1,  // BLB: a JSON object or array; an object's "errorcode" and "errormsg" are read
  kNotAVoiceFile = 2,
};
PTTDownloadBody ClassifyDownloadBody(const std::vector<uint8_t>& body, bool blb, int* errorCode,
                                     std::string* errorMsg);

}  // namespace av
}  // namespace nskyz
