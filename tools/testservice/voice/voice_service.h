// voice_service.h: the loopback voice service. The application server's voice-message commands
// are POSTs to "/v4/group_open_http_svc/" + command: the frame checks the account query
// ("sdkappid", "accounttype", "authbuffer", "identifier", "appidat3rd", "apn", "contenttype",
// "platform", "version", "usehttps") and that the body is a JSON object exactly as JsonCpp's fast
// writer prints it, then hands it to the command's handler. Built in: "get_voice_upload_url",
// "get_voice_download_token" and "report_event"; AddCommand adds or replaces one (speech commands
// live in files of their own). The object storage answers on paths made per object: the BLB road's
// multipart upload (Authorization = the issued token, the boundary "-" x 24 + 16 upper-case hex
// digits, the parts "op", "biz_attr", "insertOnly", "sha" = SHA-1 of the file and "filecontent"
// named "ceshi", no closing delimiter) and its GET signed with "?sign=" + the percent-encoded
// download token (a refused one gets the storage's JSON error with status 200); the S3 road's PUT
// and GET (Authorization, x-amz-date and "x-amz-content-sha256: UNSIGNED-PAYLOAD" as issued; 403
// otherwise; 404 for an object that is not there). A refused request is answered with an error
// and the reason noted in its log entry (HttpRequestRecord::error).
// Scripted failures: queue an answer on a path (QueueAnswer, ahead of every check) made by the
// helpers below: a silence, a 5xx page, JSON without "ErrorCode", an oversized reply, a reply cut
// short.
// The service runs on a loopback HTTPS server of its own, or adds its routes to one that another
// service already runs (kyz_testservice serves it beside the application server, under one
// authority).
// Threads: as HttpsServer; every setting may be changed from any thread.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/testservice/app/https_server.h"

namespace nskyz {
namespace testservice {

constexpr const char* kVoiceCommandPrefix = "/v4/group_open_http_svc/";
// The "ErrorCode" of the frame's refusals and of a download token asked for an unknown file.
constexpr int kVoiceErrorBadAccount = 90001;
constexpr int kVoiceErrorBadBody = 90002;
constexpr int kVoiceErrorNoSuchFile = 90003;
// The BLB storage's "errorcode" for a download whose signature does not match.
constexpr int kBlbErrorBadSign = -70;

// One command request as the frame hands it on.
struct VoiceCommand {
  std::string name;
  Json::Value body;                      // an object
  HttpRequestRecord* request = nullptr;  // query, headers; note fields and refusals here
};

class VoiceService {
 public:
  enum Road { kBlb = 0, kS3 = 1 };
  using CommandHandler = std::function<HttpAnswer(VoiceCommand& command)>;

  // On `server` (routes added at once; its owner starts and stops it), or on one of its own when null.
  explicit VoiceService(HttpsServer* server = nullptr);
  ~VoiceService();
  VoiceService(const VoiceService&) = delete;
  VoiceService& operator=(const VoiceService&) = delete;

  // Start and Stop act on a server of its own only.
  bool Start();
  void Stop();
  HttpsServer& Server() { return *m_server; }
  const HttpsServer& Server() const { return *m_server; }
  std::string HostPort() const { return m_server->HostPort(); }

  // Adds or replaces the handler of a command.
  void AddCommand(const std::string& name, CommandHandler handler);
  static std::string CommandPath(const std::string& name) { return kVoiceCommandPrefix + name; }
  // 200 with the value as JsonCpp's fast writer prints it.
  static HttpAnswer Reply(const Json::Value& value);

  // The account the frame expects; an empty value is only checked for presence (the auth buffer
  // for being non-empty).
  void ExpectAccount(const std::string& appId, const std::string& identifier);
  // Which storage the signature replies name (the client picks its road by region).
  void SetRoad(Road road);
  // "has_audit" in upload signatures: -1 leaves it out (the default), else its value.
  void SetHasAudit(int hasAudit);
  // "audit_result" in BLB download signatures; empty leaves it out.
  void SetAuditResult(const std::string& auditResult);

  // Objects of the storage by file id (the BLB "source_url", or the S3 object URL).
  std::string StoreFile(const std::string& bytes, Road road);
  bool FileById(const std::string& fileId, std::string* bytes) const;
  void DeleteFile(const std::string& fileId);
  std::vector<std::string> FileIds() const;
  // The bodies of the "report_event" requests, in order.
  std::vector<Json::Value> Events() const;
  // The last tokens and signatures issued, for tests that read the log for them.
  std::vector<std::string> IssuedSecrets() const;

  // Scripted answers.
  static HttpAnswer ErrorPage(int status);
  static HttpAnswer JsonWithoutErrorCode(int status);
  // A 200 whose body is a JSON object of `bytes` bytes.
  static HttpAnswer Oversized(size_t bytes);
  // `answer` announcing its whole body and sending only its first `sent` bytes.
  static HttpAnswer CutShort(HttpAnswer answer, size_t sent);

  // The storage paths of the object key of a file id ("" when unknown), for scripting its answers.
  std::string UploadPathOf(const std::string& fileId) const;
  std::string DownloadPathOf(const std::string& fileId) const;

 private:
  struct Object {
    Road road = kBlb;
    std::string key;
    std::string fileId;
    bool present = false;
    std::string bytes;
    std::string uploadToken;    // BLB: the Authorization; S3: the PUT's signature
    std::string downloadToken;  // BLB: the "sign"; S3: the GET's signature
    std::string date;           // S3: x-amz-date of both
  };

  HttpAnswer Frame(const std::string& name, HttpRequestRecord& request);
  HttpAnswer UploadUrl(VoiceCommand& command);
  HttpAnswer DownloadToken(VoiceCommand& command);
  HttpAnswer ReportEvent(VoiceCommand& command);
  // A new object of the road (its routes set), returned by key.
  Object& NewObject(Road road);
  void Route(const std::string& key);
  HttpAnswer BlbUpload(const std::string& key, HttpRequestRecord& request);
  HttpAnswer BlbDownload(const std::string& key, HttpRequestRecord& request);
  HttpAnswer S3(const std::string& key, HttpRequestRecord& request);
  std::string NewToken(const char* kind);
  std::string Base() const;

  std::unique_ptr<HttpsServer> m_own;
  HttpsServer* m_server;

  mutable std::mutex m_voiceMu;  // guards everything below
  std::map<std::string, CommandHandler> m_commands;
  std::string m_appId;
  std::string m_identifier;
  Road m_road = kBlb;
  int m_hasAudit = -1;
  std::string m_auditResult;
  std::map<std::string, Object> m_objects;  // by key
  std::vector<Json::Value> m_events;
  std::vector<std::string> m_secrets;
  unsigned m_nextKey = 1;
};

// Percent-encoding of every byte but letters, digits and "-._~", upper-case digits.
std::string VoicePercentEncode(const std::string& text);
// The parts of a multipart body by the boundary: (disposition line, other head lines, content);
// false with the reason when it is not one.
struct FormPart {
  std::string disposition;
  std::vector<std::string> headLines;
  std::string content;
};
bool ReadVoiceForm(const std::string& body, const std::string& boundary, std::vector<FormPart>* parts,
                   std::string* why);

}  // namespace testservice
}  // namespace nskyz
