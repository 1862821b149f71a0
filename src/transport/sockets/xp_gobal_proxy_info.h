// xp_gobal_proxy_info.h: the process-wide proxy settings and the socket factories that read them.
// Threads: the settings are not synchronised; the host sets them before sockets are created. The
// factories return objects owned by the caller, to be used on the calling IO task's thread.
#pragma once

#include "foundation/str/strutf8.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

enum XPProxyType : unsigned char {
  XPProxyType_None = 0,
  XPProxyType_Http = 1,
  XPProxyType_Socks5 = 2,
};

struct tagXPGobalProxyInfo {
  XPProxyType type = XPProxyType_None;
  xp::strutf8 host;
  unsigned short port = 0;
  xp::strutf8 user;
  xp::strutf8 password;  // sent to the proxy only; never logged
};

extern tagXPGobalProxyInfo g_GobalProxyInfo;

// Stores type and port; a text given non-empty replaces the stored one.
void XPSetGlobalProxyInfo(unsigned char type, const char* host, unsigned short port, const char* user,
                          const char* password);
// Copies the settings out; the texts stay owned by the settings; null outputs are skipped.
void XPGetGlobalProxyInfo(unsigned char& type, const char** host, unsigned short* port, const char** user,
                          const char** password);

CXPITCPCnnSocket* XPCreateNoneProxyCnnTCPSocket();
// Type 0 gives a direct connector, 1 an HTTP CONNECT one, 2 a SOCKS5 one; any other type, or proxy
// settings without host or port, give null. Defined with the proxy connectors.
CXPITCPCnnSocket* XPCreateProxyCnnTCPSocket(unsigned char type, const char* host, unsigned short port,
                                            const char* user, const char* password);
// The same with the process-wide proxy settings.
CXPITCPCnnSocket* XPCreateCnnTCPSocket();

CXPIUDPSocket* XPCreateNoneProxyUDPSocket();
// Types 0 and 1 give a direct UDP socket, 2 one through a SOCKS5 relay; null otherwise.
CXPIUDPSocket* XPCreateProxyUDPSocket(unsigned char type, const char* host, unsigned short port,
                                      const char* user, const char* password);
// The same with the process-wide proxy settings.
CXPIUDPSocket* XPCreateUDPSocket();

}  // namespace av
}  // namespace nskyz
