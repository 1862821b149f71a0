/*
 * Carries HTTP requests from start to sink along two paths. Memory and file requests go through
 * StartRequest, which keeps one session in m_session as the busy mark; object-storage uploads
 * build a separate platform session and return through a main-thread task. Both paths end in
 * OnUrlSessionRequestComplete or OnUrlSessionRequestError, which hand the end to CompleteOnWorker
 * or FailOnWorker, queued or run in place. Those two store the outcome, drop the session and only
 * then tell the sink, which reads the details back from the client.
 */
#include "config/av_https_client_ios_impl.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config/hbn_url_session.h"
#include "config/object_storage_form.h"
#include "foundation/call/scope_call.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/ref_count.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"
#include "platform/http/url_session.h"

namespace nskyz {
namespace av {

namespace {

// Any other status is a failure, including 404 and the 0 that an upload records for a response
// that is not HTTP.
unsigned int ResultOf(int status) {
  if (status == 200 || status == 206) return kHttpsResultSuccess;
  if (status == 304) return kHttpsResultNotModified;
  return kHttpsResultFailure;
}

// Appends the file to `out` in chunks: 150000 bytes come as 65536, 65536 and 18928 when the reads
// are full. An empty file succeeds and adds nothing; after a read error `out` may hold the part
// read so far.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  FILE* f = path.empty() ? nullptr : util::kyz_fopen(path.c_str(), "rb");  // never blocks on a FIFO
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n = 0;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out.insert(out.end(), chunk, chunk + n);
  // fread returns 0 both at the end of the file and on an error, so only ferror tells them apart,
  // and it has to be asked before the stream is closed.
  ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

// The end of an object-storage upload, carried from the URL-loading thread to the main thread.
class ObjectStorageDone : public CRefCountSafe {
 public:
  uint32_t Run(CRefCountSafe*) {
    if (failed) {
      KYZ_LOGE("error[%s]", description.c_str());
      client->OnUrlSessionRequestError(status);
    } else {
      // The upload's own reply was not kept. The completion is given the bytes the client already
      // holds, because CompleteOnWorker overwrites m_downloaded with whatever it receives.
      CBIBuffer kept;
      unsigned char* data = nullptr;
      unsigned int size = 0;
      if (client->GetDownloadedBuffer(&data, &size)) kept.CopyFrom(data, size);
      client->OnUrlSessionRequestComplete(kept, status);
    }
    // The session may be null, since the completion obtained it from a weak pointer. Both
    // references are dropped here, so their release does not depend on when this object itself
    // goes.
    if (session) session->InvalidateAndCancel();
    session.reset();
    client.reset();
    return 0;
  }

