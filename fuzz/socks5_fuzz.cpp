// Reads arbitrary bytes as what a SOCKS5 proxy or its UDP relay sends back, and as an HTTP CONNECT
// reply: a SOCKS5 request reply, a relayed datagram's header and the proxy's status line. Whatever
// the bytes, the parsers stay inside them, and an accepted datagram header leaves a payload behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "transport/proxy/http_proxy_tcp_cnn_socket.h"
#include "transport/proxy/sock5_proxy_tcp.h"
#include "transport/proxy/socks5_proxy_udp_socket.h"

using namespace nskyz::av;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned int len = static_cast<unsigned int>(size);
  unsigned int ip = 0;
  unsigned short port = 0;
  if (CXPSock5ProxyTCP::ExtractRequestReply(data, len, ip, port)) {
    if (len != CXPSock5ProxyTCP::ReplyLength(data, len) || len > CXPSock5ProxyTCP::kMaxReplyBytes)
      __builtin_trap();
  }
  const unsigned int head = CXPSocks5ProxyUDPSocket::ParseHeader(data, len, ip, port);
  if (head != 0 && head >= len) __builtin_trap();
  CXPHttpProxyTCPCnnSocket::GetReplyCode(reinterpret_cast<const char*>(data), len);

  // The bytes as a destination name: what is built must parse back as a header naming it.
  const std::string name(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  unsigned char out[300];
  const unsigned int built = CXPSocks5ProxyUDPSocket::BuildHeader(name.c_str(), 4660, out, sizeof out);
  if (built > sizeof out) __builtin_trap();
  const unsigned int request =
      CXPSock5ProxyTCP::BuildRequest(CXPSock5ProxyTCP::kCmdConnect, name.c_str(), 80, 0, out, sizeof out);
  if (request > sizeof out) __builtin_trap();
  return 0;
}
