#include "voicemsgtransfer/hbn_blb_file_transfer.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <utility>

#include "config/object_storage_form.h"
#include "foundation/call/scope_call.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/ref_count.h"
#include "json/json_reader.h"
#include "platform/http/url_request.h"
#include "platform/http/url_session.h"
#include "voicemsgtransfer/ptt_transfer_codes.h"

namespace nskyz {
namespace av {

namespace {

constexpr size_t kLoggedErrorBodyBytes = 1024;

// The URL as logs show it: without its query, which holds the auth buffer or the download token.
std::string Shown(const std::string& url) {
  const size_t cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut);
}

std::string ShownBody(const std::vector<uint8_t>& body) {
  const size_t n = body.size() < kLoggedErrorBodyBytes ? body.size() : kLoggedErrorBodyBytes;
  return std::string(reinterpret_cast<const char*>(body.data()), n);
}

// An S3 error names its code; its other elements may echo the signature the request carried, so only
// the code is logged when there is one.
std::string ShownS3Error(const std::vector<uint8_t>& body) {
  const std::string text(body.begin(), body.end());
  const size_t open = text.find("<Code>");
  const size_t close = open == std::string::npos ? open : text.find("</Code>", open);
  if (close != std::string::npos)
    return text.substr(open + 6, close - open - 6).substr(0, kLoggedErrorBodyBytes);
  if (text.find("Signature") != std::string::npos) return "(withheld)";
  return ShownBody(body);
}

// The sessions' completion queue: one thread of its own that runs the completions of text posts,
// streamed posts and downloads one at a time, so file writes and sinks never run on the network
// thread. Made on first use and kept for the life of the process.
class SessionQueue {
 public:
  static SessionQueue& Instance() {
    static SessionQueue* queue = new SessionQueue();
    return *queue;
  }

  void Post(std::function<void()> work) {
    CXPLockGuard g(m_lock);
    if (!m_started) {
      m_started = true;
      std::thread([this] { Run(); }).detach();
    }
    m_work.push_back(std::move(work));
    m_cond.NotifyOne();
  }

 private:
  void Run() {
    pthread_setname_np(pthread_self(), "ptt_http_queue");
    for (;;) {
      std::function<void()> work;
      {
        CXPLockGuard g(m_lock);
        while (m_work.empty()) m_cond.Wait(m_lock);
        work = std::move(m_work.front());
        m_work.pop_front();
      }
      work();
    }
  }

  CXPLock m_lock;  // guards the fields below
  CXPCondition m_cond;
  std::deque<std::function<void()>> m_work KYZ_GUARDED_BY(m_lock);
  bool m_started KYZ_GUARDED_BY(m_lock) = false;
};

// One call for the main-thread queue.
class MainWork : public CRefCountSafe {
 public:
  explicit MainWork(std::function<void()> work) : m_work(std::move(work)) {}
  uint32_t Run(MainWork*) {
    std::function<void()> work = std::move(m_work);
    if (work) work();
    return 0;
  }

 private:
  std::function<void()> m_work;
};

void PostToMain(std::function<void()> work) {
  MainWork* holder = new MainWork(std::move(work));  // the creator's reference, dropped below
  MainThreadHelp::GetInstance()->PushTask(CScopeCall(holder, holder, &MainWork::Run, nullptr));
  holder->Release();
}

// The file's bytes, up to kPTTMaxUploadBytes; false (why says so) when it cannot be read or is longer.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* why) {
  FILE* f = path.empty() ? nullptr : util::kyz_fopen(path.c_str(), "rb");  // never blocks on a FIFO
  if (!f) {
    *why = "the file cannot be read";
    return false;
  }
  uint8_t chunk[65536];
  size_t n = 0;
  bool ok = true;
  while (ok && (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
    if (n > kPTTMaxUploadBytes - out.size()) {
      *why = "the file is larger than " + std::to_string(kPTTMaxUploadBytes) + " bytes";
      ok = false;
    } else {
      out.insert(out.end(), chunk, chunk + n);
    }
  }
  if (ok && std::ferror(f) != 0) {
    *why = "the file cannot be read";
    ok = false;
  }
  std::fclose(f);
  return ok;
}

// Writes the bytes beside the path and renames them over it, so the path holds either what it held
// before or the whole new file.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (path.empty()) return false;
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(&temp[0]);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // mkstemp makes the file for the owner only; a downloaded message is an ordinary file.
  ok = ok && fchmod(fd, 0644) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// A storage error reply is a JSON object or array; a voice file never parses as one.
bool ParsesAsJson(const std::vector<uint8_t>& body, Json::Value* out) {
  if (body.empty()) return false;
  JsonReadLimits strict;
  strict.strict = true;
  return ReadJson(reinterpret_cast<const char*>(body.data()), body.size(), out, strict) ==
         JsonReadResult::kOk;
}

int StatusOf(const HBNBLBFileTransfer::Reply& reply) { return reply.isHttp ? reply.status : 200; }

}  // namespace

// A session and the delegate its tasks report to. The delegate collects each task's body up to its
// bound and hands the reply over when the task ends; on the network thread, one call at a time.
struct HBNBLBFileTransfer::Session : public platform::IUrlSessionDelegate {
  struct Exchange {
    size_t limit = 0;
    bool overflow = false;
    Reply reply;
    std::function<void(Reply&)> done;
  };

