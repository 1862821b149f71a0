// ptt_request_dispatch.h: every voice-message request kind as one row of one table: its command,
// the host of its URL, the client call that carries it, the body writer, the members of its record
// (the user data), where its result goes and the reader of its reply (the handler). Sending and
// the dispatch of a finished request both start from the row; the floors above key their own
// columns (host codes, usage report, host event) by the row's result kind.
// Threads: runs on whichever thread the client reports on and keeps no state; the handlers run on
// that thread too.
#pragma once

#include <cstdint>
#include <string>

#include "voicemsgtransfer/ptt_http_client.h"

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

// The record a request carries in its user data to its handler ("" and 0 when absent): where its
// result goes (the file path or id the host's request gave) and its start ticks.
struct PTTRequestFields {
  std::string command;
  std::string path;       // "voice_path"
  std::string fileId;     // "voice_fileID"
  std::string audit;      // "AUDIT_KEY"
  uint64_t start = 0;     // "start_time"
  uint64_t blbStart = 0;  // "blb_start_time"
};

// The members of PTTRequestFields a kind's user data carries.
enum PTTRecordMember : unsigned {
  kRecordPath = 1u << 0,
  kRecordFileId = 1u << 1,
  kRecordAudit = 1u << 2,
  kRecordStart = 1u << 3,
  kRecordBlbStart = 1u << 4,
};

// The host of a kind's URL.
enum class PTTRequestHost {
  kGiven,    // the URL comes with the request (a signature reply's, or a streamed post's)
  kService,  // the region's voice-message host
  kSpeech,   // the region's speech host
};

// The client call that carries a kind.
enum class PTTClientCall {
  kPostText,
  kUploadBlb,
  kUploadS3,
  kDownload,  // from the object storage, or from S3 when the request carries S3 headers
  kPostStream,
};

// The host request a kind's result ends; the floors above key their columns by it.
enum class PTTResultKind { kNone, kUpload, kDownload, kSpeechToText, kTranslate, kStreaming, kTextToSpeech };

// What a request is made of; each kind's body writer and client call read the members they need.
struct PTTRequestArgs {
  std::string url;  // PTTRequestHost::kGiven
  std::string filePath;
  std::string token;
  PTTHeaderMap s3;
  std::string fileId;
  std::string text;
  std::string language;
  std::string targetLanguage;
  std::string hotWords;
  std::string voiceName;
  std::string uuid;
  float rate = 1.0f;
  uint64_t tick = 0;
  // A streamed post's chunk.
  const uint8_t* data = nullptr;
  int length = 0;
  bool end = false;
};

// One request kind.
struct PTTRequestKind {
  const char* command;     // "request_cmd"
  const char* urlCommand;  // the command in the URL (PTTRequestHost::kGiven: none)
  PTTRequestHost host;
  PTTClientCall call;
  std::string (*body)(const PTTRequestArgs& args);  // null: the call sends a file or no text
  unsigned record;                                  // PTTRecordMember bits
  PTTResultKind result;
  bool signatureReply;  // the reply carries storage tokens and is never logged
  // Reads the reply and calls the handler. Null for a kind whose completion goes nowhere
  // ("report_event").
  void (*finish)(PTTRequestHandlers* handlers, const PTTRequestFields& fields, int code,
                 const std::string& url, const std::string& reply);
};

// The kind whose command text is exactly `command`, or null.
const PTTRequestKind* FindPTTRequestKind(const std::string& command);

// The user data of a request of `kind`: its command and the members of `fields` its row names.
std::string WritePTTUserData(const PTTRequestKind& kind, const PTTRequestFields& fields);
std::string WritePTTUserData(const char* command, unsigned record, const PTTRequestFields& fields);
// False (nothing read) when `userData` is no JSON; an object's members as the record, else empty.
bool ReadPTTUserData(const std::string& userData, PTTRequestFields* fields);

// Parses `userData`, logs the completion (the URL without its query, a signature reply not at all)
// and calls the handler of its kind, compared exactly. Not JSON: logged, nothing called. Not an
// object, no or an unknown "request_cmd", or "report_event": nothing called.
void DispatchPTTRequest(const std::string& userData, int code, const std::string& url,
                        const std::string& reply, PTTRequestHandlers* handlers);

}  // namespace av
}  // namespace nskyz
