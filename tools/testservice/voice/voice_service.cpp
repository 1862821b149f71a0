#include "tools/testservice/voice/voice_service.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <regex>
#include <utility>

#include "json/json_reader.h"

namespace nskyz {
namespace testservice {

namespace {

constexpr const char* kAmzDate = "20261229T000000Z";
constexpr const char* kS3Region = "loopback-1";

std::string FastText(const Json::Value& value) {
  Json::FastWriter writer;
  return writer.write(value);
}

HttpAnswer JsonAnswer(int status, const Json::Value& value) {
  HttpAnswer a = HttpAnswer::Respond(status, FastText(value));
  a.headers.emplace_back("Content-Type", "application/json");
  return a;
}

HttpAnswer Refuse(HttpRequestRecord& request, int errorCode, const std::string& why) {
  request.error = why;
  std::fprintf(stderr, "voice service: %s refused: %s\n", request.path.c_str(), why.c_str());
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = errorCode;
  reply["ErrorInfo"] = why;
  return JsonAnswer(200, reply);
}

std::string Sha1HexOf(const std::string& bytes) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

bool IsCanonicalUuid(const std::string& text) {
  static const std::regex kUuid(
      "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$");
  return std::regex_match(text, kUuid);
}

}  // namespace

std::string VoicePercentEncode(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    }
  }
  return out;
}

bool ReadVoiceForm(const std::string& body, const std::string& boundary, std::vector<FormPart>* parts,
                   std::string* why) {
  const std::string first = "--" + boundary + "\r\n";
  if (body.compare(0, first.size(), first) != 0) {
    *why = "the body does not begin with \"--\" and the boundary";
    return false;
  }
  const std::string next = "\r\n--" + boundary;
  size_t pos = first.size();
  for (;;) {
    const size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) {
      *why = "a part without the end of its head";
      return false;
    }
    FormPart part;
    size_t line = pos;
    while (line < headEnd) {
      size_t end = body.find("\r\n", line);
      if (end == std::string::npos || end > headEnd) end = headEnd;
      const std::string text = body.substr(line, end - line);
      if (part.disposition.empty()) {
        part.disposition = text;
      } else {
        part.headLines.push_back(text);
      }
      line = end + 2;
    }
    const size_t contentStart = headEnd + 4;
    const size_t delimiter = body.find(next, contentStart);
    if (delimiter == std::string::npos) {
      part.content = body.substr(contentStart);
      parts->push_back(std::move(part));
      return true;
    }
    part.content = body.substr(contentStart, delimiter - contentStart);
    parts->push_back(std::move(part));
    const size_t after = delimiter + next.size();
    if (body.compare(after, 2, "--") == 0) {
      *why = "the body ends with a closing delimiter";
      return false;
    }
    if (body.compare(after, 2, "\r\n") != 0) {
      *why = "a delimiter without its line end";
      return false;
    }
    pos = after + 2;
  }
}

VoiceService::VoiceService(HttpsServer* server)
    : m_own(server ? nullptr : new HttpsServer()), m_server(server ? server : m_own.get()) {
  AddCommand("get_voice_upload_url", [this](VoiceCommand& c) { return UploadUrl(c); });
  AddCommand("get_voice_download_token", [this](VoiceCommand& c) { return DownloadToken(c); });
  AddCommand("report_event", [this](VoiceCommand& c) { return ReportEvent(c); });
}

VoiceService::~VoiceService() { Stop(); }

bool VoiceService::Start() { return m_own ? m_own->Start() : true; }

void VoiceService::Stop() {
  if (m_own) m_own->Stop();
}

void VoiceService::AddCommand(const std::string& name, CommandHandler handler) {
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    m_commands[name] = std::move(handler);
  }
  m_server->SetHandler(CommandPath(name),
                       [this, name](HttpRequestRecord& request) { return Frame(name, request); });
}

HttpAnswer VoiceService::Reply(const Json::Value& value) { return JsonAnswer(200, value); }

