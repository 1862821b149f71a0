#include <curl/curl.h>
#include <openssl/crypto.h>
#include <strings.h>
#include <cinttypes>
#include <cstdio>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_lock.h"
#include "platform/http/extra_root_file.h"
#include "platform/http/url_error.h"
#include "platform/http/url_loop_internal.h"
#include "platform/http/url_session.h"
#include "platform/http/url_settings.h"

namespace nskyz {
namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 16;
constexpr int kLongestWaitMs = 1000;

// Whether the missing roots were logged since a request last found some.
std::atomic<bool> noRootsLogged{false};

// One started task on the network thread.
struct Transfer {
  std::shared_ptr<UrlSessionTask> task;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string rootsPem;            // kept alive for the handle
  std::vector<uint8_t> collected;  // the body of a completion-handler task
  char errorText[CURL_ERROR_SIZE] = {};
  SteadyClock::duration idleLimit{};
  SteadyClock::time_point lastActivity;
  SteadyClock::time_point deadline;      // while running
  SteadyClock::duration deadlineLeft{};  // while paused
  double idleSeconds = 0;                // the limits as applied, for the log
  double deadlineSeconds = 0;
  uint64_t maxReply = 0;  // 0: none
  uint64_t bodyBytes = 0;
  curl_off_t announced = -1;  // the length the reply announced, when it was cut off
  bool overLimit = false;
  curl_off_t lastDown = 0;
  curl_off_t lastUp = 0;
  bool paused = false;
  bool sawRedirect = false;
  bool cancelled = false;
};

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Far enough for any limit, near enough that the clock's arithmetic cannot overflow.
SteadyClock::duration DurationOf(double seconds) {
  return std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(std::min(seconds, 1e9)));
}

// The URL as the log shows it: without its query, which may carry a signature or a token.
std::string ShownUrl(const std::string& url) {
  const size_t cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut);
}

// How far the exchange had come, for a time-out's log line.
std::string PhaseOf(const Transfer& t) {
  // The transfer library counts the connection as made once its TLS handshake is through.
  curl_off_t secured = 0;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_APPCONNECT_TIME_T, &secured);
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (secured <= 0) return "before a secure connection was made";
  if (status <= 0) return "waiting for the reply";
  return std::to_string(t.bodyBytes) + " bytes of the reply received";
}

// One line per failed task, at a level the default settings keep: what was asked, why it failed in a
// few words, the transfer library's own text, and the code the task ends with.
void LogFailure(const Transfer& t, const char* cause, const std::string& detail, int code) {
  const UrlRequest& r = t.task->Request();
  KYZ_LOGE("url task %" PRIu64 ": %s %s failed: %s (%s), code %d", t.task->Identifier(), r.method.c_str(),
           ShownUrl(r.url).c_str(), cause, detail.c_str(), code);
}

// Hands the task the status and announced length known so far.
void NoteResponse(Transfer& t) {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  UrlResponse response;
  response.isHttp = status > 0;
  response.statusCode = status > 0 ? static_cast<int>(status) : -1;
  response.expectedContentLength = length;
  t.task->NoteResponse(response);
}

}  // namespace

struct UrlLoop::Impl {
  nskyz::av::CXPLock mu;
  std::deque<std::pair<std::shared_ptr<UrlSessionTask>, std::function<void()>>> commands KYZ_GUARDED_BY(mu);
  bool stopping KYZ_GUARDED_BY(mu) = false;
  CURLM* multi = nullptr;  // kept after the thread ends, so a late Post still finds it
  std::thread thread;
  // Network thread only.
  std::map<UrlSessionTask*, Transfer*> transfers;

  // A command for `task`; once the process is ending it is dropped and the task abandoned.
  void Post(const std::shared_ptr<UrlSessionTask>& task, std::function<void()> command) {
    {
      nskyz::av::CXPLockGuard g(mu);
      if (!stopping) {
        commands.emplace_back(task, std::move(command));
        command = nullptr;
      }
    }
    if (command) {
      task->Abandon();
      return;
    }
    curl_multi_wakeup(multi);
  }
  // At exit: the thread ends its transfers and abandons their tasks (no reports), frees its TLS state
  // and is joined.
  void Stop();

  void Run();
  void Begin(const std::shared_ptr<UrlSessionTask>& task);
  bool Configure(Transfer& t);
  void Pause(UrlSessionTask* task, bool paused);
  void End(UrlSessionTask* task);
  void Complete(Transfer* t, CURLcode code);
  void Close(Transfer* t, const UrlError* error);
  void ExpireTimers();
  int WaitMs();

  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                        curl_off_t ulNow);
};

