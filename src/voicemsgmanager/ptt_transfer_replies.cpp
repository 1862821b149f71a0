#include "voicemsgmanager/ptt_transfer_replies.h"

#include <json/json.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "json/json_reader.h"

namespace nskyz {
namespace av {

namespace {

bool ParseObject(const std::string& text, Json::Value* out) {
  JsonReadLimits strict;
  strict.strict = true;
  return ReadJsonObject(text, out, strict);
}

// The code member: absent counts as 0; false when it is not an integer.
bool ReadCode(const Json::Value& reply, const char* key, int* code) {
  const Json::Value& v = reply[key];
  if (v.isNull()) {
    *code = 0;
    return true;
  }
  if (!v.isInt()) return false;
  *code = v.asInt();
  return true;
}

bool ReadTexts(const Json::Value& reply,
               std::initializer_list<std::pair<const char*, std::string*>> members) {
  for (const auto& m : members) {
    const Json::Value& v = reply[m.first];
    if (!v.isString()) return false;
    *m.second = v.asString();
  }
  return true;
}

// Parses the reply and reads its code; kOk when the step may go on.
PTTReplyRead Open(const std::string& reply, const char* codeKey, Json::Value* value, int* code) {
  *code = 0;
  if (!ParseObject(reply, value)) return PTTReplyRead::kNotAnObject;
  if (!ReadCode(*value, codeKey, code)) return PTTReplyRead::kBadMember;
  return *code != 0 ? PTTReplyRead::kRefused : PTTReplyRead::kOk;
}

}  // namespace

PTTReplyRead ReadUploadSignature(const std::string& reply, bool s3, PTTUploadSignature* out, int* code) {
  Json::Value sig;
  const PTTReplyRead opened = Open(reply, "ErrorCode", &sig, code);
  if (opened != PTTReplyRead::kOk) return opened;
  if (!s3) {
    const Json::Value& hasAudit = sig["has_audit"];
    if (!ReadTexts(sig, {{"upload_url", &out->url}, {"upload_token", &out->token}}))
      return PTTReplyRead::kBadMember;
    if (!(hasAudit.isNull() || hasAudit.isInt())) return PTTReplyRead::kBadMember;
    out->audit = hasAudit.isInt() && hasAudit.asInt() != 0;
    return PTTReplyRead::kOk;
  }
  if (!ReadTexts(sig, {{"upload_url", &out->url},
                       {"region", &out->s3["region"]},
                       {"host", &out->s3["host"]},
                       {"upload_token", &out->s3["signature"]},
                       {"date", &out->s3["date"]}}))
    return PTTReplyRead::kBadMember;
  return PTTReplyRead::kOk;
}

PTTReplyRead ReadDownloadSignature(const std::string& reply, bool s3, PTTDownloadSignature* out, int* code) {
  Json::Value sig;
  const PTTReplyRead opened = Open(reply, "ErrorCode", &sig, code);
  if (opened != PTTReplyRead::kOk) return opened;
  if (!s3) {
    const Json::Value& audit = sig["audit_result"];
    if (!ReadTexts(sig, {{"voice_url", &out->url}, {"download_token", &out->token}}))
      return PTTReplyRead::kBadMember;
    if (!(audit.isNull() || audit.isString())) return PTTReplyRead::kBadMember;
    out->auditResult = audit.isString() ? audit.asString() : std::string();
    return PTTReplyRead::kOk;
  }
  if (!ReadTexts(sig, {{"voice_url", &out->url},
                       {"region", &out->s3["region"]},
                       {"host", &out->s3["host"]},
                       {"download_token", &out->s3["signature"]},
                       {"date", &out->s3["date"]}}))
    return PTTReplyRead::kBadMember;
  return PTTReplyRead::kOk;
}

PTTReplyRead ReadBlbUploadReply(const std::string& reply, std::string* fileId, int* code) {
  Json::Value stored;
  const PTTReplyRead opened = Open(reply, "code", &stored, code);
  if (opened != PTTReplyRead::kOk) return opened;
  const Json::Value& data = stored["data"];
  if (data.isNull()) return PTTReplyRead::kOk;
  if (!data.isObject()) return PTTReplyRead::kBadMember;
  const Json::Value& source = data["source_url"];
  if (source.isNull()) return PTTReplyRead::kOk;
  if (!source.isString()) return PTTReplyRead::kBadMember;
  *fileId = source.asString();
  return PTTReplyRead::kOk;
}

}  // namespace av
}  // namespace nskyz
