#include "transport/sockets/xp_tcp_socket.h"

#include <fcntl.h>

#include "foundation/net/xpsocket.h"

namespace nskyz {
namespace av {

CXPTCPSocket::CXPTCPSocket() { m_fesocket.SetSink(this); }

CXPTCPSocket::~CXPTCPSocket() = default;

int CXPTCPSocket::Attach(long long fd) {
  // A blocking descriptor would stall every socket of the task: every operation here is one
  // non-blocking call.
  if (fd >= 0) {
    const int flags = fcntl(static_cast<int>(fd), F_GETFL, 0);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(static_cast<int>(fd), F_SETFL, flags | O_NONBLOCK);
  }
  const int r = m_fesocket.Attach(fd);
  m_fd = fd;
  m_fesocket.SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  return r;
}

long long CXPTCPSocket::Detach() {
  m_fd = -1;
  return m_fesocket.Detach();
}

int CXPTCPSocket::Send(const unsigned char* data, unsigned int len) {
  if (!data || len == 0 || m_fd < 0) return -1;
  m_fesocket.SelectEvent(FESOCKET_EVENT_READWRITE, 0);
  return xpsocket_send(m_fd, data, len);
}

int CXPTCPSocket::Recv(unsigned char* buf, unsigned int len) {
  if (!buf || len == 0 || m_fd < 0) return -1;
  const int got = xpsocket_recv(m_fd, buf, len);
  m_fesocket.NoteRead(got);
  return got;
}

unsigned int CXPTCPSocket::GetUnReadDataLen() { return m_fd < 0 ? 0 : m_fesocket.UnreadBytes(); }

int CXPTCPSocket::SetSendBufferSize(int bytes) { return xpsocket_setsendbufsize(m_fd, bytes) ? 1 : 0; }
int CXPTCPSocket::GetSendBufferSize(int& bytes) { return xpsocket_getsendbufsize(m_fd, &bytes) ? 1 : 0; }
int CXPTCPSocket::SetRecvBufferSize(int bytes) { return xpsocket_setrecvbufsize(m_fd, bytes) ? 1 : 0; }
int CXPTCPSocket::GetRecvBufferSize(int& bytes) { return xpsocket_getrecvbufsize(m_fd, &bytes) ? 1 : 0; }
int CXPTCPSocket::SetNoDelay(unsigned char on) { return xpsocket_setnodelay(m_fd, on != 0) ? 1 : 0; }

int CXPTCPSocket::GetSocketName(unsigned int& ip, unsigned short& port) {
  return xpsocket_getsockname(m_fd, &ip, &port) ? 1 : 0;
}
int CXPTCPSocket::GetPeerName(unsigned int& ip, unsigned short& port) {
  return xpsocket_getpeername(m_fd, &ip, &port) ? 1 : 0;
}
int CXPTCPSocket::GetSocketName(xp::strutf8& ip, unsigned short& port) {
  return xpsocket_getsockname6(m_fd, ip, port) ? 1 : 0;
}
int CXPTCPSocket::GetPeerName(xp::strutf8& ip, unsigned short& port) {
  return xpsocket_getpeername6(m_fd, ip, port) ? 1 : 0;
}

int CXPTCPSocket::SelectEvent(XPSOCKET_EVNET event, unsigned char remove) {
  return m_fesocket.SelectEvent(event, remove);
}

int CXPTCPSocket::Close() {
  m_fd = -1;
  return m_fesocket.Close();
}

void CXPTCPSocket::OnRecv() {
  if (m_sink) m_sink->OnRecv(this);
}

void CXPTCPSocket::OnSend() {
  if (m_sink) m_sink->OnSend(this);
}

void CXPTCPSocket::OnClose() {
  m_fd = -1;
  if (m_sink) m_sink->OnClose(this);
}

CXPITCPSocket* XPCreateTCPSocket() { return new CXPTCPSocket(); }

}  // namespace av
}  // namespace nskyz
