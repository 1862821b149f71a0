// proxy_factories.h: the factories of the proxy connectors and the SOCKS5 UDP socket, for the socket
// factories' proxy types 1 and 2, and a connector factory that follows the process-wide settings.
// Threads: call on the IO task thread that will serve the new object; the caller owns it.
#pragma once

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

// Type 0 direct, 1 HTTP CONNECT, 2 SOCKS5; null for other types or refused settings.
CXPITCPCnnSocket* XPCreateProxyTCPConnector(unsigned char type, const char* host, unsigned short port,
                                            const char* user, const char* password);
// Types 0 and 1 direct, 2 through a SOCKS5 relay; null otherwise.
CXPIUDPSocket* XPCreateProxyUDPConnector(unsigned char type, const char* host, unsigned short port,
                                         const char* user, const char* password);
// The same with the process-wide proxy settings.
CXPITCPCnnSocket* XPCreateGlobalProxyTCPConnector();
CXPIUDPSocket* XPCreateGlobalProxyUDPSocket();

}  // namespace av
}  // namespace nskyz