  AVScopePtr<AVHttpsClientIOSImpl> client;  // held until the completion has been handed over
  std::shared_ptr<platform::UrlSession> session;
  int status = 0;
  bool failed = false;
  std::string description;
};

}  // namespace

bool av_create_httpsclient(AVHttpsClient** out) {
  if (!out) return false;
  *out = new AVHttpsClientIOSImpl();
  return true;
}

AVHttpsClientIOSImpl::AVHttpsClientIOSImpl() = default;

// Ends a request still running. Inside a destructor the virtual call resolves to this class's own
// CancelDownload.
AVHttpsClientIOSImpl::~AVHttpsClientIOSImpl() { CancelDownload(); }

void AVHttpsClientIOSImpl::SetSink(IHttpClientSink* sink) {
  CXPRecursiveLockGuard g(m_mutex);
  m_sink = sink;
}

void AVHttpsClientIOSImpl::SetRequestTimeout(unsigned int timeoutMs, unsigned int, unsigned int) {
  // Whole seconds; below one second the platform would get 0, which means no useful limit.
  const unsigned int seconds = timeoutMs / 1000;
  CXPRecursiveLockGuard g(m_mutex);
  // 2500 ms gives 2.0 and 999 ms gives 1.0. A request already started keeps the value it was
  // handed.
  m_timeoutSeconds = seconds < 1 ? 1.0 : static_cast<double>(seconds);
}

void AVHttpsClientIOSImpl::SetReplyLimit(unsigned int maxBytes) {
  CXPRecursiveLockGuard g(m_mutex);
  m_maxReplyBytes = maxBytes == 0 ? kHttpsDefaultMaxReplyBytes : maxBytes;
}

double AVHttpsClientIOSImpl::GetRequestTimeoutSeconds() {
  CXPRecursiveLockGuard g(m_mutex);
  return m_timeoutSeconds;
}

// The lock covers the busy test, the creation and the start, so two threads cannot both find the
// client idle. An end reported on another thread waits in its worker half until the start has
// returned.
template <class Start>
bool AVHttpsClientIOSImpl::StartRequest(const std::string& url, Start start) {
  CXPRecursiveLockGuard g(m_mutex);
  if (url.empty() || m_session) return false;
  m_session = std::make_shared<HBNUrlSession>();
  if (start(*m_session, m_timeoutSeconds, m_maxReplyBytes)) return true;
  // A session object that could not start would keep the client busy with no report to come.
  std::shared_ptr<HBNUrlSession> failed = std::move(m_session);
  // The move has already emptied m_session, so the client is idle again before Cancel runs.
  failed->Cancel();
  KYZ_LOGE("AVHttpsClientIOSImpl request could not start");
  return false;
}

bool AVHttpsClientIOSImpl::Upload(const xp::strutf8& url, const unsigned char* body, unsigned int length) {
  const std::string u(url.c_str(), url.length());
  // Capturing by reference is sound because StartRequest calls the lambda before it returns and
  // does not keep it.
  return StartRequest(u, [&](HBNUrlSession& s, double timeoutSeconds, unsigned int maxReplyBytes) {
    return s.StartWithUrl(this, u, "POST", body, length, timeoutSeconds, maxReplyBytes);
  });
}

bool AVHttpsClientIOSImpl::Upload(const xp::strutf8& url, const unsigned char* body, unsigned int length,
                                  const HttpHeaderMap& headers) {
  platform::UrlRequest request;
  request.url.assign(url.c_str(), url.length());
  request.method = "POST";
  if (body && length > 0) request.body.assign(body, body + length);
  // The lookup is case-sensitive: a "host" key is not found, and then no Host field is set. Other
  // entries of the map are ignored.
  auto host = headers.find("Host");
  if (host != headers.end()) request.SetValue("Host", host->second);
  return StartRequest(request.url, [&](HBNUrlSession& s, double timeoutSeconds, unsigned int maxReplyBytes) {
    // One value serves as idle time-out and whole-request deadline, so with 60 seconds a reply
    // that keeps trickling in is still cut off at 60.
    request.timeoutSeconds = timeoutSeconds;
    request.deadlineSeconds = timeoutSeconds;
    request.maxReplyBytes = maxReplyBytes;
    return s.StartWithRequest(this, request);
  });
}

bool AVHttpsClientIOSImpl::DownloadToBuffer(const xp::strutf16& url, _SYSTIME* time) {
  (void)time;
  const xp::strutf8 utf8(url);
  const std::string u(utf8.c_str(), utf8.length());
  return StartRequest(u, [&](HBNUrlSession& s, double timeoutSeconds, unsigned int maxReplyBytes) {
    return s.StartWithUrl(this, u, "GET", nullptr, 0, timeoutSeconds, maxReplyBytes);
  });
}

bool AVHttpsClientIOSImpl::DownloadToFile(const xp::strutf8& url, const xp::strutf8& path, _SYSTIME* time) {
  (void)time;
  const std::string u(url.c_str(), url.length());
  const std::string p(path.c_str(), path.length());
  // The reply limit is left unnamed because it bounds bodies held in memory, while this body goes
  // to a file.
  return StartRequest(u, [&](HBNUrlSession& s, double timeoutSeconds, unsigned int) {
    return s.StartDownload(this, u, p, "GET", timeoutSeconds);
  });
}

bool AVHttpsClientIOSImpl::UploadFileToBlb(const xp::strutf8& url, const xp::strutf8& path,
                                           const xp::strutf8& authorization) {
  return UploadToObjectStorage(std::string(url.c_str(), url.length()),
                               std::string(path.c_str(), path.length()), true,
                               std::string(authorization.c_str(), authorization.length()), HttpHeaderMap());
}

bool AVHttpsClientIOSImpl::UploadFileToS3(const xp::strutf8& url, const xp::strutf8& path,
                                          const HttpHeaderMap& headers) {
  return UploadToObjectStorage(std::string(url.c_str(), url.length()),
                               std::string(path.c_str(), path.length()), false, std::string(), headers);
}

// Sends the file from memory, as a multipart POST or a plain PUT. False means nothing was started
// and the sink will not be told; true means only that the task runs. A running memory or file
// request blocks an upload, but uploads do not set m_session and so do not block one another.
bool AVHttpsClientIOSImpl::UploadToObjectStorage(const std::string& url, const std::string& path,
                                                 bool multipart, const std::string& authorization,
                                                 const HttpHeaderMap& headers) {
  {
    // The lock is given back before the file is read, so other calls do not wait for the disk.
    CXPRecursiveLockGuard g(m_mutex);
    if (url.empty() || m_session) return false;
  }
  std::vector<uint8_t> content;
  if (!ReadWholeFile(path, content)) {
    // Sending empty content in its place would report the server's status as if the file had gone.
    KYZ_LOGE("AVHttpsClientIOSImpl cannot read the file to upload");
    return false;
  }
  platform::UrlSessionConfiguration configuration = platform::UrlSessionConfiguration::Default();
  platform::UrlRequest request;
  request.url = url;
  // The reply is not passed on; an endless one would otherwise be held whole.
  request.deadlineSeconds = kHttpsUploadDeadlineSeconds;
  request.maxReplyBytes = kHttpsDefaultMaxReplyBytes;
  if (multipart) {
    // Content type and body must come from the same form, because a multipart content type names
    // the boundary that separates the parts in the body.
    ObjectStorageForm form = MakeObjectStorageForm(content, true);
    const std::string& contentType = form.contentType;
    configuration.additionalHeaders = {{"Content-Type", contentType}, {"Authorization", authorization}};
    request.method = "POST";
    // Moving the body out leaves form.contentType intact, which `contentType` still refers to.
    request.body = std::move(form.body);
    request.SetValue("Authorization", authorization);
    request.SetValue("Content-Type", contentType);
  } else {
    request.method = "PUT";
    // Signature and date arrive ready-made from the caller; nothing is signed here, and a missing
    // entry just leaves its header out.
    auto signature = headers.find("signature");
    if (signature != headers.end()) request.SetValue("Authorization", signature->second);
    auto date = headers.find("date");
    if (date != headers.end()) request.SetValue("x-amz-date", date->second);
    // This literal tells the S3 service that the signature does not cover a hash of the body, so
    // the caller's signature must have been computed with the same literal.
    request.SetValue("x-amz-content-sha256", "UNSIGNED-PAYLOAD");
    request.body = std::move(content);
  }

  std::shared_ptr<platform::UrlSession> session = platform::UrlSession::Create(configuration, nullptr);
  // Captured by the completion, this reference keeps the client alive even if its owner lets go
  // during the upload.
  AVScopePtr<AVHttpsClientIOSImpl> self(this);
  // A strong pointer in the completion would let the task and its session keep each other alive.
  std::weak_ptr<platform::UrlSession> weakSession = session;
  auto task = session->DataTask(
      request, [self, weakSession](const std::vector<uint8_t>&, const platform::UrlResponse& response,
                                   const platform::UrlError* error) {
        auto* done = new ObjectStorageDone();
        done->client = self;
        done->session = weakSession.lock();
        done->status = response.isHttp ? response.statusCode : 0;
        done->failed = error != nullptr;
        if (error) done->description = error->description;
        MainThreadHelp::GetInstance()->PushTask(CScopeCall(done, done, &ObjectStorageDone::Run, nullptr));
        // Gives back the creation reference, only after the queued call has been made with the
        // object; released earlier, it could be gone before Run.
        done->Release();
      });
  if (!task) return false;
  // The running task holds the session, and the completion holds it until it has run on the main thread.
  task->Resume();
  return true;
}

// Hands out a pointer into m_downloaded, not a copy. The next completion or failure replaces that
// buffer, so read it inside OnDownloadComplete, where the lock is held, or copy it there. When it
// returns false, both outputs are untouched.
bool AVHttpsClientIOSImpl::GetDownloadedBuffer(unsigned char** data, unsigned int* size) {
  CXPRecursiveLockGuard g(m_mutex);
  if (!data || !size || m_downloaded.IsEmpty()) return false;
  *data = m_downloaded.GetNativeBuf();
  *size = m_downloaded.GetSize();
  return true;
}

// Does nothing when idle and does not notify the sink. The two worker halves also use it to drop a
// finished session; object-storage uploads are out of its reach.
void AVHttpsClientIOSImpl::CancelDownload() {
  CXPRecursiveLockGuard g(m_mutex);
  if (!m_session) return;
  std::shared_ptr<HBNUrlSession> session = std::move(m_session);
  session->Cancel();
}

// Holds the code of the last request that ended, 0 before the first; starting a new request does
// not reset it.
int AVHttpsClientIOSImpl::GetStatusCode() {
  CXPRecursiveLockGuard g(m_mutex);
  return m_statusCode;
}

namespace {

// The worker schedule when an end is to be carried to the worker task; empty when the task would not
// run it (the process unloads, or the host has stopped and may never start again): the end is then
// handled on the reporting thread, so that the request's objects do not wait for ever.
AVScopePtr<AVWorkerThreadTaskSchedule> WorkerToCarryTo() {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule;
  AVWorkerThreadTaskSchedule* raw = nullptr;
  if (!AVWorkerThreadTaskSchedule::GetInstance(&raw)) return schedule;
  // Attach takes over the reference GetInstance returned, without counting a second one.
  schedule.Attach(raw);
  if (!schedule->IsTaskRunning()) schedule.reset();
  return schedule;
}

}  // namespace

void AVHttpsClientIOSImpl::OnUrlSessionRequestComplete(CBIBuffer& body, int status) {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = WorkerToCarryTo();
  if (!schedule) {
    CompleteOnWorker(body, status);
    return;
  }
  const CBIBuffer& copy = body;
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVHttpsClientIOSImplCompleteOnWorker>(this, "CompleteOnWorker",
                                                                                     copy, status));
}

void AVHttpsClientIOSImpl::OnUrlSessionRequestError(int code) {
  AVScopePtr<AVWorkerThreadTaskSchedule> schedule = WorkerToCarryTo();
  if (!schedule) {
    FailOnWorker(code);
    return;
  }
  schedule->PushTask(this, MakeAsynCall<tag_ac_AVHttpsClientIOSImplFailOnWorker>(this, "FailOnWorker", code));
}

void AVHttpsClientIOSImpl::CompleteOnWorker(const CBIBuffer& body, int status) {
  // The sink may drop the last reference to this client while it is told: the client and its lock
  // live until the lock is given back.
  AVScopePtr<AVHttpsClientIOSImpl> self(this);
  CXPRecursiveLockGuard g(m_mutex);
  // Body and status must be in place before Notify, since the notification carries only a result.
  // A 404 stores its body too, but is reported as a failure.
  m_downloaded = body;
  m_statusCode = status;
  CancelDownload();
  Notify(ResultOf(status));
}

void AVHttpsClientIOSImpl::FailOnWorker(int code) {
  AVScopePtr<AVHttpsClientIOSImpl> self(this);  // as in CompleteOnWorker
  CXPRecursiveLockGuard g(m_mutex);
  // Emptied so that GetDownloadedBuffer returns false after a failure instead of giving an earlier
  // request's bytes.
  m_downloaded.Empty();
  CancelDownload();
  m_statusCode = code;
  Notify(kHttpsResultFailure);
}

// Without a sink the outcome goes unannounced, but the stored status and body can still be read.
void AVHttpsClientIOSImpl::Notify(unsigned int result) {
  if (m_sink) m_sink->OnDownloadComplete(nullptr, result);
}

// The arguments change places: the total comes first here, the received count first in OnProgress.
// The m_session test drops progress that arrives after the request was cancelled or ended.
void AVHttpsClientIOSImpl::OnProcess(unsigned long expected, unsigned long received) {
  CXPRecursiveLockGuard g(m_mutex);
  if (m_sink && m_session) m_sink->OnProgress(nullptr, received, expected, 0, 0);
}

}  // namespace av
}  // namespace nskyz
