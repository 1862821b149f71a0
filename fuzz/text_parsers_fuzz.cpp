// The small text parsers outside input reaches: the kernel's route tables, address texts, the target
// of an HTTP CONNECT and the reply to a WebSocket opening handshake. Whatever the text, nothing reads
// past it, and what is accepted keeps its rules: an IPv4 text prints back to the same address, a
// CONNECT target holds no space or control byte, a reply naming the right accept is taken.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/net/xpnet.h"
#include "transport/proxy/http_proxy_tcp_cnn_socket.h"
#include "transport/websocket/web_socket.h"

using namespace nskyz::av;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* t = text.c_str();  // up to the first NUL, as the parsers see it

  in_addr gw{};
  getdefaultgateway_fromtable(t, &gw);
  in6_addr gw6{};
  getdefaultgateway6_fromtable(t, &gw6);

  if (xpnet_isipv4(t)) {
    const uint32_t a = xpnet_strtoip(t);
    char back[kXpnetIPv4TextMax];
    if (xpnet_strtoip(xpnet_iptostr(a, back, sizeof back)) != a) __builtin_trap();
  }
  unsigned char bytes[16];
  xpnet_strtoip6(AF_INET6, t, bytes);
  xpnet_strtoip6(AF_INET, t, bytes);
  char nat64[64];
  const size_t room = size % sizeof nat64;
  if (xpnet_ipv4toipv6(t, nat64, room) &&
      (std::memchr(nat64, '\0', room) == nullptr || std::strncmp(nat64, "64:ff9b::", 9) != 0))
    __builtin_trap();

  if (CXPHttpProxyTCPCnnSocket::IsSafeTarget(t)) {
    for (const char* p = t; *p; ++p)
      if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7F) __builtin_trap();
  }
  CXPHttpProxyTCPCnnSocket::GetReplyCode(text.data(), static_cast<unsigned int>(size));

  const std::string key = websocket;
  WebSocket::checkHandshakeAccept(key, text);
  const std::string named =
      "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " + WebSocket::makeHandshakeAccept(key) +
      "\r\n" + text;
  if (!WebSocket::checkHandshakeAccept(key, named)) __builtin_trap();
  return 0;
}
