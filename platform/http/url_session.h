// url_session.h: the URL-loading sessions the HTTPS client runs its requests in. A session makes data
// tasks from requests; each task reports its body and its end either to the session's delegate or to
// the completion handler it was made with. Every delegate call and completion handler runs on the
// stand-in's own network thread, one at a time.
// Certificate checks are always on (see url_settings.h); only https URLs and redirects are followed.
// Threads:
// - any thread: every member; a session keeps its delegate until it has been invalidated and its
//   last running task has ended; tasks it made keep the session while they run;
// - the network thread: the delegate calls and completion handlers, one at a time.
// Locks: a task's lock before its session's (Resume counts the start under the task's lock).
// - UrlSession::m_mu: the delegate, the task list and the counts;
// - UrlSessionTask::m_mu: the running session, the state, the response and the byte count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/sys/xp_lock.h"
#include "platform/http/url_error.h"
#include "platform/http/url_request.h"

namespace nskyz {
namespace platform {

class UrlSessionTask;

struct UrlSessionConfiguration {
  // Header fields added to every request of the session; a request's own field of the same name wins.
  std::vector<std::pair<std::string, std::string>> additionalHeaders;

  static UrlSessionConfiguration Default() { return UrlSessionConfiguration(); }
};

class IUrlSessionDelegate {
 public:
  virtual ~IUrlSessionDelegate() = default;
  // The next range of the task's body. Ranges may still arrive while a Suspend is on its way.
  virtual void DidReceiveData(UrlSessionTask& task, const uint8_t* data, size_t length) = 0;
  // The task ended: `error` is null when the exchange completed (the task's response says how the
  // server answered), else the reason (kUrlErrorCancelled after Cancel).
  virtual void DidComplete(UrlSessionTask& task, const UrlError* error) = 0;
};

class UrlSession : public std::enable_shared_from_this<UrlSession> {
 public:
  // Receives the whole body, the response and the error (null on success).
  using CompletionHandler = std::function<void(const std::vector<uint8_t>& body, const UrlResponse& response,
                                               const UrlError* error)>;

  // A session whose tasks report to `delegate` (may be null: then only completion-handler tasks report).
  static std::shared_ptr<UrlSession> Create(const UrlSessionConfiguration& configuration,
                                            std::shared_ptr<IUrlSessionDelegate> delegate);

  // A new, suspended task; null once the session is invalidated.
  std::shared_ptr<UrlSessionTask> DataTask(const UrlRequest& request);
  // A new, suspended task that reports through `handler` instead of the delegate.
  std::shared_ptr<UrlSessionTask> DataTask(const UrlRequest& request, CompletionHandler handler);

  // No new tasks; running tasks go on to their end, suspended ones are cancelled (they would wait for
  // ever). The delegate is let go once none runs.
  void FinishTasksAndInvalidate();
  // No new tasks; every task is cancelled. The delegate is let go once none runs.
  void InvalidateAndCancel();

  UrlSession(const UrlSessionConfiguration& configuration, std::shared_ptr<IUrlSessionDelegate> delegate);
  ~UrlSession();
  // The delegate, until it was let go.
  std::shared_ptr<IUrlSessionDelegate> GetDelegate();
  UrlSession(const UrlSession&) = delete;
  UrlSession& operator=(const UrlSession&) = delete;

 private:
  friend class UrlSessionTask;

  std::shared_ptr<UrlSessionTask> MakeTask(const UrlRequest& request, CompletionHandler handler);
  void Invalidate(bool cancelRunning);
  void TaskStarted();
  void TaskEnded();
  void TaskAbandoned(bool counted);

  const UrlSessionConfiguration m_configuration;
  nskyz::av::CXPLock m_mu;
  std::shared_ptr<IUrlSessionDelegate> m_delegate KYZ_GUARDED_BY(m_mu);
  std::vector<std::weak_ptr<UrlSessionTask>> m_tasks KYZ_GUARDED_BY(m_mu);
  int m_running KYZ_GUARDED_BY(m_mu) = 0;
  bool m_invalidated KYZ_GUARDED_BY(m_mu) = false;
};

class UrlSessionTask : public std::enable_shared_from_this<UrlSessionTask> {
 public:
  enum State { kSuspended = 0, kRunning = 1, kCanceling = 2, kCompleted = 3 };

  // The request as it goes out, the session's extra header fields merged in.
  const UrlRequest& Request() const { return m_request; }
  uint64_t Identifier() const { return m_identifier; }

  // Starts a new task or continues a suspended one.
  void Resume();
  // Holds a running task; Resume continues it. A suspended task has no time-out.
  void Suspend();
  // Ends the task; it then completes with kUrlErrorCancelled unless it has ended already.
  void Cancel();

  State GetState() const;
  UrlResponse Response() const;
  int64_t CountOfBytesExpectedToReceive() const;
  int64_t CountOfBytesReceived() const;

  UrlSessionTask(std::shared_ptr<UrlSession> session, UrlRequest request,
                 UrlSession::CompletionHandler handler, uint64_t identifier);
  ~UrlSessionTask();
  UrlSessionTask(const UrlSessionTask&) = delete;
  UrlSessionTask& operator=(const UrlSessionTask&) = delete;

  // ---- for the network thread
  // The session while the task runs, so that the delegate can be reached; null otherwise.
  std::shared_ptr<UrlSession> RunningSession() const;
  bool HasCompletionHandler() const { return static_cast<bool>(m_handler); }
  void NoteResponse(const UrlResponse& response);
  void NoteReceived(size_t bytes);
  // Marks the task completed and reports the end (once): to the handler with `body`, or to the delegate.
  void Finish(const UrlError* error, const std::vector<uint8_t>& body);
  // The network thread is gone (the process is ending): the task ends with no report and lets its
  // session go, and the session its delegate, so that a delegate holding the session or the task is
  // not kept alive by them.
  void Abandon();

 private:
  const UrlRequest m_request;
  const uint64_t m_identifier;
  const UrlSession::CompletionHandler m_handler;
  const std::weak_ptr<UrlSession> m_sessionWeak;

  mutable nskyz::av::CXPLock m_mu;
  std::shared_ptr<UrlSession> m_session KYZ_GUARDED_BY(m_mu);  // held from the first Resume to the end
  State m_state KYZ_GUARDED_BY(m_mu) = kSuspended;
  bool m_started KYZ_GUARDED_BY(m_mu) = false;  // handed to the network thread
  UrlResponse m_response KYZ_GUARDED_BY(m_mu);
  int64_t m_received KYZ_GUARDED_BY(m_mu) = 0;
};

}  // namespace platform
}  // namespace nskyz
