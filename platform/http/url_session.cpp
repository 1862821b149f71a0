/*
 * Keeps the state of data tasks and ties each to its session, while the transfers run on the
 * UrlLoop network thread. Resume, Suspend and Cancel change the state under the task's lock, then
 * post to the loop, which reports back through NoteResponse, NoteReceived and Finish, or Abandon
 * at process exit. A session holds its tasks weakly; a task holds its session strongly from its
 * first Resume until it ends. Handlers and delegates are called with no lock held.
 */
#include "platform/http/url_session.h"

#include <strings.h>

#include <atomic>

#include "platform/http/url_loop_internal.h"
#include "platform/http/url_settings.h"

namespace nskyz {
namespace platform {

namespace {
std::atomic<uint64_t> g_nextTaskIdentifier{1};
}  // namespace

std::shared_ptr<UrlSession> UrlSession::Create(const UrlSessionConfiguration& configuration,
                                               std::shared_ptr<IUrlSessionDelegate> delegate) {
  return std::make_shared<UrlSession>(configuration, std::move(delegate));
}

UrlSession::UrlSession(const UrlSessionConfiguration& configuration,
                       std::shared_ptr<IUrlSessionDelegate> delegate)
    : m_configuration(configuration), m_delegate(std::move(delegate)) {}

UrlSession::~UrlSession() = default;

std::shared_ptr<UrlSessionTask> UrlSession::DataTask(const UrlRequest& request) {
  return MakeTask(request, nullptr);
}

std::shared_ptr<UrlSessionTask> UrlSession::DataTask(const UrlRequest& request, CompletionHandler handler) {
  if (!handler) return nullptr;
  return MakeTask(request, std::move(handler));
}

std::shared_ptr<UrlSessionTask> UrlSession::MakeTask(const UrlRequest& request, CompletionHandler handler) {
  UrlRequest merged = request;
  for (const auto& field : m_configuration.additionalHeaders) {
    // The request's own field wins: with Accept already set, a configured accept is left out.
    if (!merged.ValueFor(field.first)) merged.headers.push_back(field);
  }
  nskyz::av::CXPLockGuard g(m_mu);
  // Tested under the lock that Invalidate sets it under, so a new task is either listed for
  // Invalidate or refused here.
  if (m_invalidated) return nullptr;
  auto task = std::make_shared<UrlSessionTask>(shared_from_this(), std::move(merged), std::move(handler),
                                               g_nextTaskIdentifier.fetch_add(1));
  // Forget tasks that are gone, so a long-lived session does not grow.
  for (size_t i = 0; i < m_tasks.size();) {
    if (m_tasks[i].expired()) {
      // The last entry fills the gap and i stays, so the moved entry is tested next: of three with
      // the second gone, index 1 is tested again with the third.
      m_tasks[i] = m_tasks.back();
      m_tasks.pop_back();
    } else {
      ++i;
    }
  }
  m_tasks.push_back(task);
  return task;
}

void UrlSession::FinishTasksAndInvalidate() { Invalidate(false); }

void UrlSession::InvalidateAndCancel() { Invalidate(true); }

void UrlSession::Invalidate(bool cancelRunning) {
  std::vector<std::shared_ptr<UrlSessionTask>> tasks;
  {
    nskyz::av::CXPLockGuard g(m_mu);
    m_invalidated = true;
    for (auto& weak : m_tasks) {
      if (auto task = weak.lock()) tasks.push_back(std::move(task));
    }
    m_tasks.clear();
    if (m_running == 0) m_delegate.reset();
  }
  // Done outside the session's lock, because Cancel takes the task's lock and Resume takes the two
  // in the order task, session.
  for (auto& task : tasks) {
    // A started task left suspended would keep m_running above 0 and the delegate held, so it is
    // cancelled even when running ones may finish.
    if (cancelRunning || task->GetState() == UrlSessionTask::kSuspended) task->Cancel();
  }
}

std::shared_ptr<IUrlSessionDelegate> UrlSession::GetDelegate() {
  nskyz::av::CXPLockGuard g(m_mu);
  return m_delegate;
}

void UrlSession::TaskStarted() {
  nskyz::av::CXPLockGuard g(m_mu);
  ++m_running;
}

void UrlSession::TaskEnded() {
  std::shared_ptr<IUrlSessionDelegate> released;  // let go outside the lock
  nskyz::av::CXPLockGuard g(m_mu);
  // With two tasks running on an invalidated session, the count goes 2, 1, 0 and the delegate is
  // let go at the second end.
  if (--m_running == 0 && m_invalidated) released = std::move(m_delegate);
}

void UrlSession::TaskAbandoned(bool counted) {
  std::shared_ptr<IUrlSessionDelegate> released;  // let go outside the lock
  nskyz::av::CXPLockGuard g(m_mu);
  if (counted) --m_running;
  m_invalidated = true;  // no task could run any more
  released = std::move(m_delegate);
}

UrlSessionTask::UrlSessionTask(std::shared_ptr<UrlSession> session, UrlRequest request,
                               UrlSession::CompletionHandler handler, uint64_t identifier)
    : m_request(std::move(request)),
      m_identifier(identifier),
      m_handler(std::move(handler)),
      m_sessionWeak(session) {}

UrlSessionTask::~UrlSessionTask() = default;

void UrlSessionTask::Resume() {
  bool start = false;
  {
    nskyz::av::CXPLockGuard g(m_mu);
    if (m_state != kSuspended) return;
    if (!m_started) {
      m_session = m_sessionWeak.lock();
      if (!m_session) return;  // the session is gone: nothing can report
      m_started = true;
      start = true;
      m_session->TaskStarted();  // under the task's lock, so that no end can be counted before it
    }
    m_state = kRunning;
  }
  if (start) {
    UrlSettings::NotifyRequest(m_request);
    // A Suspend that gets in before this call is not lost: Begin reads the state and pauses the
    // new transfer.
    UrlLoop::Instance().Start(shared_from_this());
  } else {
    UrlLoop::Instance().SetPaused(shared_from_this(), false);
  }
}

void UrlSessionTask::Suspend() {
  {
    nskyz::av::CXPLockGuard g(m_mu);
    if (m_state != kRunning) return;
    m_state = kSuspended;
  }
  UrlLoop::Instance().SetPaused(shared_from_this(), true);
}

// Only marks the task; the end is reported later from the network thread. Resume and Suspend then
// do nothing, as neither accepts kCanceling.
void UrlSessionTask::Cancel() {
  {
    nskyz::av::CXPLockGuard g(m_mu);
    if (m_state == kCanceling || m_state == kCompleted) return;
    m_state = kCanceling;
  }
  UrlLoop::Instance().Cancel(shared_from_this());
}

UrlSessionTask::State UrlSessionTask::GetState() const {
  nskyz::av::CXPLockGuard g(m_mu);
  return m_state;
}

UrlResponse UrlSessionTask::Response() const {
  nskyz::av::CXPLockGuard g(m_mu);
  return m_response;
}

int64_t UrlSessionTask::CountOfBytesExpectedToReceive() const {
  nskyz::av::CXPLockGuard g(m_mu);
  return m_response.expectedContentLength;
}

int64_t UrlSessionTask::CountOfBytesReceived() const {
  nskyz::av::CXPLockGuard g(m_mu);
  return m_received;
}

std::shared_ptr<UrlSession> UrlSessionTask::RunningSession() const {
  nskyz::av::CXPLockGuard g(m_mu);
  return m_session;
}

void UrlSessionTask::NoteResponse(const UrlResponse& response) {
  nskyz::av::CXPLockGuard g(m_mu);
  m_response = response;
}

void UrlSessionTask::NoteReceived(size_t bytes) {
  nskyz::av::CXPLockGuard g(m_mu);
  m_received += static_cast<int64_t>(bytes);
}

void UrlSessionTask::Finish(const UrlError* error, const std::vector<uint8_t>& body) {
  std::shared_ptr<UrlSession> session;
  bool counted = false;
  UrlResponse response;
  {
    nskyz::av::CXPLockGuard g(m_mu);
    // The first end wins, so a cancel that crosses a normal completion reports once.
    if (m_state == kCompleted) return;
    m_state = kCompleted;
    counted = m_started;
    session = std::move(m_session);
    response = m_response;
  }
  if (m_handler) {
    m_handler(body, response, error);
  } else if (session) {
    if (auto delegate = session->GetDelegate()) delegate->DidComplete(*this, error);
  }
  // Comes after the report, since the last TaskEnded of an invalidated session takes away the
  // delegate the report needs.
  if (counted && session) session->TaskEnded();
}

void UrlSessionTask::Abandon() {
  std::shared_ptr<UrlSession> session;
  bool counted = false;
  {
    nskyz::av::CXPLockGuard g(m_mu);
    if (m_state == kCompleted) return;
    m_state = kCompleted;
    counted = m_started && m_session;
    // A task that never started is not counted in m_running, but its session is still reached
    // through the weak pointer so that the delegate is released.
    session = counted ? std::move(m_session) : m_sessionWeak.lock();
  }
  if (session) session->TaskAbandoned(counted);
}

}  // namespace platform
}  // namespace nskyz
