#include "transport/sockets/xp_gobal_proxy_info.h"

#include "transport/sockets/xp_tcp_cnn_socket.h"
#include "transport/sockets/xp_udp_socket.h"

namespace nskyz {
namespace av {

tagXPGobalProxyInfo g_GobalProxyInfo;

void XPSetGlobalProxyInfo(unsigned char type, const char* host, unsigned short port, const char* user,
                          const char* password) {
  g_GobalProxyInfo.type = static_cast<XPProxyType>(type);
  g_GobalProxyInfo.port = port;
  if (host && *host) g_GobalProxyInfo.host = host;
  if (user && *user) g_GobalProxyInfo.user = user;
  if (password && *password) g_GobalProxyInfo.password = password;
}

void XPGetGlobalProxyInfo(unsigned char& type, const char** host, unsigned short* port, const char** user,
                          const char** password) {
  type = g_GobalProxyInfo.type;
  if (host) *host = g_GobalProxyInfo.host.c_str();
  if (port) *port = g_GobalProxyInfo.port;
  if (user) *user = g_GobalProxyInfo.user.c_str();
  if (password) *password = g_GobalProxyInfo.password.c_str();
}

CXPITCPCnnSocket* XPCreateNoneProxyCnnTCPSocket() { return new CXPTCPCnnSocket(); }

CXPIUDPSocket* XPCreateNoneProxyUDPSocket() { return new CXPUDPSocket(); }

}  // namespace av
}  // namespace nskyz