void VoiceService::ExpectAccount(const std::string& appId, const std::string& identifier) {
  std::lock_guard<std::mutex> g(m_voiceMu);
  m_appId = appId;
  m_identifier = identifier;
}

void VoiceService::SetRoad(Road road) {
  std::lock_guard<std::mutex> g(m_voiceMu);
  m_road = road;
}

void VoiceService::SetHasAudit(int hasAudit) {
  std::lock_guard<std::mutex> g(m_voiceMu);
  m_hasAudit = hasAudit;
}

void VoiceService::SetAuditResult(const std::string& auditResult) {
  std::lock_guard<std::mutex> g(m_voiceMu);
  m_auditResult = auditResult;
}

std::string VoiceService::Base() const { return "https://" + HostPort(); }

std::string VoiceService::NewToken(const char* kind) {
  unsigned char raw[12];
  RAND_bytes(raw, sizeof(raw));
  char hex[25];
  for (size_t i = 0; i < sizeof(raw); ++i) std::snprintf(hex + 2 * i, 3, "%02x", raw[i]);
  // The marks a query value must escape, so a client that sends them raw is caught.
  std::string token = std::string(kind) + "+" + std::string(hex, 12) + "/" + std::string(hex + 12, 12) + "==";
  m_secrets.push_back(token);
  return token;
}

VoiceService::Object& VoiceService::NewObject(Road road) {
  const std::string key = "v" + std::to_string(m_nextKey++);
  Object& o = m_objects[key];
  o.road = road;
  o.key = key;
  o.fileId = road == kBlb ? Base() + "/blb/files/" + key : Base() + "/s3/voice/" + key;
  o.uploadToken = road == kBlb
                      ? NewToken("up")
                      : "AWS4-HMAC-SHA256 Credential=LOOPBACK/" + std::string(kS3Region) +
                            "/s3/aws4_request, SignedHeaders=host;x-amz-date, Signature=" + NewToken("put");
  o.downloadToken = road == kBlb
                        ? NewToken("dl")
                        : "AWS4-HMAC-SHA256 Credential=LOOPBACK/" + std::string(kS3Region) +
                              "/s3/aws4_request, SignedHeaders=host;x-amz-date, Signature=" + NewToken("get");
  o.date = kAmzDate;
  return o;
}

void VoiceService::Route(const std::string& key) {
  m_server->SetHandler(UploadPathOf(key), [this, key](HttpRequestRecord& r) {
    return r.path.rfind("/s3/", 0) == 0 ? S3(key, r) : BlbUpload(key, r);
  });
  const std::string download = "/blb/files/" + key;
  m_server->SetHandler(download, [this, key](HttpRequestRecord& r) { return BlbDownload(key, r); });
}

std::string VoiceService::UploadPathOf(const std::string& fileIdOrKey) const {
  std::string key = fileIdOrKey;
  const size_t slash = fileIdOrKey.rfind('/');
  if (slash != std::string::npos) key = fileIdOrKey.substr(slash + 1);
  std::lock_guard<std::mutex> g(m_voiceMu);
  auto it = m_objects.find(key);
  if (it == m_objects.end()) return std::string();
  return it->second.road == kBlb ? "/blb/upload/" + key : "/s3/voice/" + key;
}

std::string VoiceService::DownloadPathOf(const std::string& fileId) const {
  std::string path = UploadPathOf(fileId);
  if (path.rfind("/blb/upload/", 0) == 0) path = "/blb/files/" + path.substr(12);
  return path;
}

std::string VoiceService::StoreFile(const std::string& bytes, Road road) {
  std::string key;
  std::string fileId;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    Object& o = NewObject(road);
    o.present = true;
    o.bytes = bytes;
    key = o.key;
    fileId = o.fileId;
  }
  Route(key);
  return fileId;
}

bool VoiceService::FileById(const std::string& fileId, std::string* bytes) const {
  std::lock_guard<std::mutex> g(m_voiceMu);
  for (const auto& entry : m_objects) {
    if (entry.second.fileId == fileId && entry.second.present) {
      if (bytes) *bytes = entry.second.bytes;
      return true;
    }
  }
  return false;
}