  void Add(uint64_t task, std::shared_ptr<Exchange> exchange) {
    CXPLockGuard g(lock);
    exchanges[task] = std::move(exchange);
  }
  std::shared_ptr<Exchange> Find(uint64_t task, bool take) {
    CXPLockGuard g(lock);
    auto it = exchanges.find(task);
    if (it == exchanges.end()) return nullptr;
    std::shared_ptr<Exchange> e = it->second;
    if (take) exchanges.erase(it);
    return e;
  }

  void DidReceiveData(platform::UrlSessionTask& task, const uint8_t* data, size_t length) override {
    std::shared_ptr<Exchange> e = Find(task.Identifier(), false);
    if (!e || e->overflow) return;
    if (length > e->limit - e->reply.body.size()) {
      // Past the bound the rest is not worth reading: the task ends as cancelled.
      e->overflow = true;
      std::vector<uint8_t>().swap(e->reply.body);
      task.Cancel();
      return;
    }
    e->reply.body.insert(e->reply.body.end(), data, data + length);
  }

  void DidComplete(platform::UrlSessionTask& task, const platform::UrlError* error) override {
    std::shared_ptr<Exchange> e = Find(task.Identifier(), true);
    if (!e) return;
    const platform::UrlResponse response = task.Response();
    e->reply.isHttp = response.isHttp;
    e->reply.status = response.statusCode;
    if (e->overflow) {
      e->reply.failed = true;
      e->reply.error = "the reply is larger than " + std::to_string(e->limit) + " bytes";
    } else if (error) {
      e->reply.failed = true;
      e->reply.error = error->description;
    }
    e->done(e->reply);
  }

  std::shared_ptr<platform::UrlSession> session;
  CXPLock lock;  // guards exchanges
  std::map<uint64_t, std::shared_ptr<Exchange>> exchanges KYZ_GUARDED_BY(lock);
};

std::shared_ptr<HBNBLBFileTransfer> HBNBLBFileTransfer::Create() {
  return std::make_shared<HBNBLBFileTransfer>();
}

HBNBLBFileTransfer::HBNBLBFileTransfer() : m_streamRecTimeOut(kPTTDefaultStreamTimeoutSeconds) {}

HBNBLBFileTransfer::~HBNBLBFileTransfer() {
  // A recognition left without its final chunk: the session and its delegate hold each other.
  CXPLockGuard g(m_streamLock);
  if (m_streamSession) m_streamSession->session->InvalidateAndCancel();
}

std::string HBNBLBFileTransfer::URLEncodedString(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    }
  }
  return out;
}

IPTTHttpClientEvent* HBNBLBFileTransfer::callBack() {
  CXPRecursiveLockGuard g(m_sinkLock);
  return m_callBack;
}

void HBNBLBFileTransfer::setCallBack(IPTTHttpClientEvent* sink) {
  CXPRecursiveLockGuard g(m_sinkLock);
  m_callBack = sink;
}

void HBNBLBFileTransfer::setStreamRecTimeOut(int seconds) {
  CXPLockGuard g(m_streamLock);
  m_streamRecTimeOut = seconds;
}

