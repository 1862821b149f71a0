/*
 * Matches a finished voice-message request to its handler and builds the texts a request sends.
 * One constant table ties a command to its body writer, the members its user data records and the
 * reader of its reply. The user data written for a request comes back with its completion;
 * DispatchPTTRequest parses it, finds the row by the command and lets the row's reader choose the
 * handler's arguments. The record bits and the reader of a row must agree, since a member that was
 * not written reads back as an empty string or 0.
 */
#include "voicemsgmanager/ptt_request_dispatch.h"

#include <json/json.h>

#include "foundation/log/log_writer.h"
#include "json/json_reader.h"
#include "voicemsgmanager/ptt_speech_requests.h"
#include "voicemsgmanager/ptt_url.h"

namespace nskyz {
namespace av {

namespace {

// A missing key gives a null value, which converts to an empty string. Numbers and booleans become
// their text, so 5 reads as "5"; an array or object has no text form and gives an empty string
// instead of an error from asString.
std::string Text(const Json::Value& data, const char* key) {
  const Json::Value& v = data[key];
  return v.isConvertibleTo(Json::stringValue) ? v.asString() : std::string();
}

// A missing key, a negative number or digits in quotes such as "7" give 0, the same value as a
// tick that was not recorded.
uint64_t Tick(const Json::Value& data, const char* key) {
  const Json::Value& v = data[key];
  return v.isUInt64() ? v.asUInt64() : 0;
}

// FastWriter ends its text with a line feed, so the bodies and the user data that pass through
// here end with one too.
std::string Compact(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

// Body writers.
std::string UploadSigBody(const PTTRequestArgs& a) {
  Json::Value body(Json::objectValue);
  body["voice_filename"] = a.uuid;
  return Compact(body);
}

std::string DownloadSigBody(const PTTRequestArgs& a) {
  Json::Value body(Json::objectValue);
  body["voice_url"] = a.fileId;
  return Compact(body);
}

// The service checks an uploaded message once it is in place.
std::string AuditReportBody(const PTTRequestArgs& a) {
  Json::Value body(Json::objectValue);
  body["event_type"] = "ptt_report_event_upload_complete";
  body["file_name"] = a.fileId;
  body["language"] = a.language;
  return Compact(body);
}

std::string SpeechBody(const PTTRequestArgs& a) {
  return SpeechToTextBody(a.fileId, a.language, a.targetLanguage, a.hotWords);
}

std::string TranslateBody(const PTTRequestArgs& a) {
  return TranslateTextBody(a.text, a.language.c_str(), a.targetLanguage, a.tick, a.uuid);
}

std::string SpeakBody(const PTTRequestArgs& a) {
  return TextToSpeechBody(a.text, a.voiceName.c_str(), a.language.c_str(), a.rate, a.fileId);
}

void FinishUploadSig(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                     const std::string& reply) {
  h->HandleGetUploadSig("", code, f.path, reply, f.start);
}

void FinishS3UploadSig(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string&,
                       const std::string& reply) {
  h->HandleGetS3UploadSig("", code, f.path, reply, f.start);
}

// Hands on the request's URL and drops the reply, unlike the other readers. Both are plain
// strings, so swapping them would still compile.
void FinishUploadS3(PTTRequestHandlers* h, const PTTRequestFields& f, int code, const std::string& url,
                    const std::string&) {
  h->HandleUploadS3("", code, f.path, url, f.start, f.blbStart);
}

// Two rows share this reader, so the command from the user data goes along to let the handler tell
// them apart.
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

// Code run by the result handler finds the streaming session already ended. The partial reader
// below leaves the session running.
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

// Each set has to cover what the readers of its rows use. kSigned is 1 | 8 = 9; the download
// signature rows add the file id, 9 | 2 = 11, because their readers pass on both path and id.
constexpr unsigned kSigned = kRecordPath | kRecordStart;
constexpr unsigned kStored = kRecordPath | kRecordStart | kRecordBlbStart;
// Holds no path, as FinishDownloadBlb takes the local path from the reply.
constexpr unsigned kFetched = kRecordFileId | kRecordAudit | kRecordStart | kRecordBlbStart;
constexpr unsigned kSpoken = kRecordFileId | kRecordStart;

using H = PTTRequestHost;
using C = PTTClientCall;
using R = PTTResultKind;

// Every request kind, once. The S3 signature requests name the same URL command as the storage's;
// their user data tells them apart.
// clang-format off
const PTTRequestKind kKinds[] = {
    // command                  URL command            host        call            body             record                         result           signature  reply reader
    {kCmdGetUploadUrl,          kCmdGetUploadUrl,      H::kService, C::kPostText,   UploadSigBody,   kSigned,                       R::kUpload,       true,  FinishUploadSig},
    {kCmdUploadToS3,            nullptr,               H::kGiven,   C::kUploadS3,   nullptr,         kStored,                       R::kUpload,       false, FinishUploadS3},
    {kCmdGetS3UploadUrl,        kCmdGetUploadUrl,      H::kService, C::kPostText,   UploadSigBody,   kSigned,                       R::kUpload,       true,  FinishS3UploadSig},
    {kCmdUploadBlb,             nullptr,               H::kGiven,   C::kUploadBlb,  nullptr,         kStored,                       R::kUpload,       false, FinishUploadBlb},
    {kCmdUploadBlbAudioCheck,   nullptr,               H::kGiven,   C::kUploadBlb,  nullptr,         kStored,                       R::kUpload,       false, FinishUploadBlb},
    {kCmdGetDownloadToken,      kCmdGetDownloadToken,  H::kService, C::kPostText,   DownloadSigBody, kSigned | kRecordFileId,       R::kDownload,     true,  FinishDownloadSig},
    {kCmdGetS3DownloadToken,    kCmdGetDownloadToken,  H::kService, C::kPostText,   DownloadSigBody, kSigned | kRecordFileId,       R::kDownload,     true,  FinishS3DownloadSig},
    {kCmdDownloadBlb,           nullptr,               H::kGiven,   C::kDownload,   nullptr,         kFetched,                      R::kDownload,     false, FinishDownloadBlb},
    {kCmdVoiceToText,           kCmdVoiceToText,       H::kSpeech,  C::kPostText,   SpeechBody,      kSpoken,                       R::kSpeechToText, false, FinishVoiceToText},
    {kCmdTranslateText,         kCmdTranslateText,     H::kSpeech,  C::kPostText,   TranslateBody,   kSpoken,                       R::kTranslate,    false, FinishTranslateText},
    {kCmdStreamToText,          nullptr,               H::kGiven,   C::kPostStream, nullptr,         kRecordPath,                   R::kStreaming,    false, FinishStreamFinal},
    {kCmdStreamRunning,         nullptr,               H::kGiven,   C::kPostStream, nullptr,         kRecordPath,                   R::kStreaming,    false, FinishStreamPartial},
    {kCmdReportEvent,           kCmdReportEvent,       H::kService, C::kPostText,   AuditReportBody, 0,                             R::kNone,         false, nullptr},
    {kCmdTextToSpeech,          kCmdTextToSpeech,      H::kSpeech,  C::kPostText,   SpeakBody,       kSpoken,                       R::kTextToSpeech, false, FinishTextToSpeech},
};
// clang-format on

}  // namespace

// The commands in the table differ, so at most one row matches; an empty command matches none. The
// pointer leads into the constant table, stays valid for the life of the program and is not to be
// freed.
const PTTRequestKind* FindPTTRequestKind(const std::string& command) {
  for (const PTTRequestKind& kind : kKinds)
    if (command == kind.command) return &kind;
  return nullptr;
}

// The command comes from the parameter; fields.command is ignored. For the upload signature row,
// path "/a" and start 7 give
// {"request_cmd":"get_voice_upload_url","start_time":7,"voice_path":"/a"}. A member whose bit is
// set is written even when it is empty or 0. The keys must match those in ReadPTTUserData.
std::string WritePTTUserData(const char* command, unsigned record, const PTTRequestFields& fields) {
  Json::Value data(Json::objectValue);
  data["request_cmd"] = command;
  if (record & kRecordPath) data["voice_path"] = fields.path;
  if (record & kRecordFileId) data["voice_fileID"] = fields.fileId;
  if (record & kRecordAudit) data["AUDIT_KEY"] = fields.audit;
  // The cast selects jsoncpp's own 64-bit type. uint64_t can be a different built-in type of the
  // same size, which would make the conversion ambiguous.
  if (record & kRecordStart) data["start_time"] = Json::UInt64(fields.start);
  if (record & kRecordBlbStart) data["blb_start_time"] = Json::UInt64(fields.blbStart);
  return Compact(data);
}

std::string WritePTTUserData(const PTTRequestKind& kind, const PTTRequestFields& fields) {
  return WritePTTUserData(kind.command, kind.record, fields);
}

bool ReadPTTUserData(const std::string& userData, PTTRequestFields* fields) {
  Json::Value data;
  // Returns before the output is touched, so the caller's fields keep what they held.
  if (ReadJson(userData, &data) != JsonReadResult::kOk) return false;
  *fields = PTTRequestFields();
  // Valid JSON such as 5 or [] counts as read and leaves the defaults set above. The lookups below
  // need an object; jsoncpp raises an error when a number or an array is asked for a key.
  if (!data.isObject()) return true;
  fields->command = Text(data, "request_cmd");
  fields->path = Text(data, "voice_path");
  fields->fileId = Text(data, "voice_fileID");
  fields->audit = Text(data, "AUDIT_KEY");
  fields->start = Tick(data, "start_time");
  fields->blbStart = Tick(data, "blb_start_time");
  return true;
}

void DispatchPTTRequest(const std::string& userData, int code, const std::string& url,
                        const std::string& reply, PTTRequestHandlers* handlers) {
  PTTRequestFields fields;
  if (!ReadPTTUserData(userData, &fields)) {
    KYZ_LOGE("strRequestuserData invalid json content");
    return;
  }
  const PTTRequestKind* kind = FindPTTRequestKind(fields.command);
  // The kind can be null here, since unknown commands are logged as well. For a signature row the
  // log shows an empty reply.
  const std::string shownReply = kind && kind->signatureReply ? std::string() : reply;
  KYZ_LOGE_ROUTINE("PTTManager::OnFinish strRequestID=%s, nErrCode=%d, strResponse=%s  strOriginalRequest:%s",
                   fields.command.c_str(), code, shownReply.c_str(), UrlWithoutQuery(url).c_str());
  // Comes after the log, so a completion without a handler still leaves a line.
  if (handlers == nullptr || kind == nullptr || kind->finish == nullptr) return;
  kind->finish(handlers, fields, code, url, reply);
}

}  // namespace av
}  // namespace nskyz
