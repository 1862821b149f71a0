#include "transport/sockets/xp_gobal_proxy_info.h"

#include "foundation/sys/xp_syslog.h"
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

CXPITCPCnnSocket* XPCreateProxyCnnTCPSocket(unsigned char type, const char* /*host*/, unsigned short /*port*/,
                                            const char* /*user*/, const char* /*password*/) {
  if (type == XPProxyType_None) return XPCreateNoneProxyCnnTCPSocket();
  xpsyslog(1, "xptcpsocket", __LINE__, "proxy type %d has no connector in this build", type);
  return nullptr;
}

CXPITCPCnnSocket* XPCreateCnnTCPSocket() {
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  return XPCreateProxyCnnTCPSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str());
}

CXPIUDPSocket* XPCreateNoneProxyUDPSocket() { return new CXPUDPSocket(); }

CXPIUDPSocket* XPCreateProxyUDPSocket(unsigned char type, const char* /*host*/, unsigned short /*port*/,
                                      const char* /*user*/, const char* /*password*/) {
  if (type == XPProxyType_None || type == XPProxyType_Http) return XPCreateNoneProxyUDPSocket();
  xpsyslog(1, "xpudpsocket", __LINE__, "proxy type %d has no UDP socket in this build", type);
  return nullptr;
}

CXPIUDPSocket* XPCreateUDPSocket() {
  const tagXPGobalProxyInfo& p = g_GobalProxyInfo;
  return XPCreateProxyUDPSocket(p.type, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str());
}

}  // namespace av
}  // namespace nskyz