void HBNBLBFileTransfer::Start(const platform::UrlRequest& request, std::shared_ptr<Session> session,
                               bool closeSession, size_t limit, Queue queue,
                               std::function<void(const Reply&)> done) {
  if (!session) {
    session = std::make_shared<Session>();
    session->session = platform::UrlSession::Create(platform::UrlSessionConfiguration::Default(), session);
    closeSession = true;
  }
  auto exchange = std::make_shared<Session::Exchange>();
  exchange->limit = limit;
  std::shared_ptr<HBNBLBFileTransfer> self = shared_from_this();
  // The exchange sits in the session's table, so it names its session weakly: a task abandoned at
  // the process's exit never reports, and a strong name would keep the two alive for ever. While
  // the task reports, its session is the delegate being called.
  std::weak_ptr<Session> weakSession = session;
  exchange->done = [self, weakSession, closeSession, queue, done](Reply& reply) {
    auto finish = [self, session = weakSession.lock(), closeSession, done, reply = std::move(reply)] {
      done(reply);
      // Chunks of the stream session posted before its final one still run to their end.
      if (closeSession && session) session->session->FinishTasksAndInvalidate();
    };
    if (queue == Queue::kMain) {
      PostToMain(std::move(finish));
    } else {
      SessionQueue::Instance().Post(std::move(finish));
    }
  };
  std::shared_ptr<platform::UrlSessionTask> task = session->session->DataTask(request);
  if (!task) {
    Reply reply;
    reply.failed = true;
    reply.error = "the request could not start";
    exchange->done(reply);
    return;
  }
  session->Add(task->Identifier(), exchange);
  task->Resume();
}

void HBNBLBFileTransfer::OnFinishiWithUserData(const std::string& userData, int code, const std::string& url,
                                               const std::string& response, bool logWithoutSink) {
  CXPRecursiveLockGuard g(m_sinkLock);
  if (m_callBack) {
    m_callBack->OnFinish(userData, code, url, response);
  } else if (logWithoutSink) {
    KYZ_LOGE("OnFinishiWithUserData callBack is NULL");
  }
}

void HBNBLBFileTransfer::HandleResponse(const Reply& reply, const std::string& url,
                                        const std::string& userData) {
  const std::string shown = Shown(url);
  if (reply.failed) {
    KYZ_LOGE("[HBNPTT] NSURLSession PostTextToURL didComplete ERROR...url:%s error:%s", shown.c_str(),
             reply.error.c_str());
    OnFinishiWithUserData(userData, kPTTHttpRequestFailed, url, reply.error, true);
    return;
  }
  // A 5xx page or an error object without "ErrorCode" would otherwise pass for the service's answer.
  if (reply.isHttp && (reply.status < 200 || reply.status > 299)) {
    const std::string error = "HTTP status " + std::to_string(reply.status);
    KYZ_LOGE("[HBNPTT] NSURLSession PostTextToURL didComplete ERROR...url:%s error:%s", shown.c_str(),
             error.c_str());
    OnFinishiWithUserData(userData, kPTTHttpRequestFailed, url, error, true);
    return;
  }
  if (reply.body.empty()) {
    KYZ_LOGE("[HBNPTT] NSURLSession PostTextToURL didComplete but data nil...url:%s", shown.c_str());
    OnFinishiWithUserData(userData, kPTTHttpRequestFailed, url, std::string(), true);
    return;
  }
  OnFinishiWithUserData(userData, kPTTHttpOk, url,
                        std::string(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()),
                        true);
}

void HBNBLBFileTransfer::PostTextToURL(const std::string& url, const std::string& body,
                                       const std::string& userData) {
  KYZ_LOGE_ROUTINE("[HBNPTT] PostTextToURL Url:%s  strRequestUserData:%s   postData = %s ",
                   Shown(url).c_str(), userData.c_str(), body.c_str());
  platform::UrlRequest request;
  request.url = url;
  request.method = "POST";
  request.body.assign(body.begin(), body.end());
  request.timeoutSeconds = kPTTTextPostTimeoutSeconds;
  request.deadlineSeconds = kPTTTextPostTimeoutSeconds;
  Start(request, nullptr, true, kPTTMaxReplyBytes, Queue::kSession,
        [this, url, userData](const Reply& reply) { HandleResponse(reply, url, userData); });
}

void HBNBLBFileTransfer::PostStreamAudioDataWithURL(const std::string& url, const uint8_t* data, int length,
                                                    bool end, const std::string& userData) {
  KYZ_LOGE("[HBNPTT] PostStreamAudioDataWithURL Url:%s  postDataSize=%d end=%d  strRequestUserData = %s",
           Shown(url).c_str(), length, end ? 1 : 0, userData.c_str());
  platform::UrlRequest request;
  request.url = url;
  request.method = "POST";
  if (data && length > 0) request.body.assign(data, data + length);
  std::shared_ptr<Session> session;
  {
    CXPLockGuard g(m_streamLock);
    request.timeoutSeconds = m_streamRecTimeOut;
    request.deadlineSeconds = m_streamRecTimeOut;
    if (!m_streamSession) {
      platform::UrlSessionConfiguration configuration = platform::UrlSessionConfiguration::Default();
      configuration.additionalHeaders = {{"Connection", "keep-alive"}};
      m_streamSession = std::make_shared<Session>();
      m_streamSession->session = platform::UrlSession::Create(configuration, m_streamSession);
    }
    session = m_streamSession;
    // The final chunk closes this session when it completes: later chunks open the next one.
    if (end) m_streamSession.reset();
  }
  Start(request, session, end, kPTTMaxReplyBytes, Queue::kSession,
        [this, url, userData](const Reply& reply) { HandleResponse(reply, url, userData); });
}