void VoiceService::DeleteFile(const std::string& fileId) {
  std::lock_guard<std::mutex> g(m_voiceMu);
  for (auto& entry : m_objects) {
    if (entry.second.fileId == fileId) {
      entry.second.present = false;
      entry.second.bytes.clear();
    }
  }
}

std::vector<std::string> VoiceService::FileIds() const {
  std::lock_guard<std::mutex> g(m_voiceMu);
  std::vector<std::string> ids;
  for (const auto& entry : m_objects)
    if (entry.second.present) ids.push_back(entry.second.fileId);
  return ids;
}

std::vector<Json::Value> VoiceService::Events() const {
  std::lock_guard<std::mutex> g(m_voiceMu);
  return m_events;
}

std::vector<std::string> VoiceService::IssuedSecrets() const {
  std::lock_guard<std::mutex> g(m_voiceMu);
  return m_secrets;
}

HttpAnswer VoiceService::ErrorPage(int status) {
  HttpAnswer a = HttpAnswer::Respond(
      status, "<html><body><h1>" + std::to_string(status) + " Service Unavailable</h1></body></html>");
  a.headers.emplace_back("Content-Type", "text/html");
  return a;
}

HttpAnswer VoiceService::JsonWithoutErrorCode(int status) {
  Json::Value v(Json::objectValue);
  v["message"] = "the service is busy";
  return JsonAnswer(status, v);
}

HttpAnswer VoiceService::Oversized(size_t bytes) {
  std::string body = "{\"ErrorCode\":0,\"pad\":\"";
  const std::string tail = "\"}";
  if (bytes > body.size() + tail.size()) body.append(bytes - body.size() - tail.size(), 'x');
  body += tail;
  return HttpAnswer::Respond(200, body);
}

HttpAnswer VoiceService::CutShort(HttpAnswer answer, size_t sent) {
  answer.cutBodyAt = static_cast<long>(sent);
  return answer;
}

HttpAnswer VoiceService::Frame(const std::string& name, HttpRequestRecord& request) {
  if (request.method != "POST") return Refuse(request, kVoiceErrorBadBody, "not a POST");
  std::string appId, identifier;
  CommandHandler handler;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    appId = m_appId;
    identifier = m_identifier;
    auto it = m_commands.find(name);
    if (it != m_commands.end()) handler = it->second;
  }
  static const char* const kQuery[] = {"sdkappid", "accounttype", "authbuffer", "identifier", "appidat3rd",
                                       "apn",      "contenttype", "platform",   "version",    "usehttps"};
  for (const char* key : kQuery) {
    if (!request.HasQuery(key))
      return Refuse(request, kVoiceErrorBadAccount, std::string("no \"") + key + "\"");
  }
  if (request.QueryValue("authbuffer").empty())
    return Refuse(request, kVoiceErrorBadAccount, "an empty auth buffer");
  if (!appId.empty() && request.QueryValue("sdkappid") != appId)
    return Refuse(request, kVoiceErrorBadAccount, "another app id");
  if (!identifier.empty() && request.QueryValue("identifier") != identifier)
    return Refuse(request, kVoiceErrorBadAccount, "another identifier");
  request.fields["authbuffer"] = request.QueryValue("authbuffer");

  VoiceCommand command;
  command.name = name;
  command.request = &request;
  if (!av::ReadJsonObject(request.body, &command.body))
    return Refuse(request, kVoiceErrorBadBody, "the body is no JSON object");
  if (FastText(command.body) != request.body)
    return Refuse(request, kVoiceErrorBadBody, "the body is not as the fast writer prints it");
  if (!handler) return Refuse(request, kVoiceErrorBadBody, "no such command");
  return handler(command);
}

