// ptt_request_dispatch.h: the one road of every finished voice-message request: the request's user
// data (a JSON object whose "request_cmd" names its kind) picks the kind's row in one table, which
// names the handler and its arguments.
// Threads: runs on whichever thread the client reports on and keeps no state; the handlers run on
// that thread too.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace av {

// The request kinds, as the user data names them.
constexpr const char* kCmdGetUploadUrl = "get_voice_upload_url";
constexpr const char* kCmdUploadToS3 = "cmd_upload_to_S3";
constexpr const char* kCmdGetS3UploadUrl = "get_S3_voice_upload_url";
constexpr const char* kCmdUploadBlb = "cmd_upload_blb";
constexpr const char* kCmdUploadBlbAudioCheck = "cmd_upload_blb_audiocheck";
constexpr const char* kCmdGetDownloadToken = "get_voice_download_token";
constexpr const char* kCmdGetS3DownloadToken = "get_S3_voice_download_token";
constexpr const char* kCmdDownloadBlb = "cmd_download_blb";
constexpr const char* kCmdVoiceToText = "convert_voice_to_text";
constexpr const char* kCmdTranslateText = "translate_text";
constexpr const char* kCmdStreamToText = "convert_voice_to_text_stream";
constexpr const char* kCmdStreamRunning = "convert_voice_to_text_stream_is_runnign";
constexpr const char* kCmdReportEvent = "report_event";
constexpr const char* kCmdTextToSpeech = "text_to_speech";

// The handlers of the request kinds. A text parameter a handler does not read receives "".
// Ticks are the user data's "start_time" and "blb_start_time" (0 when absent).
class PTTRequestHandlers {
 public:
  virtual void HandleGetUploadSig(const std::string& unused, int code, const std::string& path,
                                  const std::string& reply, uint64_t startTime) = 0;
  virtual void HandleGetS3UploadSig(const std::string& unused, int code, const std::string& path,
                                    const std::string& reply, uint64_t startTime) = 0;
  virtual void HandleUploadBlb(const std::string& command, int code, const std::string& path,
                               const std::string& reply, uint64_t startTime, uint64_t blbStartTime) = 0;
  // `url` is the uploaded object's address.
  virtual void HandleUploadS3(const std::string& unused, int code, const std::string& path,
                              const std::string& url, uint64_t startTime, uint64_t blbStartTime) = 0;
  virtual void HandleGetDownloadSig(const std::string& fileId, int code, const std::string& path,
                                    const std::string& reply, uint64_t startTime) = 0;
  virtual void HandleGetS3DownloadSig(const std::string& fileId, int code, const std::string& path,
                                      const std::string& reply, uint64_t startTime) = 0;
  // `reply` is the local path of the downloaded file.
  virtual void HandleDownloadBlb(const std::string& unused, int code, const std::string& reply,
                                 const std::string& fileId, const std::string& audit, uint64_t startTime,
                                 uint64_t blbStartTime) = 0;
  virtual void HandleTranslateSpeech(const std::string& unused, int code, const std::string& fileId,
                                     const std::string& reply, uint64_t startTime) = 0;
  virtual void HandleTranslateText(const std::string& unused, int code, const std::string& reply,
                                   uint64_t startTime) = 0;
  virtual void HandleTextToSpeech(const std::string& unused, int code, const std::string& reply,
                                  uint64_t startTime) = 0;
  virtual void HandleStreamTotext(const std::string& unused, int code, const std::string& path,
                                  const std::string& reply, bool final) = 0;
  // The last chunk of a streaming recognition was answered: the socket closes and the streaming
  // flag clears before HandleStreamTotext runs, whatever the code.
  virtual void EndStreamingBeforeFinalResult() = 0;

 protected:
  ~PTTRequestHandlers() = default;
};

// What a finished request's user data carries to its handler ("" and 0 when absent).
struct PTTRequestFields {
  std::string command;
  std::string path;    // "voice_path"
  std::string fileId;  // "voice_fileID"
  std::string audit;   // "AUDIT_KEY"
  uint64_t start = 0;
  uint64_t blbStart = 0;
};

// One request kind: its command text and where its completion goes.
struct PTTRequestKind {
  const char* command;
  bool signatureReply;  // the reply carries storage tokens and is never logged
  // Null for a kind whose completion goes nowhere ("report_event").
  void (*finish)(PTTRequestHandlers* handlers, const PTTRequestFields& fields, int code,
                 const std::string& url, const std::string& reply);
};

// The kind whose command text is exactly `command`, or null.
const PTTRequestKind* FindPTTRequestKind(const std::string& command);

// Parses `userData`, logs the completion (the URL without its query, a signature reply not at all)
// and calls the handler of its kind, compared exactly. Not JSON: logged, nothing called. Not an
// object, no or an unknown "request_cmd", or "report_event": nothing called.
void DispatchPTTRequest(const std::string& userData, int code, const std::string& url,
                        const std::string& reply, PTTRequestHandlers* handlers);

}  // namespace av
}  // namespace nskyz