void HBNBLBFileTransfer::PostFileToURL(const std::string& url, const std::string& filePath,
                                       const std::string& token, const std::string& userData) {
  KYZ_LOGE_ROUTINE("[HBNPTT] PostFileToURL Url:%s  FilePath:%s  strRequestID:%s", Shown(url).c_str(),
                   filePath.c_str(), userData.c_str());
  std::vector<uint8_t> content;
  std::string why;
  if (!ReadWholeFile(filePath, content, &why)) {
    // Sending an empty form would store an empty message under a new id.
    Reply reply;
    reply.failed = true;
    reply.error = why;
    PostToMain(
        [self = shared_from_this(), reply, url, userData] { self->HandleResponse(reply, url, userData); });
    return;
  }
  ObjectStorageForm form = MakeObjectStorageForm(content, false);
  platform::UrlSessionConfiguration configuration = platform::UrlSessionConfiguration::Default();
  configuration.additionalHeaders = {{"Content-Type", form.contentType}, {"Authorization", token}};
  platform::UrlRequest request;
  request.url = url;
  request.method = "POST";
  request.SetValue("Authorization", token);
  request.SetValue("Content-Type", form.contentType);
  request.body = std::move(form.body);
  request.deadlineSeconds = kPTTFileTransferDeadlineSeconds;
  auto session = std::make_shared<Session>();
  session->session = platform::UrlSession::Create(configuration, session);
  Start(request, session, true, kPTTMaxReplyBytes, Queue::kMain,
        [this, url, userData](const Reply& reply) { HandleResponse(reply, url, userData); });
}

void HBNBLBFileTransfer::PutFileToS3(const std::string& url, const std::string& filePath,
                                     const PTTHeaderMap& headers, const std::string& userData) {
  KYZ_LOGE("[HBNPTT] PutFileToS3 Url:%s  FilePath:%s  strRequestUserData:%s", Shown(url).c_str(),
           filePath.c_str(), userData.c_str());
  platform::UrlRequest request;
  request.url = url;
  request.method = "PUT";
  request.deadlineSeconds = kPTTFileTransferDeadlineSeconds;
  auto signature = headers.find("signature");
  if (signature != headers.end()) request.SetValue("Authorization", signature->second);
  auto date = headers.find("date");
  if (date != headers.end()) request.SetValue("x-amz-date", date->second);
  request.SetValue("x-amz-content-sha256", "UNSIGNED-PAYLOAD");
  auto finish = [this, url, userData](const Reply& reply) {
    const int status = StatusOf(reply);
    if (reply.isHttp) KYZ_LOGE("get statusCode");
    if (!reply.failed && status == 200) {
      OnFinishiWithUserData(userData, kPTTHttpOk, url, std::string(), true);
      return;
    }
    std::string error = reply.failed ? reply.error : "HTTP status " + std::to_string(status);
    if (!reply.body.empty()) KYZ_LOGE("upload errorInfo : %s", ShownS3Error(reply.body).c_str());
    KYZ_LOGE("[HBNPTT] NSURLSession PostTextToURL didComplete ERROR...url:%s error:%s", Shown(url).c_str(),
             error.c_str());
    OnFinishiWithUserData(userData, kPTTHttpS3UploadFailed, url, reply.failed ? reply.error : std::string(),
                          true);
  };
  std::string why;
  if (!ReadWholeFile(filePath, request.body, &why)) {
    Reply reply;
    reply.failed = true;
    reply.error = why;
    PostToMain([self = shared_from_this(), finish, reply] { finish(reply); });
    return;
  }
  Start(request, nullptr, true, kPTTMaxReplyBytes, Queue::kMain, finish);
}

