#include "foundation/net/xpsocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "foundation/net/xpnet.h"
#include "foundation/sys/xp_syslog.h"

#define XPNET_LOG(level, ...) XP_SYSLOG(level, "xpnet", __VA_ARGS__)

namespace {

bool SetNonBlock(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetIntOption(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

void ApplyReuse(int fd, int reuse) {
  if (reuse & (kXpSocketReuseAddr | kXpSocketReusePort)) SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  if (reuse & kXpSocketReusePort) SetIntOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
}

bool Usable(long long fd) { return fd >= 0 && fd <= INT32_MAX; }

sockaddr_in V4(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

bool NameText(const sockaddr_storage& ss, nskyz::av::xp::strutf8& address, uint16_t& port) {
  char text[kXpnetIPv6TextMin];
  if (ss.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    address = xpnet_iptostr6(reinterpret_cast<const sockaddr*>(a), text, sizeof text);
    port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    address = xpnet_iptostr6(reinterpret_cast<const sockaddr*>(a), text, sizeof text);
    port = ntohs(a->sin6_port);
  } else {
    address = "";
  }
  return true;
}

}  // namespace

long long xpsocket_create6(bool tcp, int reuse, int family) {
  const int fd = socket(family, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return kXpInvalidSocket;
  if (!SetNonBlock(fd)) {
    close(fd);
    return kXpInvalidSocket;
  }
  ApplyReuse(fd, reuse);
  if (!tcp) SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  return fd;
}

long long xpsocket_create(bool tcp, int reuse) {
  // The no-SIGPIPE option has no socket form on Linux: every send passes MSG_NOSIGNAL instead.
  const int fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    XPNET_LOG(1, "xpsocket_create error: xpsocket_isInvalid ");
    return kXpInvalidSocket;
  }
  if (!SetNonBlock(fd)) {
    XPNET_LOG(1, "xpsocket_create error: !setnonblock invalid ");
    close(fd);
    return kXpInvalidSocket;
  }
  ApplyReuse(fd, reuse);
  if (!tcp) SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  return fd;
}

long long xpsocket_create_block(bool tcp, uint32_t sendTimeoutMs, uint32_t recvTimeoutMs) {
  const int fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return kXpInvalidSocket;
  SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
  auto setTimeout = [fd](int name, uint32_t ms) {
    if (ms == 0) return;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, name, &tv, sizeof tv);
  };
  setTimeout(SO_SNDTIMEO, sendTimeoutMs);
  setTimeout(SO_RCVTIMEO, recvTimeoutMs);
  if (!tcp) SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  return fd;
}

bool xpsocket_close(long long fd) {
  if (!Usable(fd)) return false;
  return close(static_cast<int>(fd)) == 0;
}

bool xpsocket_isvalid(long long fd) { return fd != kXpInvalidSocket; }

bool xpsocket_connect(long long fd, const char* host, uint16_t port) {
  if (!Usable(fd) || !host) return false;
  int flag = 0;
  const uint32_t address = xpnet_gethostbyname(host, &flag);
  if (address == 0) {
    XPNET_LOG(1, "xpsocket_connect dns[%s] fail", host);
    return false;
  }
  char text[kXpnetIPv4TextMax];
  xpnet_iptostr(address, text, sizeof text);
  if (strcmp(text, host) != 0) XPNET_LOG(3, "xpsocket_connect dns[%s->%s] ", host, text);
  sockaddr_in a = V4(address, port);
  int r;
  do {
    r = connect(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (r < 0 && errno == EINTR);
  if (r == 0 || errno == EINPROGRESS) return true;
  XPNET_LOG(1, "xpsocket_connect error: os_error[%d]  r[%d] ", errno, r);
  return false;
}

bool xpsocket_bind(long long fd, uint32_t address, uint16_t port) {
  if (!Usable(fd)) return false;
  sockaddr_in a = V4(address, port);
  return bind(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool xpsocket_listen(long long fd, int backlog) {
  return Usable(fd) && listen(static_cast<int>(fd), backlog) == 0;
}

long long xpsocket_accept(long long fd) {
  if (!Usable(fd)) return kXpInvalidSocket;
  const int r = accept4(static_cast<int>(fd), nullptr, nullptr, SOCK_CLOEXEC);
  return r < 0 ? kXpInvalidSocket : r;
}

int xpsocket_send(long long fd, const void* buffer, uint32_t length) {
  if (!Usable(fd) || !buffer || length == 0) return 0;
  return static_cast<int>(send(static_cast<int>(fd), buffer, length, MSG_NOSIGNAL));
}

int xpsocket_recv(long long fd, void* buffer, uint32_t length) {
  if (!Usable(fd) || !buffer || length == 0) return 0;
  return static_cast<int>(recv(static_cast<int>(fd), buffer, length, 0));
}

int xpsocket_recvfrom(long long fd, void* buffer, uint32_t length, uint32_t* address, uint16_t* port) {
  if (!Usable(fd) || !buffer || length == 0) return 0;
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  const int r = static_cast<int>(
      recvfrom(static_cast<int>(fd), buffer, length, 0, reinterpret_cast<sockaddr*>(&from), &fromLen));
  if (r > 0 && from.sin_family == AF_INET) {
    if (address) *address = from.sin_addr.s_addr;
    if (port) *port = ntohs(from.sin_port);
  }
  return r;
}

uint32_t xpsocket_getunreaddatalen(long long fd) {
  if (!Usable(fd)) return 0;
  int n = 0;
  if (ioctl(static_cast<int>(fd), FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<uint32_t>(n);
}

namespace {
bool V4Name(long long fd, bool peer, uint32_t* address, uint16_t* port) {
  if (!Usable(fd)) return false;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  const int r = peer ? getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), &len)
                     : getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&a), &len);
  if (r != 0 || a.sin_family != AF_INET) return false;
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = ntohs(a.sin_port);
  return true;
}

bool AnyName(long long fd, bool peer, nskyz::av::xp::strutf8& address, uint16_t& port) {
  if (!Usable(fd)) return false;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  const int r = peer ? getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&ss), &len)
                     : getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&ss), &len);
  if (r != 0) return false;
  return NameText(ss, address, port);
}
}  // namespace

