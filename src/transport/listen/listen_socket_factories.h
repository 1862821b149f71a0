// listen_socket_factories.h: the factories of the listening sockets.
// Threads: call on the IO task thread that will serve the new socket; the caller owns it.
#pragma once

#include "transport/listen/xpi_tcp_listen_socket.h"

namespace nskyz {
namespace av {

CXPITCPListenSocket* XPCreateNoneProxyTCPListenSocket();
// Types 0 and 1 listen locally (an HTTP proxy cannot listen); 2 listens at the SOCKS5 proxy, null when
// its settings are refused; other types give null.
CXPITCPListenSocket* XPCreateProxyTCPListenSocket(unsigned char type, const char* host, unsigned short port,
                                                  const char* user, const char* password);
// The same with the process-wide proxy settings.
CXPITCPListenSocket* XPCreateTCPListenSocket();

}  // namespace av
}  // namespace nskyz
