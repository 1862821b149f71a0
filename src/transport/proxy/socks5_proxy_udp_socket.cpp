#include "transport/proxy/socks5_proxy_udp_socket.h"

#include <cstring>
#include <new>

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"
#include "transport/proxy/proxy_secret.h"

namespace nskyz {
namespace av {

namespace {
constexpr const char* kTag = "xpsocks_proxy";
constexpr uint8_t kAddrIpv4 = 1;
constexpr uint8_t kAddrDomain = 3;
constexpr unsigned int kMaxNameBytes = 255;
}  // namespace

CXPSocks5ProxyUDPSocket::CXPSocks5ProxyUDPSocket() {
  m_fesocket.SetSink(this);
  // An empty datagram is not a peer close; anyone could send one.
  m_fesocket.SetCheckClose(0);
  m_client.SetSink(this);
}

// The proxy record wipes its credentials as it goes.
CXPSocks5ProxyUDPSocket::~CXPSocks5ProxyUDPSocket() = default;

int CXPSocks5ProxyUDPSocket::SetProxyInfo(const char* host, unsigned short port, const char* user,
                                          const char* password) {
  return m_proxy.Set(host, port, user, password);
}

int CXPSocks5ProxyUDPSocket::Create(unsigned int timeoutMs, unsigned int ip, unsigned short port) {
  const long long fd = xpsocket_create(false, 0);
  if (fd < 0) return 0;
  uint32_t boundIp = 0;
  uint16_t boundPort = 0;
  if (!xpsocket_bind(fd, ip, port) || !xpsocket_getsockname(fd, &boundIp, &boundPort)) {
    xpsocket_close(fd);
    return 0;
  }
  m_fesocket.Attach(fd);
  m_fd = fd;
  int sendSize = 0, recvSize = 0;
  if (xpsocket_getsendbufsize(fd, &sendSize) && sendSize < static_cast<int>(kBufferBytes)) {
    xpsocket_setsendbufsize(fd, kBufferBytes);
    xpsocket_getsendbufsize(fd, &sendSize);
  }
  if (xpsocket_getrecvbufsize(fd, &recvSize) && recvSize < static_cast<int>(kBufferBytes)) {
    xpsocket_setrecvbufsize(fd, kBufferBytes);
    xpsocket_getrecvbufsize(fd, &recvSize);
  }
  XP_SYSLOG(esyslog_notice, kTag, "Udp Create sendbufsize[%d] recvbufsize[%d]", sendSize, recvSize);

  {
    tagSock5ProxyInfo info;
    info.proxyHost = m_proxy.host;
    info.proxyPort = m_proxy.port;
    info.user = m_proxy.user;
    info.password = m_proxy.password;
    info.destPort = boundPort;
    m_client.SetProxyInfo(info);
  }
  m_proxy.ForgetCredentials();
  m_client.Sock5Udp(timeoutMs);
  return 1;
}

void CXPSocks5ProxyUDPSocket::OnSock5Udp(unsigned char result, unsigned int ip, unsigned short port) {
  if (!result) {
    if (m_sink) m_sink->OnBind(0, 0, 0, this);
    return;
  }
  // A relay named as 0.0.0.0 is the proxy's own address (RFC 1928 section 6).
  m_relayIp = ip ? ip : m_client.GetProxyPeerIp();
  m_relayPort = port;
  char text[16];
  m_relayHost = xpnet_iptostr(m_relayIp, text, sizeof text);
  uint32_t localIp = 0;
  uint16_t localPort = 0;
  if (m_relayIp == 0 || m_relayPort == 0 || !xpsocket_getsockname(m_fd, &localIp, &localPort) ||
      !m_fesocket.SelectEvent(FESOCKET_EVENT_READ, 0)) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 UDP association unusable");
    if (m_sink) m_sink->OnBind(0, 0, 0, this);
    return;
  }
  if (localIp == 0) localIp = xpnet_getlocalip();
  if (m_sink) m_sink->OnBind(1, localIp, localPort, this);
}

unsigned int CXPSocks5ProxyUDPSocket::BuildHeader(const char* ip, unsigned short port, unsigned char* out,
                                                  unsigned int size) {
  if (!ip || !*ip || !out || size < kIpv4HeaderBytes) return 0;
  unsigned int n = 0;
  out[n++] = 0;
  out[n++] = 0;
  out[n++] = 0;
  if (xpnet_isipv4(ip) && std::strcmp(ip, "255.255.255.255") != 0) {
    const uint32_t a = xpnet_strtoip(ip);
    out[n++] = kAddrIpv4;
    std::memcpy(out + n, &a, 4);
    n += 4;
  } else {
    const size_t len = std::strlen(ip);
    if (len > kMaxNameBytes || size < 7 + len) return 0;
    out[n++] = kAddrDomain;
    out[n++] = static_cast<unsigned char>(len);
    std::memcpy(out + n, ip, len);
    n += static_cast<unsigned int>(len);
  }
  out[n++] = static_cast<unsigned char>(port >> 8);
  out[n++] = static_cast<unsigned char>(port);
  return n;
}

unsigned int CXPSocks5ProxyUDPSocket::ParseHeader(const unsigned char* data, unsigned int len,
                                                  unsigned int& ip, unsigned short& port) {
  if (!data || len <= kIpv4HeaderBytes) return 0;
  if (data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != kAddrIpv4) return 0;
  std::memcpy(&ip, data + 4, 4);
  port = static_cast<unsigned short>((data[8] << 8) | data[9]);
  return kIpv4HeaderBytes;
}

int CXPSocks5ProxyUDPSocket::SendWithHeader(const char* ip, unsigned short port, const unsigned char* data,
                                            unsigned int len) {
  if (!ip || !*ip || port == 0 || !data || len == 0 || m_relayPort == 0) return 0;
  if (!m_sendBuf) {
    m_sendBuf.reset(new (std::nothrow) unsigned char[kBufferBytes]);
    if (!m_sendBuf) {
      XP_SYSLOG(esyslog_error, kTag, "SendTo malloc fail len[%u]", kBufferBytes);
      return 0;
    }
  }
  const unsigned int head = BuildHeader(ip, port, m_sendBuf.get(), kBufferBytes);
  if (head == 0 || len > kBufferBytes - head) return 0;
  std::memcpy(m_sendBuf.get() + head, data, len);
  const int sent = xpsocket_sendto(m_fd, m_sendBuf.get(), head + len, m_relayIp, m_relayPort);
  return sent == static_cast<int>(head + len) ? static_cast<int>(len) : 0;
}

int CXPSocks5ProxyUDPSocket::SendTo(const char* ip, unsigned short port, const unsigned char* data,
                                    unsigned int len) {
  return SendWithHeader(ip, port, data, len);
}

int CXPSocks5ProxyUDPSocket::SendTo(unsigned int ip, unsigned short port, const unsigned char* data,
                                    unsigned int len) {
  if (ip == 0) return 0;
  char text[16];
  return SendWithHeader(xpnet_iptostr(ip, text, sizeof text), port, data, len);
}

int CXPSocks5ProxyUDPSocket::ReceiveFromRelay() {
  if (!m_recvBuf) {
    m_recvBuf.reset(new (std::nothrow) unsigned char[kBufferBytes]);
    if (!m_recvBuf) {
      XP_SYSLOG(esyslog_error, kTag, "malloc recvbuf fail len[%u]", kBufferBytes);
      return 0;
    }
  }
  uint32_t from = 0;
  uint16_t fromPort = 0;
  const int n = xpsocket_recvfrom(m_fd, m_recvBuf.get(), kBufferBytes, &from, &fromPort);
  if (n <= 0) return 0;
  // Only the relay speaks for the peers behind it; anything else could forge the inner sender.
  if (from != m_relayIp || fromPort != m_relayPort) return 0;
  return n;
}

void CXPSocks5ProxyUDPSocket::OnRecv() {
  if (!m_sink) return;
  const int n = ReceiveFromRelay();
  if (n <= 0) return;
  unsigned int ip = 0;
  unsigned short port = 0;
  const unsigned int head = ParseHeader(m_recvBuf.get(), static_cast<unsigned int>(n), ip, port);
  if (head == 0) return;
  m_sink->OnRecv(m_recvBuf.get() + head, static_cast<unsigned int>(n) - head, ip, port, this);
}

int CXPSocks5ProxyUDPSocket::RecvFrom(unsigned char* buf, unsigned int size, unsigned int& ip,
                                      unsigned short& port) {
  if (!buf || size == 0) return 0;
  const int n = ReceiveFromRelay();
  if (n <= 0) return 0;
  unsigned int fromIp = 0;
  unsigned short fromPort = 0;
  const unsigned int head = ParseHeader(m_recvBuf.get(), static_cast<unsigned int>(n), fromIp, fromPort);
  if (head == 0) return 0;
  unsigned int payload = static_cast<unsigned int>(n) - head;
  if (payload > size) payload = size;
  std::memcpy(buf, m_recvBuf.get() + head, payload);
  ip = fromIp;
  port = fromPort;
  return static_cast<int>(payload);
}

int CXPSocks5ProxyUDPSocket::Attach(long long fd) {
  m_fesocket.Attach(fd);
  m_fd = fd;
  return m_fesocket.SelectEvent(FESOCKET_EVENT_READ, 0);
}

long long CXPSocks5ProxyUDPSocket::Detach() {
  m_fd = -1;
  return m_fesocket.Detach();
}

int CXPSocks5ProxyUDPSocket::SetSendBufferSize(int bytes) {
  return xpsocket_setsendbufsize(m_fd, bytes) ? 1 : 0;
}

int CXPSocks5ProxyUDPSocket::SetRecvBufferSize(int bytes) {
  return xpsocket_setrecvbufsize(m_fd, bytes) ? 1 : 0;
}

int CXPSocks5ProxyUDPSocket::GetSocketName(unsigned int& ip, unsigned short& port) {
  uint32_t a = 0;
  uint16_t p = 0;
  if (!xpsocket_getsockname(m_fd, &a, &p)) return 0;
  ip = a;
  port = p;
  return 1;
}

int CXPSocks5ProxyUDPSocket::SelectEvent(XPSOCKET_EVNET event, unsigned char remove) {
  return m_fesocket.SelectEvent(event, remove);
}

int CXPSocks5ProxyUDPSocket::Close() {
  m_fd = -1;
  const int r = m_fesocket.Close();
  m_client.Close();
  return r;
}

}  // namespace av
}  // namespace nskyz
