#include "transport/proxy/socks5_proxy_tcp_cnn_socket.h"

#include "transport/proxy/proxy_secret.h"

namespace nskyz {
namespace av {

CXPSocks5ProxyTCPCnnSocket::CXPSocks5ProxyTCPCnnSocket() { m_client.SetSink(this); }

CXPSocks5ProxyTCPCnnSocket::~CXPSocks5ProxyTCPCnnSocket() {
  WipeText(m_user);
  WipeText(m_password);
}

int CXPSocks5ProxyTCPCnnSocket::SetProxyInfo(const char* host, unsigned short port, const char* user,
                                             const char* password) {
  if (!host || port == 0) return 0;
  m_proxyHost = host;
  m_proxyPort = port;
  if (user) m_user = user;
  if (password) m_password = password;
  return 1;
}

int CXPSocks5ProxyTCPCnnSocket::Connect(const char* host, unsigned short port, unsigned int timeoutMs) {
  if (!host || port == 0 || timeoutMs == 0) return 0;
  m_targetHost = host;
  m_targetPort = port;
  m_timeoutMs = timeoutMs;
  {
    tagSock5ProxyInfo info;
    info.proxyHost = m_proxyHost;
    info.proxyPort = m_proxyPort;
    info.user = m_user;
    info.password = m_password;
    info.destHost = m_targetHost;
    info.destPort = m_targetPort;
    m_client.SetProxyInfo(info);
  }  // the temporary wipes its copy of the credentials
  WipeText(m_user);
  WipeText(m_password);
  m_client.Sock5Connect(timeoutMs);
  return 1;
}

void CXPSocks5ProxyTCPCnnSocket::CallOnConnect(unsigned char result) {
  if (m_sink) m_sink->OnConnected(result, this, 0);
}

}  // namespace av
}  // namespace nskyz
