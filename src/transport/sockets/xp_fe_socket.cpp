#include "transport/sockets/xp_fe_socket.h"

#include <unistd.h>

#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"
#include "foundation/task/xp_task_io.h"

namespace nskyz {
namespace av {

namespace {
constexpr uint32_t kAllInterest = kFeRead | kFeWrite;

uint32_t InterestBits(FESOCKET_EVNET event) {
  if (event == FESOCKET_EVENT_ACCEPT) return kFeRead;
  return static_cast<uint32_t>(event) & kAllInterest;
}
}  // namespace

void CFEventProxy::OnEvent(xpfe* /*table*/, long long /*fd*/, uint32_t events, void* user) {
  auto* proxy = static_cast<CFEventProxy*>(user);
  proxy->AddRef();
  CXPFESocket* host = proxy->m_host;
  if (events & kFeError) {
    if (host && host->GetSink()) {
      CXPFESocketSink* sink = host->GetSink();
      host->Close();
      sink->OnClose();
    }
  } else {
    // The host is re-read before each step: a callback may have destroyed the socket.
    if ((events & kFeRead) && (host = proxy->m_host)) {
      host->HandleRead();
      if ((host = proxy->m_host)) host->EndRead();
    }
    if ((events & kFeWrite) && (host = proxy->m_host) && host->GetSink()) host->GetSink()->OnSend();
    if ((events & kFeTimeout) && (host = proxy->m_host) && host->GetSink()) host->GetSink()->OnTimeout();
  }
  proxy->Release();
}

void CFEventProxy::OnRelease(xpfe* /*table*/, long long /*fd*/, void* user) {
  static_cast<CFEventProxy*>(user)->Release();
}

CXPFESocket::CXPFESocket()
    : m_fe(CXPTaskIO::GetFevent()), m_proxy(new CFEventProxy(this)), m_task(CXPTaskBase::GetCurrentTask()) {
  if (m_task) m_task->AddRef();
}

CXPFESocket::~CXPFESocket() {
  OnOwnerThread("~CXPFESocket");
  m_proxy->SetHost(nullptr);
  Close();
  m_proxy->Release();
  if (m_task) m_task->Release();
}

bool CXPFESocket::OnOwnerThread(const char* what) const {
  if (!m_task || m_task->IsCurrentThread()) return true;
  XP_SYSLOG(esyslog_error, "xpsocket", "%s called off the socket's task thread", what);
  return false;
}

void CXPFESocket::RemoveRegistration() {
  if (m_fe && m_fd >= 0 && xpfe_is_added(m_fe, m_fd)) xpfe_unset(m_fe, m_fd, kAllInterest);
}

int CXPFESocket::Attach(long long fd) {
  const int r = Close();
  EndRead();
  m_fd = fd;
  return r;
}

long long CXPFESocket::Detach() {
  EndRead();
  if (m_fd < 0) return -1;
  RemoveRegistration();
  const long long fd = m_fd;
  m_fd = -1;
  return fd;
}

int CXPFESocket::Close() {
  EndRead();
  if (m_fd < 0) return 0;
  RemoveRegistration();
  // Without a table the descriptor is closed all the same: nothing else would ever close it.
  const bool closed = xpsocket_close(m_fd);
  m_fd = -1;
  return closed ? 1 : 0;
}

int CXPFESocket::SelectEvent(FESOCKET_EVNET event, unsigned char remove) {
  if (m_fd < 0 || !m_fe || !OnOwnerThread("SelectEvent")) return 0;
  if (event == FESOCKET_EVENT_ACCEPT) m_acceptMode = remove ? 0 : 1;
  const uint32_t bits = InterestBits(event);
  if (bits == 0) return 0;
  if (remove) return xpfe_unset(m_fe, m_fd, bits) == 0 ? 1 : 0;
  feitem* item = m_fe->items.find(m_fd);
  if (item == m_fe->items.end()) {
    m_proxy->AddRef();  // the table's reference, dropped by OnRelease
    if (xpfe_add(m_fe, m_fd, bits, bits & kFeRead, &CFEventProxy::OnEvent, m_proxy,
                 &CFEventProxy::OnRelease) != 0) {
      m_proxy->Release();
      return 0;
    }
    return 1;
  }
  // Readable interest stays after it fires, also when added to an existing registration.
  item->persistent |= bits & kFeRead;
  return xpfe_set(m_fe, m_fd, bits) == 0 ? 1 : 0;
}

int CXPFESocket::SelectEventOnce(FESOCKET_EVNET event, unsigned int timeoutMs) {
  if (m_fd < 0 || !m_fe || !OnOwnerThread("SelectEventOnce")) return 0;
  m_acceptMode = event == FESOCKET_EVENT_ACCEPT ? 1 : 0;
  const uint32_t bits = InterestBits(event);
  if (bits == 0) return 0;
  // Each exchange step waits once more on a descriptor that may still be registered: that is
  // expected, so the old registration goes first and the table's refusal stays a real fault.
  RemoveRegistration();
  m_proxy->AddRef();
  const int rc =
      xpfe_addonce(m_fe, m_fd, bits, &CFEventProxy::OnEvent, m_proxy, timeoutMs, &CFEventProxy::OnRelease);
  if (rc != 0) {
    m_proxy->Release();
    return 0;
  }
  return 1;
}

int CXPFESocket::SelectEventOnceUntil(FESOCKET_EVNET event, uint64_t deadlineTick) {
  const uint64_t now = NowMs();
  if (now >= deadlineTick) return 0;
  const uint64_t left = deadlineTick - now;
  return SelectEventOnce(event, left > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<unsigned int>(left));
}

uint32_t CXPFESocket::UnreadBytes() {
  if (m_fd < 0) return 0;
  if (m_readyBytes >= 0) return static_cast<uint32_t>(m_readyBytes);
  return xpsocket_getunreaddatalen(m_fd);
}

void CXPFESocket::NoteRead(int got) {
  if (m_readyBytes < 0) return;
  // A failed read, or more than counted: the count is no longer known.
  m_readyBytes = got < 0 || got > m_readyBytes ? -1 : m_readyBytes - got;
}

uint64_t CXPFESocket::NowMs() const { return m_fe ? m_fe->clock.Now() : xp_gettickcount(); }

void CXPFESocket::HandleRead() {
  if (!m_sink) return;
  if (m_acceptMode || !m_checkClose) {
    m_sink->OnRecv();
    return;
  }
  const uint32_t ready = xpsocket_getunreaddatalen(m_fd);
  if (ready > 0) {
    m_readyBytes = ready;
    m_sink->OnRecv();  // may destroy this socket
    return;
  }
  // Readable with nothing to read: the peer has closed.
  CXPFESocketSink* sink = m_sink;
  Close();
  sink->OnClose();
}

}  // namespace av
}  // namespace nskyz
