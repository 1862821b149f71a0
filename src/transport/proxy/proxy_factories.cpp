#include "transport/proxy/proxy_factories.h"

#include "foundation/sys/xp_syslog.h"
#include "transport/proxy/http_proxy_tcp_cnn_socket.h"
#include "transport/proxy/socks5_proxy_tcp_cnn_socket.h"
#include "transport/proxy/socks5_proxy_udp_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"

namespace nskyz {
namespace av {

namespace {

// A new proxy socket with its settings, or null when they are refused.
template <class Socket>
Socket* MakeProxySocket(const char* host, unsigned short port, const char* user, const char* password) {
  auto* s = new Socket();
  if (!s->SetProxyInfo(host, port, user, password)) {
    delete s;
    return nullptr;
  }
  return s;
}

}  // namespace

CXPITCPCnnSocket* XPCreateHttpProxyCnnTCPSocket(const char* host, unsigned short port, const char* user,
                                                const char* password) {
  return MakeProxySocket<CXPHttpProxyTCPCnnSocket>(host, port, user, password);
}

CXPITCPCnnSocket* XPCreateSocks5ProxyCnnTCPSocket(const char* host, unsigned short port, const char* user,
                                                  const char* password) {
  return MakeProxySocket<CXPSocks5ProxyTCPCnnSocket>(host, port, user, password);
}

CXPIUDPSocket* XPCreateSocks5ProxyUDPSocket(const char* host, unsigned short port, const char* user,
                                            const char* password) {
  return MakeProxySocket<CXPSocks5ProxyUDPSocket>(host, port, user, password);
}

CXPITCPCnnSocket* XPCreateProxyCnnTCPSocket(unsigned char type, const char* host, unsigned short port,
                                            const char* user, const char* password) {
  switch (type) {
    case XPProxyType_None:
      return XPCreateNoneProxyCnnTCPSocket();
    case XPProxyType_Http:
      return XPCreateHttpProxyCnnTCPSocket(host, port, user, password);
    case XPProxyType_Socks5:
      return XPCreateSocks5ProxyCnnTCPSocket(host, port, user, password);
    default:
      XP_SYSLOG(esyslog_error, "xptcpsocket", "unknown proxy type %d", type);
      return nullptr;
  }
}

CXPIUDPSocket* XPCreateProxyUDPSocket(unsigned char type, const char* host, unsigned short port,
                                      const char* user, const char* password) {
  if (type == XPProxyType_None || type == XPProxyType_Http) return XPCreateNoneProxyUDPSocket();
  if (type == XPProxyType_Socks5) return XPCreateSocks5ProxyUDPSocket(host, port, user, password);
  XP_SYSLOG(esyslog_error, "xpudpsocket", "unknown proxy type %d", type);
  return nullptr;
}

CXPITCPCnnSocket* XPCreateCnnTCPSocket() {
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  return XPCreateProxyCnnTCPSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str());
}

CXPIUDPSocket* XPCreateUDPSocket() {
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  return XPCreateProxyUDPSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str());
}

}  // namespace av
}  // namespace nskyz
