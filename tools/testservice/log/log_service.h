// log_service.h: the loopback log service of the log-upload tests. On one HTTPS listener it answers
// - the report-info request ("POST /log", the S3 regions' "GET /log") and the initiative request
//   ("POST /log_token"): the query's "sign" must be md5hex(md5hex(query before "&sign=" + key))
//   with the key it was given, else 403; a signed request gets the next reply cued for its path, or
//   {"code":0,"message":"ok","data":{}} when none is cued;
// - the object-storage multipart upload ("POST /blb/upload"): the form is parsed (fields, file
//   part, its name) and the file checked against the form's "sha";
// - the S3-style PUT ("PUT /s3/upload"), with its headers.
// Each upload is kept with its archive; Unpack reads an archive back with Python's zipfile and
// Info-ZIP's unzip -t.
// Threads: the members may be called from any thread; the handlers run on the server's threads.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/testservice/app/https_server.h"

namespace nskyz {
namespace testservice {

constexpr const char* kLogReportPath = "/log";
constexpr const char* kLogInitiativePath = "/log_token";
constexpr const char* kBlbUploadPath = "/blb/upload";
constexpr const char* kS3UploadPath = "/s3/upload";

struct LogUpload {
  std::string method;  // "POST" (multipart) or "PUT" (S3)
  std::string path;
  std::map<std::string, std::string> headers;  // lower-case names
  std::map<std::string, std::string> fields;   // the form's text fields (multipart)
  std::string fileField;                       // name of the form's file part
  std::string fileName;                        // its file name
  std::string archive;                         // the archive's bytes
  std::string contentType;                     // as sent
  bool shaMatches = false;                     // the form's "sha" is the archive's SHA-1
};

struct ReportInfoRequest {
  std::string method;
  std::string path;
  std::string query;
  std::string body;
  bool signatureOk = false;
};

// One entry of an archive as Python's zipfile read it.
struct ZipEntry {
  std::string name;
  std::string content;
};

class LogService {
 public:
  explicit LogService(std::string signingKey);
  ~LogService();

  bool Start();
  std::string HostPort() const { return m_server.HostPort(); }
  // "https://127.0.0.1:<port>"
  std::string BaseUrl() const { return "https://" + m_server.HostPort(); }
  const std::string& RootPem() const { return m_server.RootPem(); }
  HttpsServer& Server() { return m_server; }

  // The body of the next signed request to the path (kLogReportPath or kLogInitiativePath).
  void CueReply(const std::string& path, const std::string& body);
  // Answers for the upload receivers: the status of the next uploads, in order (200 when none).
  void CueUploadStatus(int status);

  std::vector<ReportInfoRequest> ReportRequests() const;
  std::vector<LogUpload> Uploads() const;
  // Waits until that many report-info (or upload) requests arrived; false after a generous bound.
  bool WaitForReportRequests(size_t count) const;
  bool WaitForUploads(size_t count) const;

  // md5hex(md5hex(query + key)).
  static std::string Sign(const std::string& query, const std::string& key);
  // The archive's entries in order, read by Python's zipfile after `unzip -t` passed on it; false
  // with the tools' output in `error` otherwise.
  static bool Unpack(const std::string& archive, std::vector<ZipEntry>* entries, std::string* error);

 private:
  HttpAnswer AnswerReportInfo(HttpRequestRecord& request);
  HttpAnswer AnswerUpload(HttpRequestRecord& request);

  HttpsServer m_server;
  const std::string m_key;
  mutable std::mutex m_mu;  // guards everything below
  std::map<std::string, std::deque<std::string>> m_replies;
  std::deque<int> m_uploadStatus;
  std::vector<ReportInfoRequest> m_reportRequests;
  std::vector<LogUpload> m_uploads;
};

}  // namespace testservice
}  // namespace nskyz
