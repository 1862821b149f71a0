#include "transport/sockets/xp_udp_socket.h"

#include <errno.h>

#include <new>

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"

#define UDP_LOG(level, ...) XP_SYSLOG(level, "xpudpsocket", __VA_ARGS__)

namespace nskyz {
namespace av {

CXPUDPSocket::CXPUDPSocket() {
  m_fesocket.SetSink(this);
  m_fesocket.SetCheckClose(0);  // a datagram socket has no peer close to detect
}

CXPUDPSocket::~CXPUDPSocket() = default;

void CXPUDPSocket::RaiseBuffers() {
  int size = 0;
  if (xpsocket_getsendbufsize(m_fd, &size) && size < static_cast<int>(kRecvBufferBytes)) {
    xpsocket_setsendbufsize(m_fd, kRecvBufferBytes);
    xpsocket_getsendbufsize(m_fd, &size);
  }
  int rsize = 0;
  if (xpsocket_getrecvbufsize(m_fd, &rsize) && rsize < static_cast<int>(kRecvBufferBytes)) {
    xpsocket_setrecvbufsize(m_fd, kRecvBufferBytes);
    xpsocket_getrecvbufsize(m_fd, &rsize);
  }
  UDP_LOG(3, "Udp Create sendbufsize[%d] recvbufsize[%d] port[%d]", size, rsize, m_boundPort);
}

int CXPUDPSocket::Create(unsigned int /*timeoutMs*/, unsigned int ip, unsigned short port) {
  const long long fd = xpsocket_create(false, 0);
  if (fd < 0) return 0;
  unsigned int boundIp = 0;
  unsigned short boundPort = 0;
  if (!xpsocket_bind(fd, ip, port) || !xpsocket_getsockname(fd, &boundIp, &boundPort)) {
    xpsocket_close(fd);
    return 0;
  }
  m_boundIp = boundIp;
  m_boundPort = boundPort;
  Attach(fd);
  RaiseBuffers();
  if (m_sink) m_sink->OnBind(1, boundIp ? boundIp : xpnet_getlocalip(), boundPort, this);
  return 1;
}

void CXPUDPSocket::SetSink(CXPIUDPSocketSink* sink) {
  m_sink = sink;
  if (m_sink && m_fd >= 0) m_fesocket.SelectEvent(FESOCKET_EVENT_READ, 0);
}

int CXPUDPSocket::Attach(long long fd) {
  const int r = m_fesocket.Attach(fd);
  m_fd = fd;
  m_fesocket.SelectEvent(FESOCKET_EVENT_READ, 0);
  return r;
}

long long CXPUDPSocket::Detach() {
  m_fd = -1;
  return m_fesocket.Detach();
}

int CXPUDPSocket::SendTo(const char* ip, unsigned short port, const unsigned char* data, unsigned int len) {
  return xpsocket_sendto(m_fd, data, len, ip, port);
}

int CXPUDPSocket::SendTo(unsigned int ip, unsigned short port, const unsigned char* data, unsigned int len) {
  return xpsocket_sendto(m_fd, data, len, ip, port);
}

int CXPUDPSocket::RecvFrom(unsigned char* buf, unsigned int size, unsigned int& ip, unsigned short& port) {
  return xpsocket_recvfrom(m_fd, buf, size, &ip, &port);
}

int CXPUDPSocket::SetSendBufferSize(int bytes) { return xpsocket_setsendbufsize(m_fd, bytes) ? 1 : 0; }
int CXPUDPSocket::SetRecvBufferSize(int bytes) { return xpsocket_setrecvbufsize(m_fd, bytes) ? 1 : 0; }
int CXPUDPSocket::GetSocketName(unsigned int& ip, unsigned short& port) {
  return xpsocket_getsockname(m_fd, &ip, &port) ? 1 : 0;
}
int CXPUDPSocket::SelectEvent(XPSOCKET_EVNET event, unsigned char remove) {
  return m_fesocket.SelectEvent(event, remove);
}

int CXPUDPSocket::Close() {
  m_fd = -1;
  return m_fesocket.Close();
}

void CXPUDPSocket::OnRecv() {
  if (!m_sink) {
    // Stop watching until a sink is set; the datagram stays queued.
    m_fesocket.SelectEvent(FESOCKET_EVENT_READ, 1);
    return;
  }
  if (!m_recvBuf) {
    m_recvBuf.reset(new (std::nothrow) unsigned char[m_recvBufSize]);
    if (!m_recvBuf) {
      UDP_LOG(1, "malloc recvbuf fail len[%u]", m_recvBufSize);
      return;
    }
  }
  unsigned int ip = 0;
  unsigned short port = 0;
  const int n = xpsocket_recvfrom(m_fd, m_recvBuf.get(), m_recvBufSize, &ip, &port);
  if (n > 0) {
    m_sink->OnRecv(m_recvBuf.get(), static_cast<unsigned int>(n), ip, port, this);
    return;
  }
  // An empty datagram is a datagram, not a fault; nothing waiting is a spurious wake-up.
  if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
  Close();
  if (!RecoverSocket()) UDP_LOG(1, "Udp RecoverSocket fail port[%d] ?????????", m_boundPort);
}

int CXPUDPSocket::RecoverSocket() {
  const long long fd = xpsocket_create(false, 0);
  if (fd < 0) return 0;
  unsigned int ip = 0;
  unsigned short port = 0;
  if (!xpsocket_bind(fd, m_boundIp, m_boundPort) || !xpsocket_getsockname(fd, &ip, &port)) {
    xpsocket_close(fd);
    return 0;
  }
  Attach(fd);
  RaiseBuffers();
  UDP_LOG(3, "Udp RecoverSocket success port[%d] !!", m_boundPort);
  return 1;
}

}  // namespace av
}  // namespace nskyz
