#include "voicemsg/manager/ptt_request_dispatch.h"

#include <json/json.h>

#include <cstring>

#include "foundation/json/json_reader.h"
#include "foundation/log/log_writer.h"
#include "voicemsg/manager/ptt_url.h"

namespace nskyz {
namespace av {

namespace {

std::string Text(const Json::Value& data, const char* key) {
  const Json::Value& v = data[key];
  return v.isConvertibleTo(Json::stringValue) ? v.asString() : std::string();
}

uint64_t Tick(const Json::Value& data, const char* key) {
  const Json::Value& v = data[key];
  return v.isUInt64() ? v.asUInt64() : 0;
}

// Signature replies carry storage tokens.
bool IsSignatureReply(const std::string& command) {
  return command == kCmdGetUploadUrl || command == kCmdGetS3UploadUrl || command == kCmdGetDownloadToken ||
         command == kCmdGetS3DownloadToken;
}

}  // namespace

void DispatchPTTRequest(const std::string& userData, int code, const std::string& url,
                        const std::string& reply, PTTRequestHandlers* handlers) {
  Json::Value data;
  if (ReadJson(userData, &data) != JsonReadResult::kOk) {
    KYZ_LOGE("strRequestuserData invalid json content");
    return;
  }
  const std::string command = data.isObject() ? Text(data, "request_cmd") : std::string();
  const std::string shownReply = IsSignatureReply(command) ? std::string() : reply;
  KYZ_LOGE_ROUTINE("PTTManager::OnFinish strRequestID=%s, nErrCode=%d, strResponse=%s  strOriginalRequest:%s",
                   command.c_str(), code, shownReply.c_str(), UrlWithoutQuery(url).c_str());
  if (handlers == nullptr || command.empty()) return;

  const std::string none;
  const std::string path = Text(data, "voice_path");
  const std::string fileId = Text(data, "voice_fileID");
  const uint64_t start = Tick(data, "start_time");
  const uint64_t blbStart = Tick(data, "blb_start_time");
  if (command == kCmdGetUploadUrl) {
    handlers->HandleGetUploadSig(none, code, path, reply, start);
  } else if (command == kCmdUploadToS3) {
    handlers->HandleUploadS3(none, code, path, url, start, blbStart);
  } else if (command == kCmdGetS3UploadUrl) {
    handlers->HandleGetS3UploadSig(none, code, path, reply, start);
  } else if (command == kCmdUploadBlb || command == kCmdUploadBlbAudioCheck) {
    handlers->HandleUploadBlb(command, code, path, reply, start, blbStart);
  } else if (command == kCmdGetDownloadToken) {
    handlers->HandleGetDownloadSig(fileId, code, path, reply, start);
  } else if (command == kCmdGetS3DownloadToken) {
    handlers->HandleGetS3DownloadSig(fileId, code, path, reply, start);
  } else if (command == kCmdDownloadBlb) {
    handlers->HandleDownloadBlb(none, code, reply, fileId, Text(data, "AUDIT_KEY"), start, blbStart);
  } else if (command == kCmdVoiceToText) {
    handlers->HandleTranslateSpeech(none, code, fileId, reply, start);
  } else if (command == kCmdTranslateText) {
    handlers->HandleTranslateText(none, code, reply, start);
  } else if (command == kCmdStreamToText) {
    handlers->EndStreamingBeforeFinalResult();
    handlers->HandleStreamTotext(none, code, path, reply, true);
  } else if (command == kCmdStreamRunning) {
    handlers->HandleStreamTotext(none, code, path, reply, false);
  } else if (command == kCmdTextToSpeech) {
    handlers->HandleTextToSpeech(none, code, reply, start);
  }
  // "report_event" and unknown kinds end here.
}

}  // namespace av
}  // namespace nskyz