void HBNBLBFileTransfer::FinishDownload(const Reply& reply, const std::string& filePath, bool blb,
                                        const std::string& url, const std::string& userData) {
  const int status = StatusOf(reply);
  const char* road = blb ? "DownloadFileFromBlb" : "DownloadFileFromS3";
  if (blb) {
    if (reply.isHttp) KYZ_LOGE_ROUTINE("get statusCode  = %d", status);
    if (reply.failed || status != 200)
      KYZ_LOGE("DownloadFileFromBlb httpCode = %d error = %s", status, reply.error.c_str());
  } else {
    KYZ_LOGE("DownloadFileFromS3 statusCode = %d", status);
    if (reply.failed) KYZ_LOGE("DownloadFileFromS3 error = %s", reply.error.c_str());
  }
  int code = kPTTHttpOk;
  if (!reply.failed && status == 200) {
    int errorCode = 0;
    std::string errorMsg;
    switch (ClassifyDownloadBody(reply.body, blb, &errorCode, &errorMsg)) {
      case PTTDownloadBody::kStorageError:
        // The storage answers a refused download with an error in place of the file.
        KYZ_LOGE("download file:%s code:%d msg:%s", Shown(url).c_str(), errorCode, errorMsg.c_str());
        code = kPTTHttpDownloadFailed;
        break;
      case PTTDownloadBody::kNotAVoiceFile:
        KYZ_LOGE("%s: the reply of %zu bytes is no voice file", road, reply.body.size());
        code = kPTTHttpDownloadFailed;
        break;
      case PTTDownloadBody::kWrite:
        if (!WriteFileAtomically(filePath, reply.body)) {
          KYZ_LOGE("%s: cannot write %s", road, filePath.c_str());
          code = kPTTHttpDownloadWriteFailed;
        }
        break;
    }
  } else {
    if (!reply.body.empty())
      KYZ_LOGE("%s errorInfo : %s", road, (blb ? ShownBody(reply.body) : ShownS3Error(reply.body)).c_str());
    code = status == 404 && !reply.failed ? kPTTHttpDownloadNotFound : kPTTHttpDownloadFailed;
  }
  OnFinishiWithUserData(userData, code, url, filePath, false);
}

void HBNBLBFileTransfer::DownloadFileFromS3(const std::string& url, const std::string& filePath,
                                            const PTTHeaderMap& headers, const std::string& userData) {
  KYZ_LOGE("[HBNPTT] DownloadFileFromS3 strURL:%s strFilePath=%s strRequestUserData = %s", Shown(url).c_str(),
           filePath.c_str(), userData.c_str());
  platform::UrlRequest request;
  request.url = url;
  request.method = "GET";
  request.deadlineSeconds = kPTTFileTransferDeadlineSeconds;
  request.SetValue("x-amz-content-sha256", "UNSIGNED-PAYLOAD");
  auto signature = headers.find("signature");
  if (signature != headers.end()) request.SetValue("Authorization", signature->second);
  auto date = headers.find("date");
  if (date != headers.end()) request.SetValue("x-amz-date", date->second);
  Start(request, nullptr, true, kPTTMaxDownloadBytes, Queue::kSession,
        [this, filePath, url, userData](const Reply& reply) {
          FinishDownload(reply, filePath, false, url, userData);
        });
}

void HBNBLBFileTransfer::DownloadFileFromBlb(const std::string& url, const std::string& filePath,
                                             const std::string& token, const std::string& userData) {
  KYZ_LOGE_ROUTINE("[HBNPTT] DownloadFileFromBlb strURL:%s strFilePath=%s strRequestUserData = %s",
                   Shown(url).c_str(), filePath.c_str(), userData.c_str());
  platform::UrlRequest request;
  request.url = url + "?sign=" + URLEncodedString(token);
  request.method = "GET";
  request.deadlineSeconds = kPTTFileTransferDeadlineSeconds;
  Start(request, nullptr, true, kPTTMaxDownloadBytes, Queue::kSession,
        [this, filePath, url, userData](const Reply& reply) {
          FinishDownload(reply, filePath, true, url, userData);
        });
}

PTTDownloadBody ClassifyDownloadBody(const std::vector<uint8_t>& body, bool blb, int* errorCode,
                                     std::string* errorMsg) {
  Json::Value error;
  if (blb && ParsesAsJson(body, &error)) {
    if (error.isObject()) {
      const Json::Value& c = error["errorcode"];
      const Json::Value& m = error["errormsg"];
      *errorCode = c.isInt() ? c.asInt() : 0;
      *errorMsg = m.isString() ? m.asString() : std::string();
    }
    return PTTDownloadBody::kStorageError;
  }
  if (!body.empty() && !LooksLikeVoiceFile(body)) return PTTDownloadBody::kNotAVoiceFile;
  return PTTDownloadBody::kWrite;
}

bool LooksLikeVoiceFile(const std::vector<uint8_t>& bytes) {
  static const char kMagic[] = "#!SILK_V3";
  const size_t n = sizeof(kMagic) - 1;
  if (bytes.size() >= n && std::memcmp(bytes.data(), kMagic, n) == 0) return true;
  return bytes.size() >= n + 1 && std::memcmp(bytes.data() + 1, kMagic, n) == 0;
}

}  // namespace av
}  // namespace nskyz
