#include "transport/proxy/socks5_proxy_tcp_cnn_socket.h"

#include "transport/proxy/proxy_secret.h"

namespace nskyz {
namespace av {

CXPSocks5ProxyTCPCnnSocket::CXPSocks5ProxyTCPCnnSocket() { m_client.SetSink(this); }

// The proxy record wipes its credentials as it goes.
CXPSocks5ProxyTCPCnnSocket::~CXPSocks5ProxyTCPCnnSocket() = default;

int CXPSocks5ProxyTCPCnnSocket::SetProxyInfo(const char* host, unsigned short port, const char* user,
                                             const char* password) {
  return m_proxy.Set(host, port, user, password);
}

int CXPSocks5ProxyTCPCnnSocket::Connect(const char* host, unsigned short port, unsigned int timeoutMs) {
  if (!host || port == 0 || timeoutMs == 0) return 0;
  m_targetHost = host;
  m_targetPort = port;
  m_timeoutMs = timeoutMs;
  {
    tagSock5ProxyInfo info;
    info.proxyHost = m_proxy.host;
    info.proxyPort = m_proxy.port;
    info.user = m_proxy.user;
    info.password = m_proxy.password;
    info.destHost = m_targetHost;
    info.destPort = m_targetPort;
    m_client.SetProxyInfo(info);
  }  // the temporary wipes its copy of the credentials
  m_proxy.ForgetCredentials();
  m_client.Sock5Connect(timeoutMs);
  return 1;
}

void CXPSocks5ProxyTCPCnnSocket::CallOnConnect(unsigned char result) {
  if (m_sink) m_sink->OnConnected(result, this, 0);
}

}  // namespace av
}  // namespace nskyz
