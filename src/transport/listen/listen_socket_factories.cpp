#include "transport/listen/listen_socket_factories.h"

#include "transport/listen/xp_socks5_proxy_tcp_listen_socket.h"
#include "transport/listen/xp_tcp_listen_socket.h"
#include "transport/sockets/xp_gobal_proxy_info.h"

namespace nskyz {
namespace av {

CXPITCPListenSocket* XPCreateNoneProxyTCPListenSocket() { return new CXPTCPListenSocket(); }

CXPITCPListenSocket* XPCreateProxyTCPListenSocket(unsigned char type, const char* host, unsigned short port,
                                                  const char* user, const char* password) {
  switch (type) {
    case XPProxyType_None:
    case XPProxyType_Http:
      return XPCreateNoneProxyTCPListenSocket();
    case XPProxyType_Socks5: {
      auto* s = new CXPSocks5ProxyTCPListenSocket();
      if (!s->SetProxyInfo(host, port, user, password)) {
        delete s;
        return nullptr;
      }
      return s;
    }
    default:
      return nullptr;
  }
}

CXPITCPListenSocket* XPCreateTCPListenSocket() {
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  return XPCreateProxyTCPListenSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str());
}

}  // namespace av
}  // namespace nskyz