UrlLoop& UrlLoop::Instance() {
  static UrlLoop* loop = new UrlLoop();  // kept for the life of the process, like its thread
  return *loop;
}

UrlLoop::UrlLoop() : m_impl(new Impl()) {
  // The transfer and TLS libraries are set up on the network thread, so that what they keep per
  // thread belongs to it and goes with it at exit, not to whichever thread asked first.
  std::promise<void> ready;
  std::future<void> set = ready.get_future();
  m_impl->thread = std::thread([impl = m_impl, &ready] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl->multi = curl_multi_init();
    ready.set_value();
    impl->Run();
  });
  set.wait();
  // The thread is joined when the process ends, before the TLS library cleans up after itself.
  std::atexit([] { Instance().m_impl->Stop(); });
}

void UrlLoop::Impl::Stop() {
  {
    nskyz::av::CXPLockGuard g(mu);
    if (stopping) return;
    stopping = true;
  }
  curl_multi_wakeup(multi);
  if (thread.joinable()) thread.join();
}

void UrlLoop::Start(const std::shared_ptr<UrlSessionTask>& task) {
  m_impl->Post(task, [impl = m_impl, task] { impl->Begin(task); });
}

void UrlLoop::SetPaused(const std::shared_ptr<UrlSessionTask>& task, bool paused) {
  m_impl->Post(task, [impl = m_impl, task, paused] { impl->Pause(task.get(), paused); });
}

void UrlLoop::Cancel(const std::shared_ptr<UrlSessionTask>& task) {
  m_impl->Post(task, [impl = m_impl, task] {
    if (impl->transfers.count(task.get())) {
      impl->End(task.get());
    } else {
      UrlError error{kUrlErrorCancelled, "cancelled"};
      task->Finish(&error, {});
    }
  });
}

void UrlLoop::Impl::Run() {
  for (;;) {
    std::deque<std::pair<std::shared_ptr<UrlSessionTask>, std::function<void()>>> now;
    {
      nskyz::av::CXPLockGuard g(mu);
      if (stopping) break;
      now.swap(commands);
    }
    for (auto& command : now) command.second();
    now.clear();  // tasks held by the commands go here, on this thread

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t) Complete(t, msg->data.result);
    }
    ExpireTimers();
    curl_multi_poll(multi, nullptr, 0, WaitMs(), nullptr);
  }
  // Nothing reports any more, but a task that still held its session (and the session its delegate)
  // would keep whatever holds them alive past the end.
  for (auto& entry : transfers) {
    Transfer* t = entry.second;
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headers);
    t->task->Abandon();
    delete t;
  }
  transfers.clear();
  std::deque<std::pair<std::shared_ptr<UrlSessionTask>, std::function<void()>>> left;
  {
    nskyz::av::CXPLockGuard g(mu);
    left.swap(commands);
  }
  for (auto& command : left) command.first->Abandon();
  left.clear();
  OPENSSL_thread_stop();  // the TLS library's per-thread state of this thread
}

int UrlLoop::Impl::WaitMs() {
  long curlMs = -1;
  curl_multi_timeout(multi, &curlMs);
  int64_t wait = kLongestWaitMs;
  if (curlMs >= 0) wait = std::min<int64_t>(wait, curlMs);
  const auto now = SteadyClock::now();
  for (const auto& entry : transfers) {
    const Transfer* t = entry.second;
    if (t->paused) continue;
    const auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(t->lastActivity + t->idleLimit - now);
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(t->deadline - now);
    wait = std::min<int64_t>(wait, std::max<int64_t>(std::min(idle, whole).count() + 1, 0));
  }
  return static_cast<int>(wait);
}