HttpAnswer VoiceService::UploadUrl(VoiceCommand& command) {
  HttpRequestRecord& request = *command.request;
  const Json::Value& name = command.body["voice_filename"];
  if (command.body.size() != 1 || !name.isString() || !IsCanonicalUuid(name.asString()))
    return Refuse(request, kVoiceErrorBadBody, "\"voice_filename\" is not a UUID");
  request.fields["voice_filename"] = name.asString();
  Json::Value reply(Json::objectValue);
  std::string key;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    Object& o = NewObject(m_road);
    key = o.key;
    reply["ErrorCode"] = 0;
    reply["upload_url"] = o.road == kBlb ? Base() + "/blb/upload/" + key : o.fileId;
    reply["upload_token"] = o.uploadToken;
    if (o.road == kBlb) {
      if (m_hasAudit >= 0) reply["has_audit"] = m_hasAudit;
    } else {
      reply["region"] = kS3Region;
      reply["host"] = HostPort();
      reply["date"] = o.date;
    }
  }
  Route(key);
  return Reply(reply);
}

HttpAnswer VoiceService::DownloadToken(VoiceCommand& command) {
  HttpRequestRecord& request = *command.request;
  const Json::Value& id = command.body["voice_url"];
  if (command.body.size() != 1 || !id.isString())
    return Refuse(request, kVoiceErrorBadBody, "\"voice_url\" is not a text");
  request.fields["voice_url"] = id.asString();
  std::lock_guard<std::mutex> g(m_voiceMu);
  for (auto& entry : m_objects) {
    Object& o = entry.second;
    // A removed object is still signed for: the storage answers its download with 404.
    if (o.fileId != id.asString()) continue;
    Json::Value reply(Json::objectValue);
    reply["ErrorCode"] = 0;
    reply["voice_url"] = o.road == kBlb ? Base() + "/blb/files/" + o.key : o.fileId;
    reply["download_token"] = o.downloadToken;
    if (o.road == kBlb) {
      if (!m_auditResult.empty()) reply["audit_result"] = m_auditResult;
    } else {
      reply["region"] = kS3Region;
      reply["host"] = HostPort();
      reply["date"] = o.date;
    }
    return Reply(reply);
  }
  request.error = "no such file";
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = kVoiceErrorNoSuchFile;
  reply["ErrorInfo"] = "no such file";
  return Reply(reply);
}

HttpAnswer VoiceService::ReportEvent(VoiceCommand& command) {
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    m_events.push_back(command.body);
  }
  Json::Value reply(Json::objectValue);
  reply["ErrorCode"] = 0;
  return Reply(reply);
}

HttpAnswer VoiceService::BlbUpload(const std::string& key, HttpRequestRecord& request) {
  auto refuse = [&request](int status, const std::string& why) {
    request.error = why;
    std::fprintf(stderr, "voice service: upload refused: %s\n", why.c_str());
    Json::Value reply(Json::objectValue);
    reply["code"] = -1;
    reply["message"] = why;
    return JsonAnswer(status, reply);
  };
  std::string token;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    token = m_objects[key].uploadToken;
  }
  if (request.method != "POST") return refuse(405, "not a POST");
  const std::string* auth = request.Header("Authorization");
  if (!auth || *auth != token) return refuse(403, "the upload token does not match");
  const std::string* type = request.Header("Content-Type");
  static const std::string kType = "multipart/form-data;  boundary=";
  if (!type || type->compare(0, kType.size(), kType) != 0) return refuse(400, "not the multipart type");
  const std::string boundary = type->substr(kType.size());
  static const std::regex kBoundary("^-{24}[0-9A-F]{16}$");
  if (!std::regex_match(boundary, kBoundary)) return refuse(400, "the boundary is not of its form");
  request.fields["boundary"] = boundary;
  std::vector<FormPart> parts;
  std::string why;
  if (!ReadVoiceForm(request.body, boundary, &parts, &why)) return refuse(400, why);
  static const char* const kNames[] = {"op", "biz_attr", "insertOnly", "sha"};
  static const char* const kValues[] = {"upload", "customAttribute", "1", nullptr};
  if (parts.size() != 5) return refuse(400, "not five parts");
  for (size_t i = 0; i < 4; ++i) {
    if (parts[i].disposition != std::string("Content-Disposition: form-data; name=\"") + kNames[i] + "\"" ||
        !parts[i].headLines.empty())
      return refuse(400, std::string("the head of part \"") + kNames[i] + "\"");
    if (kValues[i] && parts[i].content != kValues[i])
      return refuse(400, std::string("the value of \"") + kNames[i] + "\"");
  }
  const FormPart& file = parts[4];
  if (file.disposition != "Content-Disposition: form-data; name=\"filecontent\"; filename=\"ceshi\"" ||
      file.headLines.size() != 1 || file.headLines[0] != "Content-Type:")
    return refuse(400, "the head of the file part");
  if (parts[3].content != Sha1HexOf(file.content)) return refuse(400, "\"sha\" is not the file's SHA-1");
  request.fields["sha"] = parts[3].content;
  std::string fileId;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    Object& o = m_objects[key];
    o.present = true;
    o.bytes = file.content;
    fileId = o.fileId;
  }
  Json::Value reply(Json::objectValue);
  reply["code"] = 0;
  reply["message"] = "SUCCESS";
  reply["data"]["source_url"] = fileId;
  reply["data"]["access_url"] = fileId;
  return JsonAnswer(200, reply);
}

