// xpnet.h: addresses, byte order, name resolution and the host's IP stack.
// IPv4 addresses are 32-bit values in network byte order; ports are in host byte order.
// Threads: every function runs on the caller's thread and may be called from any thread; name
// resolution and xpnet_getipstack block for as long as the resolver takes, so callers keep them off
// the main thread. Only reentrant resolver calls are used (getaddrinfo, res_ninit). The WAN address and
// the probe address are the only shared state.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "foundation/stl/xpstl_vector.h"

constexpr uint32_t kXpnetMaxHostAddrs = 10;
constexpr size_t kXpnetIPv6TextMin = 46;  // INET6_ADDRSTRLEN
constexpr size_t kXpnetIPv4TextMax = 16;  // "255.255.255.255" and its terminator
constexpr uint16_t kXpnetProbePort = 65535;
constexpr const char* kXpnetNat64Prefix = "64:ff9b::";
constexpr const char* kXpnetDefaultIPv4Probe = "8.8.8.8";
constexpr const char* kXpnetIPv6Probe = "2000::";

enum {
  XPNET_IPSTACK_NONE = 0,
  XPNET_IPSTACK_IPV4 = 1,
  XPNET_IPSTACK_IPV6 = 2,
  XPNET_IPSTACK_DUAL = 3,
};

// Result of xpnet_gethostbyname_ex.
struct xpnet_hostaddrs {
  uint32_t count;
  uint32_t addrs[kXpnetMaxHostAddrs];
};

// Result of xpnet_gethostbyname6_ex: socket addresses as the resolver returned them.
struct xpnet_hostaddrs6 {
  uint32_t count;
  sockaddr_storage addrs[kXpnetMaxHostAddrs];
};
static_assert(sizeof(sockaddr_storage) == 128, "slots are 128 bytes");

void xpnet_init();
uint32_t xpnet_getlocalip();
uint32_t xpnet_getbroadcast(uint32_t* address, uint32_t* mask);
bool xpnet_ipinnet(uint32_t address, uint32_t mask, uint32_t network);

// All ones for a null or invalid text.
uint32_t xpnet_strtoip(const char* text);
// Writes the dotted text into the caller's buffer (at least 16 bytes) and returns it; "" when the
// buffer is too small.
const char* xpnet_iptostr(uint32_t address, char* buffer, size_t size);
// The platform's inet_pton result; -1 for a null text or output.
int xpnet_strtoip6(int family, const char* text, void* output);
// Text of an IPv4 or IPv6 socket address; an empty text for other families. Returns the buffer.
const char* xpnet_iptostr6(const sockaddr* address, char* buffer, size_t size);
// True when the text is a numeric IPv4 address.
bool xpnet_isipv4(const char* text);
// Writes "64:ff9b::" and the IPv4 text into the zeroed buffer; 1, or 0 for null arguments or a size
// under 46 (nothing written then).
int xpnet_ipv4toipv6(const char* ipv4, char* buffer, size_t size);

// The host's first IPv4 address, 0 when none. The flag is set to 1.
uint32_t xpnet_gethostbyname(const char* host, int* flag);
// Up to 10 IPv4 addresses. 1 for a dotted IPv4 text or the IPv6-only path, else 0: read the count.
int xpnet_gethostbyname_ex(const char* host, xpnet_hostaddrs* result, int* flag);
// The host's first socket address, appended to the result; 1 on success, 0 on failure.
int xpnet_gethostbyname6_ex(const char* host, xpnet_hostaddrs6* result, int* flag);
// First socket address into `out`; its IPv4 address when it is IPv4, otherwise 0.
uint32_t xpnet_gethostbyname6(const char* host, int* flag, sockaddr_storage* out);
int xpnet_getipstack();

uint16_t xpnet_hton16(uint16_t v);
uint16_t xpnet_ntoh16(uint16_t v);
uint32_t xpnet_hton32(uint32_t v);
uint32_t xpnet_ntoh32(uint32_t v);
uint64_t xpnet_hton64(uint64_t v);
uint64_t xpnet_ntoh64(uint64_t v);
int xpnet_getlasterror();
void xpnet_setwanip(uint32_t address);
uint32_t xpnet_getwanip();

// The IPv4 probe of the stack detection (a public, routable address); a setting. Copied.
void xpnet_setipv4probe(const char* dotted);

namespace nskyz {
namespace av {

uint64_t byteswap_uint64(uint64_t v);

// One IPv4 interface as the preferred-address choice sees it.
struct xpnet_ifrecord {
  const char* name;
  uint32_t address;  // network order
  bool up;
  bool loopback;
};
// The choice of xpnet_getlocalip over interface records in platform order; 0 when none passes.
uint32_t xpnet_chooselocalip(const xpnet_ifrecord* records, size_t count);

// 1 with the IPv4 address whose network synthesis `ipv6` is, otherwise 0.
int getipv4fromipv6(const in6_addr& ipv6, uint32_t* out);
// 0 with the default gateway, -1 when none is found.
int getdefaultgateway(in_addr* gateway);
int getdefaultgateway6(in6_addr* gateway);
// The same over the text of /proc/net/route and /proc/net/ipv6_route.
int getdefaultgateway_fromtable(const char* table, in_addr* gateway);
int getdefaultgateway6_fromtable(const char* table, in6_addr* gateway);
// Appends the resolver's servers (at most 3); the count appended.
int getdnssvraddrs(xpstl::vector<sockaddr_storage>& servers);
bool _test_connect(int family, const sockaddr* address, socklen_t length);
bool _have_ipv4();
bool _have_ipv6();

}  // namespace av
}  // namespace nskyz
