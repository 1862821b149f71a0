/*
 * Plays the server side of a log upload and records what arrives. The constructor routes two paths
 * to AnswerReportInfo and two to AnswerUpload; these take cued replies and statuses in order and
 * append each request to a list that the getters copy out. The queues and lists are shared between
 * the server's threads and the callers, under m_mu. Sign and Unpack are static and use none of
 * that state.
 */
#include "tools/testservice/log/log_service.h"

#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace nskyz {
namespace testservice {

namespace {

constexpr const char* kDefaultReply = "{\"code\":0,\"message\":\"ok\",\"data\":{}}";
constexpr auto kGenerousWait = std::chrono::seconds(30);

std::string Hex(const unsigned char* bytes, unsigned int n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string Digest(const EVP_MD* md, const std::string& text) {
  // The buffer fits the longest digest; n receives the real length, 16 for MD5, which makes 32 hex
  // digits.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), out, &n, md, nullptr);
  return Hex(out, n);
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, hence the step through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The value of a disposition parameter (name="..."), empty when absent.
std::string DispositionValue(const std::string& headers, const std::string& key) {
  // The first match counts, and filename=" also contains name=", so a part's name must stand
  // before its file name.
  const std::string marker = key + "=\"";
  const size_t at = headers.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t end = headers.find('"', at + marker.size());
  return end == std::string::npos ? std::string()
                                  : headers.substr(at + marker.size(), end - at - marker.size());
}

// The multipart form the uploader sends: parts delimited by CR LF "--" boundary.
bool ParseForm(const std::string& body, const std::string& boundary, LogUpload* upload) {
  // The opening boundary has no line break before it, unlike the later ones.
  const std::string first = "--" + boundary + "\r\n";
  if (body.compare(0, first.size(), first) != 0) return false;
  const std::string delimiter = "\r\n--" + boundary;
  size_t at = first.size();
  while (true) {
    const size_t headersEnd = body.find("\r\n\r\n", at);
    if (headersEnd == std::string::npos) return false;
    const std::string headers = body.substr(at, headersEnd - at);
    const size_t next = body.find(delimiter, headersEnd + 4);
    if (next == std::string::npos) return false;
    // The line break before the next boundary belongs to the delimiter, so it is not part of the
    // content.
    const std::string content = body.substr(headersEnd + 4, next - headersEnd - 4);
    const std::string name = DispositionValue(headers, "name");
    // A file name marks the file part; other parts are text fields, and a repeated name keeps the
    // last value.
    if (headers.find("filename=\"") != std::string::npos) {
      upload->fileField = name;
      upload->fileName = DispositionValue(headers, "filename");
      upload->archive = content;
    } else {
      upload->fields[name] = content;
    }
    at = next + delimiter.size();
    // After a boundary, "--" closes the form and a line break starts another part; anything else
    // makes the form malformed.
    if (body.compare(at, 2, "--") == 0) return true;
    if (body.compare(at, 2, "\r\n") != 0) return false;
    at += 2;
  }
}

// Returns the command's exit code, or -1 when it could not be started or did not exit normally.
// The output is read to its end before pclose, so the command cannot hang on a full pipe.
int RunShell(const std::string& command, std::string* out) {
  out->clear();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Accepts only the lower-case digits that Python's hex() prints.
int FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

LogService::LogService(std::string signingKey) : m_key(std::move(signingKey)) {
  for (const char* path : {kLogReportPath, kLogInitiativePath})
    m_server.SetHandler(path, [this](HttpRequestRecord& r) { return AnswerReportInfo(r); });
  for (const char* path : {kBlbUploadPath, kS3UploadPath})
    m_server.SetHandler(path, [this](HttpRequestRecord& r) { return AnswerUpload(r); });
}

// Members are destroyed in reverse order, so m_server would go last, after the mutex, queues and
// lists its handlers use. Stopping it first keeps handlers from reaching them.
LogService::~LogService() { m_server.Stop(); }

bool LogService::Start() { return m_server.Start(); }

void LogService::CueReply(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> g(m_mu);
  m_replies[path].push_back(body);
}

void LogService::CueUploadStatus(int status) {
  std::lock_guard<std::mutex> g(m_mu);
  m_uploadStatus.push_back(status);
}

std::vector<ReportInfoRequest> LogService::ReportRequests() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_reportRequests;
}

std::vector<LogUpload> LogService::Uploads() const {
  std::lock_guard<std::mutex> g(m_mu);
  return m_uploads;
}

bool LogService::WaitForReportRequests(size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  // Each look copies the list under the lock and releases it before sleeping, so handlers can
  // append in between. A count of 0 returns at once.
  while (ReportRequests().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool LogService::WaitForUploads(size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  while (Uploads().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string LogService::Sign(const std::string& query, const std::string& key) {
  // The inner digest goes in as its 32 hex characters, not as 16 raw bytes.
  return Digest(EVP_md5(), Digest(EVP_md5(), query + key));
}

HttpAnswer LogService::AnswerReportInfo(HttpRequestRecord& request) {
  ReportInfoRequest seen;
  seen.method = request.method;
  seen.path = request.path;
  seen.query = request.query;
  seen.body = request.body;
  // The signature must be the last parameter, as all text after "&sign=" is compared:
  // "a=1&b=2&sign=X" is checked as X against Sign("a=1&b=2", key). Without the marker signatureOk
  // stays false.
  const size_t at = request.query.rfind("&sign=");
  if (at != std::string::npos)
    seen.signatureOk = request.query.substr(at + 6) == Sign(request.query.substr(0, at), m_key);
  std::string reply = kDefaultReply;
  {
    std::lock_guard<std::mutex> g(m_mu);
    // Requests with a bad signature are recorded too, but they leave the cued replies for the next
    // signed request.
    m_reportRequests.push_back(seen);
    if (seen.signatureOk) {
      auto& cued = m_replies[request.path];
      if (!cued.empty()) {
        reply = cued.front();
        cued.pop_front();
      }
    }
  }
  if (!seen.signatureOk) {
    request.error = "bad signature";
    return HttpAnswer::Respond(403, "{\"code\":403,\"message\":\"bad signature\"}");
  }
  return HttpAnswer::Respond(200, reply);
}

HttpAnswer LogService::AnswerUpload(HttpRequestRecord& request) {
  LogUpload upload;
  upload.method = request.method;
  upload.path = request.path;
  for (const auto& h : request.headers) upload.headers[Lower(h.first)] = h.second;
  if (const std::string* type = request.Header("Content-Type")) upload.contentType = *type;
  if (request.method == "PUT") {
    upload.archive = request.body;
  } else {
    const std::string marker = "boundary=";
    // The boundary is taken as everything up to the end of the header, so it must come last and
    // unquoted.
    const size_t at = upload.contentType.find(marker);
    if (at == std::string::npos ||
        !ParseForm(request.body, upload.contentType.substr(at + marker.size()), &upload))
      request.error = "not a multipart form";
    // An empty archive never matches, and the comparison needs lower-case hex. For a PUT the flag
    // stays false.
    upload.shaMatches = !upload.archive.empty() && upload.fields["sha"] == Digest(EVP_sha1(), upload.archive);
  }
  // A malformed form shows only in the log entry and the record; the answer is still 200 or the
  // next cued status.
  int status = 200;
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_uploads.push_back(upload);
    // One queue serves both upload paths, in order of arrival.
    if (!m_uploadStatus.empty()) {
      status = m_uploadStatus.front();
      m_uploadStatus.pop_front();
    }
  }
  return HttpAnswer::Respond(status, status == 200 ? "{}" : "refused");
}

bool LogService::Unpack(const std::string& archive, std::vector<ZipEntry>* entries, std::string* error) {
  entries->clear();
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char dir[] = "/tmp/kyz_log_unpack_XXXXXX";
  if (!mkdtemp(dir)) return false;
  const std::string path = std::string(dir) + "/in.zip";
  // The temporary stream closes at the end of the statement, so the file is complete before a tool
  // opens it.
  std::ofstream(path, std::ios::binary) << archive;
  const std::string script = std::string(dir) + "/read.py";
  // Prints one line per entry, name and content in hex, so spaces and line breaks inside them
  // cannot disturb the parsing. An entry "a" holding "hi" becomes "61 6869".
  std::ofstream(script) << "import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "bad = z.testzip()\n"
                           "if bad is not None:\n"
                           "    sys.exit('damaged entry ' + bad)\n"
                           "for i in z.infolist():\n"
                           "    print(i.filename.encode().hex(), z.read(i).hex())\n";
  std::string out;
  bool ok = RunShell("unzip -t '" + path + "' 2>&1", &out) == 0;
  if (!ok && error) *error = out;
  if (ok) {
    // Runs only after unzip has passed, and replaces its output in out.
    ok = RunShell(std::string(KYZ_PYTHON3) + " '" + script + "' '" + path + "' 2>&1", &out) == 0;
    if (!ok && error) *error = out;
  }
  if (ok) {
    size_t at = 0;
    while (at < out.size()) {
      const size_t end = out.find('\n', at);
      const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? out.size() : end + 1;
      const size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      ZipEntry e;
      std::string* parts[2] = {&e.name, &e.content};
      const std::string hex[2] = {line.substr(0, space), line.substr(space + 1)};
      // Two digits make one byte: '6' and '8' give 6 << 4 | 8, which is 0x68 or "h". An empty
      // entry has nothing after the space and gets empty content.
      for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i + 1 < hex[k].size(); i += 2)
          parts[k]->push_back(static_cast<char>(FromHex(hex[k][i]) << 4 | FromHex(hex[k][i + 1])));
      entries->push_back(e);
    }
  }
  // Reached on success and on failure of the tools; rmdir removes only an empty directory, so the
  // files go first.
  unlink(path.c_str());
  unlink(script.c_str());
  rmdir(dir);
  return ok;
}

}  // namespace testservice
}  // namespace nskyz
