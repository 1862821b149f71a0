// proxy_factories.h: the factories of the proxy connectors and the SOCKS5 UDP socket. The socket
// factories by proxy type (xp_gobal_proxy_info.h) are defined beside them.
// Threads: call on the IO task thread that will serve the new object; the caller owns it.
#pragma once

#include "transport/sockets/xp_gobal_proxy_info.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

// Null when the proxy settings are refused (null host or port 0).
CXPITCPCnnSocket* XPCreateHttpProxyCnnTCPSocket(const char* host, unsigned short port, const char* user,
                                                const char* password);
CXPITCPCnnSocket* XPCreateSocks5ProxyCnnTCPSocket(const char* host, unsigned short port, const char* user,
                                                  const char* password);
CXPIUDPSocket* XPCreateSocks5ProxyUDPSocket(const char* host, unsigned short port, const char* user,
                                            const char* password);

}  // namespace av
}  // namespace nskyz