HttpAnswer VoiceService::BlbDownload(const std::string& key, HttpRequestRecord& request) {
  Object o;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    o = m_objects[key];
  }
  if (request.method != "GET") return HttpAnswer::Respond(405, "not a GET");
  if (!o.present) return HttpAnswer::Respond(404, "<html>no such object</html>");
  // The token's marks must arrive percent-encoded: sent raw, a "+" reads as a blank.
  const std::string expected = "sign=" + VoicePercentEncode(o.downloadToken);
  if (request.query != expected || request.QueryValue("sign") != o.downloadToken) {
    request.error = "the download signature does not match";
    Json::Value reply(Json::objectValue);
    reply["errorcode"] = kBlbErrorBadSign;
    reply["errormsg"] = "sign check failed";
    return JsonAnswer(200, reply);
  }
  HttpAnswer a = HttpAnswer::Respond(200, o.bytes);
  a.headers.emplace_back("Content-Type", "application/octet-stream");
  return a;
}

HttpAnswer VoiceService::S3(const std::string& key, HttpRequestRecord& request) {
  Object o;
  {
    std::lock_guard<std::mutex> g(m_voiceMu);
    o = m_objects[key];
  }
  const bool put = request.method == "PUT";
  if (!put && request.method != "GET") return HttpAnswer::Respond(405, "not a PUT or GET");
  const std::string* auth = request.Header("Authorization");
  // As S3 does, the refusal echoes the signature it was given.
  auto refuse = [&request, auth](const std::string& why) {
    request.error = why;
    return HttpAnswer::Respond(403, "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code><Message>" + why +
                                        "</Message><SignatureProvided>" + (auth ? *auth : std::string()) +
                                        "</SignatureProvided></Error>");
  };
  const std::string* date = request.Header("x-amz-date");
  const std::string* sha = request.Header("x-amz-content-sha256");
  if (!auth || *auth != (put ? o.uploadToken : o.downloadToken))
    return refuse("the signature does not match");
  if (!date || *date != o.date) return refuse("x-amz-date does not match");
  if (!sha || *sha != "UNSIGNED-PAYLOAD") return refuse("x-amz-content-sha256 is not UNSIGNED-PAYLOAD");
  if (put) {
    std::lock_guard<std::mutex> g(m_voiceMu);
    Object& stored = m_objects[key];
    stored.present = true;
    stored.bytes = request.body;
    return HttpAnswer::Respond(200);
  }
  if (!o.present)
    return HttpAnswer::Respond(404, "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>");
  return HttpAnswer::Respond(200, o.bytes);
}

}  // namespace testservice
}  // namespace nskyz
