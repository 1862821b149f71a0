#include "transport/listen/xp_tcp_listen_socket.h"

#include <fcntl.h>

#include <cerrno>

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"

namespace nskyz {
namespace av {

namespace {
constexpr const char* kTag = "xptcpsocket";

// Accepted descriptors do not inherit the listener's non-blocking mode on Linux; the stream sockets
// they are handed to must never block their task.
bool SetNonBlocking(long long fd) {
  const int flags = fcntl(static_cast<int>(fd), F_GETFL, 0);
  return flags >= 0 && fcntl(static_cast<int>(fd), F_SETFL, flags | O_NONBLOCK) == 0;
}
}  // namespace

CXPTCPListenSocket::CXPTCPListenSocket() { m_fesocket.SetSink(this); }

CXPTCPListenSocket::~CXPTCPListenSocket() { Close(); }

int CXPTCPListenSocket::RegisterAccept() {
  if (m_timeoutMs == kXPListenNoTimeout) return m_fesocket.SelectEvent(FESOCKET_EVENT_ACCEPT, 0);
  return m_fesocket.SelectEventOnce(FESOCKET_EVENT_ACCEPT, m_timeoutMs);
}

int CXPTCPListenSocket::Take(long long fd, unsigned int timeoutMs) {
  m_fesocket.Attach(fd);
  m_fd = fd;
  m_timeoutMs = timeoutMs;
  if (RegisterAccept()) return 1;
  // Not watched, it would never accept: say so now rather than wait for ever.
  XP_SYSLOG(esyslog_error, kTag, "CXPTCPListenSocket cannot watch descriptor %lld", fd);
  Close();
  return 0;
}

int CXPTCPListenSocket::Listen(unsigned int ip, unsigned short port, unsigned int timeoutMs, int backlog) {
  const long long fd = xpsocket_create(true, 0);
  if (fd < 0) return 0;
  uint32_t boundIp = 0;
  uint16_t boundPort = 0;
  if (!xpsocket_bind(fd, ip, port) || !xpsocket_listen(fd, backlog) ||
      !xpsocket_getsockname(fd, &boundIp, &boundPort)) {
    XP_SYSLOG(esyslog_error, kTag, "CXPTCPListenSocket::Listen port %u failed", port);
    xpsocket_close(fd);
    return 0;
  }
  if (!Take(fd, timeoutMs)) return 0;
  if (boundIp == 0) boundIp = xpnet_getlocalip();
  // The sink may delete this socket; nothing touches it afterwards.
  if (m_sink) m_sink->OnListen(boundIp, boundPort, this);
  return 1;
}

int CXPTCPListenSocket::Attach(long long fd, unsigned int timeoutMs) {
  if (fd < 0) return 0;
  return Take(fd, timeoutMs);
}

int CXPTCPListenSocket::GetSocketName(unsigned int& ip, unsigned short& port) {
  uint32_t a = 0;
  uint16_t p = 0;
  if (m_fd < 0 || !xpsocket_getsockname(m_fd, &a, &p)) return 0;
  ip = a ? a : xpnet_getlocalip();
  port = p;
  return 1;
}

void CXPTCPListenSocket::PauseAccepts(int error) {
  if (!m_outOfDescriptors) {
    m_outOfDescriptors = true;
    XP_SYSLOG(esyslog_error, kTag, "accept: no descriptor left (errno %d); accepts pause %u ms at a time",
              error, kAcceptBackoffMs);
  }
  m_paused = true;
  // A listening socket never reports writable, so this wait ends only by its deadline.
  m_fesocket.SelectEventOnce(FESOCKET_EVENT_WRITE, kAcceptBackoffMs);
}

long long CXPTCPListenSocket::Accept() {
  if (m_fd < 0) return -1;
  const long long fd = xpsocket_accept(m_fd);
  if (fd < 0) {
    const int error = errno;
    if (error == EMFILE || error == ENFILE) PauseAccepts(error);
    return -1;
  }
  if (m_outOfDescriptors) {
    m_outOfDescriptors = false;
    XP_SYSLOG(esyslog_notice, kTag, "accept: descriptors are free again");
  }
  if (!SetNonBlocking(fd)) {
    xpsocket_close(fd);
    return -1;
  }
  return fd;
}

int CXPTCPListenSocket::Close() {
  m_timeoutMs = 0;
  m_paused = false;
  m_fd = -1;
  return m_fesocket.Close();
}

void CXPTCPListenSocket::OnRecv() {
  if (m_timeoutMs != kXPListenNoTimeout) RegisterAccept();
  if (m_sink) m_sink->OnAccept(this);
}

void CXPTCPListenSocket::OnClose() {
  // The binding has closed the descriptor already.
  m_fd = -1;
  if (m_sink) m_sink->OnClose(this);
}

void CXPTCPListenSocket::OnTimeout() {
  if (m_paused) {
    m_paused = false;
    RegisterAccept();
    return;
  }
  if (m_sink) m_sink->OnClose(this);
}

}  // namespace av
}  // namespace nskyz