bool xpsocket_getsockname(long long fd, uint32_t* address, uint16_t* port) {
  return V4Name(fd, false, address, port);
}
bool xpsocket_getpeername(long long fd, uint32_t* address, uint16_t* port) {
  return V4Name(fd, true, address, port);
}
bool xpsocket_getsockname6(long long fd, nskyz::av::xp::strutf8& address, uint16_t& port) {
  return AnyName(fd, false, address, port);
}
bool xpsocket_getpeername6(long long fd, nskyz::av::xp::strutf8& address, uint16_t& port) {
  return AnyName(fd, true, address, port);
}

bool xpsocket_isipv4(long long fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (!Usable(fd) || getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    XPNET_LOG(3, "xpsocket_isipv4 getsockname error ");
    return false;
  }
  return ss.ss_family == AF_INET;
}

namespace {
bool SetBuf(long long fd, int name, int bytes) {
  return Usable(fd) && setsockopt(static_cast<int>(fd), SOL_SOCKET, name, &bytes, sizeof bytes) == 0;
}
bool GetBuf(long long fd, int name, int* bytes) {
  if (!Usable(fd) || !bytes) return false;
  socklen_t len = sizeof *bytes;
  return getsockopt(static_cast<int>(fd), SOL_SOCKET, name, bytes, &len) == 0;
}
}  // namespace

bool xpsocket_setsendbufsize(long long fd, int bytes) { return SetBuf(fd, SO_SNDBUF, bytes); }
bool xpsocket_setrecvbufsize(long long fd, int bytes) { return SetBuf(fd, SO_RCVBUF, bytes); }
bool xpsocket_getsendbufsize(long long fd, int* bytes) { return GetBuf(fd, SO_SNDBUF, bytes); }
bool xpsocket_getrecvbufsize(long long fd, int* bytes) { return GetBuf(fd, SO_RCVBUF, bytes); }

bool xpsocket_setnodelay(long long fd, bool on) {
  const int v = on ? 1 : 0;
  return Usable(fd) && setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

bool xpsocket_setmulticastttl(long long fd, uint8_t ttl) {
  return Usable(fd) && setsockopt(static_cast<int>(fd), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

bool xpsocket_joingroup(long long fd, const char* group, const char* interfaceAddress) {
  if (!Usable(fd) || !group || !interfaceAddress) return false;
  in_addr itf{};
  ip_mreq req{};
  if (inet_pton(AF_INET, interfaceAddress, &itf) != 1 || inet_pton(AF_INET, group, &req.imr_multiaddr) != 1)
    return false;
  req.imr_interface = itf;
  const bool a = setsockopt(static_cast<int>(fd), IPPROTO_IP, IP_MULTICAST_IF, &itf, sizeof itf) == 0;
  const bool b = setsockopt(static_cast<int>(fd), IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0;
  return a && b;
}

int xpsocket_geterror(long long fd) {
  if (!Usable(fd)) return -1;
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
  return err;
}

namespace nskyz {
namespace av {

int xpsocket_sendto(long long fd, const void* buffer, uint32_t length, uint32_t address, uint16_t port) {
  if (!Usable(fd) || !buffer || length == 0 || address == 0 || port == 0) return 0;
  sockaddr_in a = V4(address, port);
  return static_cast<int>(
      sendto(static_cast<int>(fd), buffer, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

int xpsocket_sendto(long long fd, const void* buffer, uint32_t length, const char* address, uint16_t port) {
  if (!address) return 0;
  const uint32_t a = xpnet_strtoip(address);
  if (a == INADDR_NONE) return 0;
  return xpsocket_sendto(fd, buffer, length, a, port);
}

}  // namespace av
}  // namespace nskyz
