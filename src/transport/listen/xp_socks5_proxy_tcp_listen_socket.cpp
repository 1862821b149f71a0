#include "transport/listen/xp_socks5_proxy_tcp_listen_socket.h"

#include "transport/proxy/proxy_secret.h"

namespace nskyz {
namespace av {

CXPSocks5ProxyTCPListenSocket::CXPSocks5ProxyTCPListenSocket() { m_client.SetSink(this); }

// The proxy record wipes its credentials as it goes.
CXPSocks5ProxyTCPListenSocket::~CXPSocks5ProxyTCPListenSocket() = default;

int CXPSocks5ProxyTCPListenSocket::SetProxyInfo(const char* host, unsigned short port, const char* user,
                                                const char* password) {
  return m_proxy.Set(host, port, user, password);
}

int CXPSocks5ProxyTCPListenSocket::Listen(unsigned int /*ip*/, unsigned short /*port*/,
                                          unsigned int timeoutMs, int /*backlog*/) {
  m_accepted = 0;
  {
    tagSock5ProxyInfo info;
    info.proxyHost = m_proxy.host;
    info.proxyPort = m_proxy.port;
    info.user = m_proxy.user;
    info.password = m_proxy.password;
    m_client.SetProxyInfo(info);
  }  // the temporary wipes its copy of the credentials
  m_proxy.ForgetCredentials();
  m_timeoutMs = timeoutMs;
  m_client.Sock5Bind(timeoutMs);
  return 1;
}

int CXPSocks5ProxyTCPListenSocket::GetSocketName(unsigned int& ip, unsigned short& port) {
  unsigned int a = 0;
  unsigned short p = 0;
  m_client.GetOuterProxyInfo(a, p);
  ip = a;
  port = p;
  return a != 0 && p != 0 ? 1 : 0;
}

int CXPSocks5ProxyTCPListenSocket::Attach(long long /*fd*/, unsigned int /*timeoutMs*/) { return 0; }

long long CXPSocks5ProxyTCPListenSocket::Accept() {
  if (!m_accepted) return -1;
  m_accepted = 0;
  return m_client.Detach();
}

int CXPSocks5ProxyTCPListenSocket::Close() {
  m_accepted = 0;
  m_client.Close();
  return 1;
}

void CXPSocks5ProxyTCPListenSocket::Fail() {
  Close();
  // The sink may delete this socket; nothing touches it afterwards.
  if (m_sink) m_sink->OnClose(this);
}

void CXPSocks5ProxyTCPListenSocket::OnSock5Bind(unsigned char result) {
  if (!result) {
    Fail();
    return;
  }
  unsigned int ip = 0;
  unsigned short port = 0;
  m_client.GetOuterProxyInfo(ip, port);
  if (m_sink) m_sink->OnListen(ip, port, this);
}

void CXPSocks5ProxyTCPListenSocket::OnSock5Accept(unsigned char result) {
  if (!result) {
    Fail();
    return;
  }
  m_accepted = 1;
  if (m_sink) m_sink->OnAccept(this);
}

}  // namespace av
}  // namespace nskyz
