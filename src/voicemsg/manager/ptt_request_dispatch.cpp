#include "voicemsg/manager/ptt_request_dispatch.h"

#include <json/json.h>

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

void FinishUploadSig(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                     const std::string& reply) {
  h->HandleGetUploadSig("", code, f.path, reply, f.start);
}

void FinishS3UploadSig(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                       const std::string& reply) {
  h->HandleGetS3UploadSig("", code, f.path, reply, f.start);
}

void FinishUploadS3(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string& url,
                    const std::string&) {
  h->HandleUploadS3("", code, f.path, url, f.start, f.blbStart);
}

void FinishUploadBlb(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                     const std::string& reply) {
  h->HandleUploadBlb(f.command, code, f.path, reply, f.start, f.blbStart);
}

void FinishDownloadSig(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                       const std::string& reply) {
  h->HandleGetDownloadSig(f.fileId, code, f.path, reply, f.start);
}

void FinishS3DownloadSig(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                         const std::string& reply) {
  h->HandleGetS3DownloadSig(f.fileId, code, f.path, reply, f.start);
}

void FinishDownloadBlb(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                       const std::string& reply) {
  h->HandleDownloadBlb("", code, reply, f.fileId, f.audit, f.start, f.blbStart);
}

void FinishVoiceToText(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                       const std::string& reply) {
  h->HandleTranslateSpeech("", code, f.fileId, reply, f.start);
}

void FinishTranslateText(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                         const std::string& reply) {
  h->HandleTranslateText("", code, reply, f.start);
}

void FinishStreamFinal(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                       const std::string& reply) {
  h->EndStreamingBeforeFinalResult();
  h->HandleStreamTotext("", code, f.path, reply, true);
}

void FinishStreamPartial(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                         const std::string& reply) {
  h->HandleStreamTotext("", code, f.path, reply, false);
}

void FinishTextToSpeech(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                        const std::string& reply) {
  h->HandleTextToSpeech("", code, reply, f.start);
}

// Every request kind, once.
const PTTRequestKind kKinds[] = {
    {kCmdGetUploadUrl, true, FinishUploadSig},
    {kCmdUploadToS3, false, FinishUploadS3},
    {kCmdGetS3UploadUrl, true, FinishS3UploadSig},
    {kCmdUploadBlb, false, FinishUploadBlb},
    {kCmdUploadBlbAudioCheck, false, FinishUploadBlb},
    {kCmdGetDownloadToken, true, FinishDownloadSig},
    {kCmdGetS3DownloadToken, true, FinishS3DownloadSig},
    {kCmdDownloadBlb, false, FinishDownloadBlb},
    {kCmdVoiceToText, false, FinishVoiceToText},
    {kCmdTranslateText, false, FinishTranslateText},
    {kCmdStreamToText, false, FinishStreamFinal},
    {kCmdStreamRunning, false, FinishStreamPartial},
    {kCmdReportEvent, false, nullptr},
    {kCmdTextToSpeech, false, FinishTextToSpeech},
};

}  // namespace

const PTTRequestKind* FindPTTRequestKind(const std::string& command) {
  for (const PTTRequestKind& kind : kKinds)
    if (command == kind.command) return &kind;
  return nullptr;
}

void DispatchPTTRequest(const std::string& userData, int code, const std::string& url,
                        const std::string& reply, PTTRequestHandlers* handlers) {
  Json::Value data;
  if (ReadJson(userData, &data) != JsonReadResult::kOk) {
    KYZ_LOGE("strRequestuserData invalid json content");
    return;
  }
  const std::string command = data.isObject() ? Text(data, "request_cmd") : std::string();
  const PTTRequestKind* kind = FindPTTRequestKind(command);
  const std::string shownReply = kind && kind->signatureReply ? std::string() : reply;
  KYZ_LOGE_ROUTINE("PTTManager::OnFinish strRequestID=%s, nErrCode=%d, strResponse=%s  strOriginalRequest:%s",
                   command.c_str(), code, shownReply.c_str(), UrlWithoutQuery(url).c_str());
  if (handlers == nullptr || kind == nullptr || kind->finish == nullptr) return;

  PTTRequestFields fields;
  fields.command = command;
  fields.path = Text(data, "voice_path");
  fields.fileId = Text(data, "voice_fileID");
  fields.audit = Text(data, "AUDIT_KEY");
  fields.start = Tick(data, "start_time");
  fields.blbStart = Tick(data, "blb_start_time");
  kind->finish(handlers, fields, code, url, reply);
}

}  // namespace av
}  // namespace nskyz