void UrlLoop::Impl::Begin(const std::shared_ptr<UrlSessionTask>& task) {
  if (task->GetState() == UrlSessionTask::kCanceling) {
    UrlError error{kUrlErrorCancelled, "cancelled"};
    task->Finish(&error, {});
    return;
  }
  std::string roots = UrlSettings::RootsForRequest();
  if (!HoldsCertificate(roots)) {
    // Without a root no server can be trusted: the task ends before it connects, and the log says
    // why once until roots are back.
    if (!noRootsLogged.exchange(true)) {
      KYZ_LOGE(
          "https: no trusted root certificates (%s is missing or holds none; install the system's CA "
          "certificates): every request fails with %d",
          SystemRootsFile().c_str(), kUrlErrorServerCertificateHasUnknownRoot);
    }
    UrlError error{kUrlErrorServerCertificateHasUnknownRoot, "no trusted root certificates"};
    task->Finish(&error, {});
    return;
  }
  noRootsLogged = false;
  auto* t = new Transfer();
  t->task = task;
  t->rootsPem = std::move(roots);
  t->easy = curl_easy_init();
  if (!t->easy || !Configure(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
    UrlError error{kUrlErrorUnknown, "the transfer could not be set up"};
    LogFailure(*t, "transfer failed", error.description, error.code);
    Close(t, &error);
    return;
  }
  transfers[task.get()] = t;
  if (task->GetState() == UrlSessionTask::kSuspended) Pause(task.get(), true);
}

bool UrlLoop::Impl::Configure(Transfer& t) {
  const UrlRequest& r = t.task->Request();
  CURL* h = t.easy;
  bool ok = true;
  auto set = [&ok](CURLcode c) { ok = ok && c == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_PRIVATE, &t));
  set(curl_easy_setopt(h, CURLOPT_URL, r.url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorText));
  // Only https, for the first URL and every redirect, with the server's certificate always checked.
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  // The roots checked in Begin are the ones trusted, the system's included.
  curl_blob blob{const_cast<char*>(t.rootsPem.data()), t.rootsPem.size(), CURL_BLOB_NOCOPY};
  set(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob));
  // Each task has a connection of its own.
  set(curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L));
  set(curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L));

  bool hasBody = false;
  if (r.method == "GET") {
    set(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
  } else if (r.method == "HEAD") {
    set(curl_easy_setopt(h, CURLOPT_NOBODY, 1L));
  } else {
    if (r.method != "POST") set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str()));
    if (r.method == "POST" || !r.body.empty()) {
      hasBody = true;
      static const char kEmpty[] = "";
      set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size())));
      set(curl_easy_setopt(h, CURLOPT_POSTFIELDS,
                           r.body.empty() ? kEmpty : reinterpret_cast<const char*>(r.body.data())));
    }
  }

  bool hasType = false;
  bool hasExpect = false;
  for (const auto& field : r.headers) {
    hasType = hasType || SameName(field.first, "Content-Type");
    hasExpect = hasExpect || SameName(field.first, "Expect");
    // "Name;" sends a field with an empty value; "Name: value" any other.
    const std::string line = field.second.empty() ? field.first + ";" : field.first + ": " + field.second;
    t.headers = curl_slist_append(t.headers, line.c_str());
  }
  // Only what the request names: no type of the transfer library's choosing, no 100-continue wait.
  if (hasBody && !hasType) t.headers = curl_slist_append(t.headers, "Content-Type:");
  if (!hasExpect) t.headers = curl_slist_append(t.headers, "Expect:");
  set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers));

  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::OnBody));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &t));
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::OnHeader));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &t));
  set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress));
  set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t));
  set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));

  t.idleSeconds = r.timeoutSeconds > 0 ? r.timeoutSeconds : kUrlRequestDefaultTimeoutSeconds;
  t.deadlineSeconds = r.deadlineSeconds > 0 ? r.deadlineSeconds : kUrlRequestDefaultDeadlineSeconds;
  const double longest = UrlSettings::LongestDeadline();
  if (longest > 0 && longest < t.deadlineSeconds) t.deadlineSeconds = longest;
  t.idleLimit = DurationOf(t.idleSeconds);
  t.lastActivity = SteadyClock::now();
  t.deadline = t.lastActivity + DurationOf(t.deadlineSeconds);
  t.maxReply = r.maxReplyBytes;
  return ok;
}

void UrlLoop::Impl::Pause(UrlSessionTask* task, bool paused) {
  auto it = transfers.find(task);
  if (it == transfers.end() || it->second->paused == paused) return;
  Transfer* t = it->second;
  t->paused = paused;
  curl_easy_pause(t->easy, paused ? CURLPAUSE_ALL : CURLPAUSE_CONT);
  const auto now = SteadyClock::now();
  // The deadline stops while the task is held; the idle time restarts when it continues.
  if (paused) {
    t->deadlineLeft = t->deadline - now;
  } else {
    t->deadline = now + t->deadlineLeft;
  }
  t->lastActivity = now;
}

void UrlLoop::Impl::End(UrlSessionTask* task) {
  auto it = transfers.find(task);
  if (it == transfers.end()) return;
  Transfer* t = it->second;
  transfers.erase(it);
  UrlError error{kUrlErrorCancelled, "cancelled"};
  Close(t, &error);
}

void UrlLoop::Impl::Complete(Transfer* t, CURLcode code) {
  transfers.erase(t->task.get());
  if (code == CURLE_OK) {
    Close(t, nullptr);
    return;
  }
  if (t->overLimit) {
    const std::string limit = std::to_string(t->maxReply);
    UrlError error{kUrlErrorDataLengthExceedsMaximum, "The reply is larger than " + limit + " bytes."};
    std::string detail = "cut off past its limit of " + limit + " bytes";
    if (t->announced >= 0) detail += ", " + std::to_string(t->announced) + " announced";
    LogFailure(*t, "reply too large", detail, error.code);
    Close(t, &error);
    return;
  }
  UrlError error = UrlErrorFromTransfer(code, t->sawRedirect, t->errorText);
  long osErrno = 0;
  curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
  LogFailure(*t, UrlFailureCause(code, osErrno),
             t->errorText[0] != '\0' ? t->errorText : curl_easy_strerror(code), error.code);
  Close(t, &error);
}

void UrlLoop::Impl::Close(Transfer* t, const UrlError* error) {
  if (t->easy) {
    NoteResponse(*t);
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
  }
  curl_slist_free_all(t->headers);
  std::shared_ptr<UrlSessionTask> task = std::move(t->task);
  std::vector<uint8_t> body = std::move(t->collected);
  delete t;
  task->Finish(error, body);
}

void UrlLoop::Impl::ExpireTimers() {
  const auto now = SteadyClock::now();
  std::vector<std::pair<Transfer*, bool>> expired;  // with whether the whole-request deadline passed
  for (const auto& entry : transfers) {
    Transfer* t = entry.second;
    if (t->paused) continue;
    if (now >= t->deadline) {
      expired.emplace_back(t, true);
    } else if (now - t->lastActivity >= t->idleLimit) {
      expired.emplace_back(t, false);
    }
  }
  for (const auto& e : expired) {
    Transfer* t = e.first;
    transfers.erase(t->task.get());
    UrlError error{kUrlErrorTimedOut, "The request timed out."};
    char detail[200];
    std::snprintf(detail, sizeof(detail),
                  e.second ? "the whole request took longer than %g s, %s" : "no byte moved for %g s, %s",
                  e.second ? t->deadlineSeconds : t->idleSeconds, PhaseOf(*t).c_str());
    LogFailure(*t, "timed out", detail, error.code);
    Close(t, &error);
  }
}

size_t UrlLoop::Impl::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  t->lastActivity = SteadyClock::now();
  if (t->maxReply > 0) {
    curl_off_t announced = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const bool announcedTooLong = announced > 0 && static_cast<uint64_t>(announced) > t->maxReply;
    if (announcedTooLong || length > t->maxReply - t->bodyBytes) {
      // Nothing more is read or kept: the transfer ends with a write error, told apart in Complete.
      t->overLimit = true;
      t->announced = announced;
      return 0;
    }
  }
  t->bodyBytes += length;
  NoteResponse(*t);
  t->task->NoteReceived(length);
  if (t->task->HasCompletionHandler()) {
    t->collected.insert(t->collected.end(), data, data + length);
  } else if (auto session = t->task->RunningSession()) {
    if (auto delegate = session->GetDelegate()) {
      delegate->DidReceiveData(*t->task, reinterpret_cast<const uint8_t*>(data), length);
    }
  }
  return length;
}

size_t UrlLoop::Impl::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t length = size * count;
  t->lastActivity = SteadyClock::now();
  if (length > 9 && strncasecmp(data, "location:", 9) == 0) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) t->sawRedirect = true;
  }
  return length;
}

int UrlLoop::Impl::OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                              curl_off_t ulNow) {
  (void)dlTotal;
  (void)ulTotal;
  auto* t = static_cast<Transfer*>(self);
  if (dlNow != t->lastDown || ulNow != t->lastUp) {
    t->lastDown = dlNow;
    t->lastUp = ulNow;
    t->lastActivity = SteadyClock::now();
  }
  return 0;
}

}  // namespace platform
}  // namespace nskyz
