#include "foundation/net/xpnet.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <resolv.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/sys/xp_syslog.h"

// The platform's default address-configuration flags for getaddrinfo.
#ifndef AI_DEFAULT_FLAGS
#define AI_DEFAULT_FLAGS (AI_V4MAPPED | AI_ADDRCONFIG)
#endif

#define XPNET_LOG(level, ...) XP_SYSLOG(level, "xpnet", __VA_ARGS__)

namespace {

constexpr size_t kIfConfBufferBytes = 1024;
constexpr int kMaxDnsServers = 3;

std::atomic<uint32_t> g_wanIp{0};

// Guards g_ipv4Probe; the probe is a setting read by every stack detection.
std::mutex g_probeLock;
std::string g_ipv4Probe = kXpnetDefaultIPv4Probe;

std::string ProbeText() {
  std::lock_guard<std::mutex> g(g_probeLock);
  return g_ipv4Probe;
}

bool StartsWith(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// A numeric IPv4 text that names a usable address (not 0 and not all ones).
bool DottedAddress(const char* host, uint32_t* out) {
  in_addr a{};
  if (inet_pton(AF_INET, host, &a) != 1) return false;
  if (a.s_addr == 0 || a.s_addr == INADDR_NONE) return false;
  *out = a.s_addr;
  return true;
}

// The HTTP port as a number: a service name needs /etc/services, which minimal systems lack.
constexpr char kHttpPort[] = "80";

addrinfo HttpHints(int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_DEFAULT_FLAGS | AI_NUMERICSERV;
  return hints;
}

}  // namespace

void xpnet_init() {}

namespace nskyz {
namespace av {

uint32_t xpnet_chooselocalip(const xpnet_ifrecord* records, size_t count) {
  uint32_t candidate = 0;
  for (size_t i = 0; i < count; ++i) {
    const xpnet_ifrecord& r = records[i];
    if (!r.up || r.loopback || !r.name) continue;
    if (StartsWith(r.name, "lo") || StartsWith(r.name, "vmnet") || StartsWith(r.name, "vnic") ||
        StartsWith(r.name, "usb"))
      continue;
    if ((ntohl(r.address) >> 24) == 0) continue;
    if (StartsWith(r.name, "en") || StartsWith(r.name, "wlan")) return r.address;
    candidate = r.address;
  }
  return candidate;
}

}  // namespace av
}  // namespace nskyz

uint32_t xpnet_getlocalip() {
  using nskyz::av::xpnet_ifrecord;
  uint32_t chosen = 0;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    char buffer[kIfConfBufferBytes];
    ifconf conf{};
    conf.ifc_len = sizeof buffer;
    conf.ifc_buf = buffer;
    if (ioctl(fd, SIOCGIFCONF, &conf) == 0) {
      const size_t n = static_cast<size_t>(conf.ifc_len) / sizeof(ifreq);
      ifreq* reqs = reinterpret_cast<ifreq*>(buffer);
      xpnet_ifrecord records[kIfConfBufferBytes / sizeof(ifreq) + 1];
      size_t used = 0;
      for (size_t i = 0; i < n; ++i) {
        if (reqs[i].ifr_addr.sa_family != AF_INET) continue;
        xpnet_ifrecord r{};
        r.name = reqs[i].ifr_name;
        r.address = reinterpret_cast<sockaddr_in*>(&reqs[i].ifr_addr)->sin_addr.s_addr;
        ifreq flags{};
        memcpy(flags.ifr_name, reqs[i].ifr_name, IFNAMSIZ);
        if (ioctl(fd, SIOCGIFFLAGS, &flags) != 0) continue;
        r.up = (flags.ifr_flags & IFF_UP) != 0;
        r.loopback = (flags.ifr_flags & IFF_LOOPBACK) != 0;
        records[used++] = r;
      }
      chosen = nskyz::av::xpnet_chooselocalip(records, used);
    }
    close(fd);
  }
  if (chosen) return chosen;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t a = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
    char text[kXpnetIPv4TextMax];
    xpnet_iptostr(a, text, sizeof text);
    if (strcmp(text, "0.0.0.0") == 0 || strcmp(text, "127.0.0.1") == 0 || StartsWith(text, "169")) continue;
    chosen = a;
    break;
  }
  freeifaddrs(list);
  return chosen;
}

uint32_t xpnet_getbroadcast(uint32_t* address, uint32_t* mask) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  uint32_t network = 0;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !it->ifa_netmask) continue;
    const uint32_t a = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
    const uint32_t host = ntohl(a);
    if (host == INADDR_LOOPBACK || (host >> 16) == 0xA9FE) continue;
    const uint32_t m = reinterpret_cast<sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr;
    if (address) *address = a;
    if (mask) *mask = m;
    network = a & m;
    break;
  }
  freeifaddrs(list);
  return network;
}

bool xpnet_ipinnet(uint32_t address, uint32_t mask, uint32_t network) { return (address & mask) == network; }

uint32_t xpnet_strtoip(const char* text) {
  if (!text) return INADDR_NONE;
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) return INADDR_NONE;
  return a.s_addr;
}

const char* xpnet_iptostr(uint32_t address, char* buffer, size_t size) {
  if (!buffer || size == 0) return "";
  in_addr a{};
  a.s_addr = address;
  if (!inet_ntop(AF_INET, &a, buffer, static_cast<socklen_t>(size))) buffer[0] = '\0';
  return buffer;
}

int xpnet_strtoip6(int family, const char* text, void* output) {
  if (!text || !output) return -1;
  return inet_pton(family, text, output);
}

const char* xpnet_iptostr6(const sockaddr* address, char* buffer, size_t size) {
  if (!buffer || size == 0) return "";
  buffer[0] = '\0';
  if (!address) return buffer;
  const void* raw = nullptr;
  if (address->sa_family == AF_INET) {
    raw = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
  } else if (address->sa_family == AF_INET6) {
    raw = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  } else {
    return buffer;
  }
  if (!inet_ntop(address->sa_family, raw, buffer, static_cast<socklen_t>(size))) buffer[0] = '\0';
  return buffer;
}

bool xpnet_isipv4(const char* text) {
  if (!text) return false;
  in_addr a{};
  return inet_pton(AF_INET, text, &a) == 1;
}

int xpnet_ipv4toipv6(const char* ipv4, char* buffer, size_t size) {
  if (!ipv4 || !buffer || size < kXpnetIPv6TextMin) return 0;
  memset(buffer, 0, size);
  snprintf(buffer, size, "%s%s", kXpnetNat64Prefix, ipv4);
  return 1;
}

uint32_t xpnet_gethostbyname(const char* host, int* flag) {
  if (flag) *flag = 1;
  if (!host) return 0;
  uint32_t dotted = 0;
  if (DottedAddress(host, &dotted)) return dotted;
  XPNET_LOG(3, "xpnet_gethostbyname: Begin gethostbyname %s", host);
  // getaddrinfo rather than gethostbyname: this runs on several network threads at once.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &res);
  XPNET_LOG(3, "xpnet_gethostbyname: End gethostbyname %s", host);
  uint32_t first = 0;
  if (rc == 0) {
    for (addrinfo* it = res; it; it = it->ai_next) {
      if (it->ai_family != AF_INET || !it->ai_addr) continue;
      first = reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
      break;
    }
    freeaddrinfo(res);
  }
  if (first) {
    char text[kXpnetIPv4TextMax];
    XPNET_LOG(4, "xpnet_gethostbyname  %s", xpnet_iptostr(first, text, sizeof text));
  }
  return first;
}

namespace {

void AddUnique(xpnet_hostaddrs* result, uint32_t a) {
  if (result->count < kXpnetMaxHostAddrs) result->addrs[result->count++] = a;
}

// The IPv6-only path: the host's IPv6 addresses that are the network's synthesis of an IPv4 one.
// False when the resolver found nothing.
bool GetHostByName2ForIPv6(const char* host, xpnet_hostaddrs* result) {
  addrinfo hints = HttpHints(AF_INET6);
  addrinfo* res = nullptr;
  if (getaddrinfo(host, kHttpPort, &hints, &res) != 0 || !res) {
    XPNET_LOG(1, "_gethostbyname2foripv6 failed with error");
    return false;
  }
  for (addrinfo* it = res; it && result->count < kXpnetMaxHostAddrs; it = it->ai_next) {
    if (it->ai_family != AF_INET6 || !it->ai_addr) continue;
    const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(it->ai_addr)->sin6_addr;
    char text[kXpnetIPv6TextMin];
    inet_ntop(AF_INET6, &a6, text, sizeof text);
    XPNET_LOG(3, "_gethostbyname2foripv6 %s ipv6 ip -> %s \n", host, text);
    uint32_t v4 = 0;
    if (nskyz::av::getipv4fromipv6(a6, &v4)) {
      char t4[kXpnetIPv4TextMax];
      XPNET_LOG(3, "_gethostbyname2foripv6 converted ipv4 %s \n", xpnet_iptostr(v4, t4, sizeof t4));
      AddUnique(result, v4);
    }
  }
  freeaddrinfo(res);
  return true;
}

}  // namespace

int xpnet_gethostbyname_ex(const char* host, xpnet_hostaddrs* result, int* flag) {
  if (flag) *flag = 1;
  if (!result) return 0;
  result->count = 0;
  if (!host) return 0;
  uint32_t dotted = 0;
  if (DottedAddress(host, &dotted)) {
    result->count = 1;
    result->addrs[0] = dotted;
    return 1;
  }
  const int stack = xpnet_getipstack();
  int family = stack == XPNET_IPSTACK_IPV4 ? AF_INET : AF_UNSPEC;
  if (stack == XPNET_IPSTACK_IPV6) {
    if (GetHostByName2ForIPv6(host, result)) return 1;
    XPNET_LOG(1, "xpnet_gethostbyname_ex _gethostbyname2foripv6 failed, fallback to getaddrinfo.");
    family = AF_UNSPEC;
  }
  addrinfo hints = HttpHints(family);
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host, kHttpPort, &hints, &res);
  if (rc != 0) {
    XPNET_LOG(1, "xpnet_gethostbyname_ex getaddrinfo error: errorno %d error %s", rc, gai_strerror(rc));
    return 0;
  }
  for (addrinfo* it = res; it && result->count < kXpnetMaxHostAddrs; it = it->ai_next) {
    if (!it->ai_addr) continue;
    if (it->ai_family == AF_INET) {
      XPNET_LOG(3, "xpnet_gethostbyname_ex get an ipv4 ip");
      AddUnique(result, reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr.s_addr);
    } else if (it->ai_family == AF_INET6) {
      uint32_t v4 = 0;
      if (nskyz::av::getipv4fromipv6(reinterpret_cast<sockaddr_in6*>(it->ai_addr)->sin6_addr, &v4)) {
        char t4[kXpnetIPv4TextMax];
        XPNET_LOG(3, "xpnet_gethostbyname_ex converted ipv4 %s \n", xpnet_iptostr(v4, t4, sizeof t4));
        AddUnique(result, v4);
      }
    } else {
      XPNET_LOG(3, "xpnet_gethostbyname_ex get an unknown ai family type");
    }
  }
  freeaddrinfo(res);
  return 0;
}

int xpnet_gethostbyname6_ex(const char* host, xpnet_hostaddrs6* result, int* flag) {
  if (flag) *flag = 1;
  if (!host || !result) return 0;
  const int family = xpnet_getipstack() == XPNET_IPSTACK_IPV6 ? AF_INET6 : AF_UNSPEC;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_flags = AI_DEFAULT_FLAGS;
  addrinfo* res = nullptr;
  XPNET_LOG(3, "xpnet_gethostbyname6_ex: Begin gethostbyname %s", host);
  const int rc = getaddrinfo(host, nullptr, &hints, &res);
  XPNET_LOG(3, "xpnet_gethostbyname6_ex: End gethostbyname %s", host);
  if (rc != 0 || !res || !res->ai_addr) {
    XPNET_LOG(1, "xpnet_gethostbyname6_ex error, ai_family:%d, domain:%s, error:%d", family, host, rc);
    if (res) freeaddrinfo(res);
    return 0;
  }
  if (result->count < kXpnetMaxHostAddrs && res->ai_addrlen <= sizeof(sockaddr_storage)) {
    sockaddr_storage& slot = result->addrs[result->count++];
    memset(&slot, 0, sizeof slot);
    memcpy(&slot, res->ai_addr, res->ai_addrlen);
  }
  freeaddrinfo(res);
  return 1;
}

uint32_t xpnet_gethostbyname6(const char* host, int* flag, sockaddr_storage* out) {
  xpnet_hostaddrs6 result{};
  if (!xpnet_gethostbyname6_ex(host, &result, flag) || result.count == 0) return 0;
  if (out) *out = result.addrs[0];
  if (result.addrs[0].ss_family != AF_INET) return 0;
  return reinterpret_cast<const sockaddr_in*>(&result.addrs[0])->sin_addr.s_addr;
}

namespace nskyz {
namespace av {

bool _test_connect(int family, const sockaddr* address, socklen_t length) {
  int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return false;
  int rc;
  do {
    rc = connect(fd, address, length);
  } while (rc < 0 && errno == EINTR);
  close(fd);
  return rc == 0;
}

bool _have_ipv4() {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kXpnetProbePort);
  if (inet_pton(AF_INET, ProbeText().c_str(), &a.sin_addr) != 1) return false;
  return _test_connect(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

bool _have_ipv6() {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(kXpnetProbePort);
  inet_pton(AF_INET6, kXpnetIPv6Probe, &a.sin6_addr);
  return _test_connect(AF_INET6, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int getipv4fromipv6(const in6_addr& ipv6, uint32_t* out) {
  uint32_t v4;
  memcpy(&v4, &ipv6.s6_addr[12], sizeof v4);
  char text[kXpnetIPv4TextMax];
  xpnet_iptostr(v4, text, sizeof text);
  addrinfo hints = HttpHints(AF_UNSPEC);
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(text, kHttpPort, &hints, &res);
  if (rc != 0) {
    XPNET_LOG(1, "getipv4fromipv6 getaddrinfo error: errorno %d error %s", rc, gai_strerror(rc));
    return 0;
  }
  int found = 0;
  for (addrinfo* it = res; it && !found; it = it->ai_next) {
    if (!it->ai_addr) continue;
    char t[kXpnetIPv6TextMin];
    if (it->ai_family == AF_INET) {
      XPNET_LOG(3, "getipv4fromipv6 ipv4 ip -> %s\n", xpnet_iptostr6(it->ai_addr, t, sizeof t));
    } else if (it->ai_family == AF_INET6) {
      XPNET_LOG(3, "getipv4fromipv6 ipv6 ip -> %s \n", xpnet_iptostr6(it->ai_addr, t, sizeof t));
      const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(it->ai_addr)->sin6_addr;
      if (memcmp(&a6, &ipv6, sizeof a6) == 0) {
        if (out) *out = v4;
        found = 1;
      }
    } else {
      XPNET_LOG(3, "getipv4fromipv6 other \n");
    }
  }
  freeaddrinfo(res);
  return found;
}

namespace {

constexpr unsigned kRouteUp = 0x1;        // RTF_UP
constexpr unsigned kRouteGateway = 0x2;   // RTF_GATEWAY
constexpr unsigned kRouteReject = 0x200;  // RTF_REJECT

// Reads a whole small /proc file; empty on failure.
std::string ReadProcFile(const char* path) {
  std::string text;
  FILE* f = fopen(path, "re");
  if (!f) return text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20)) text.append(chunk, n);
  fclose(f);
  return text;
}

bool ParseHex128(const char* hex, in6_addr* out) {
  // A short token would leave the scan reading past its end.
  if (strlen(hex) != 32) return false;
  for (int i = 0; i < 16; ++i) {
    unsigned v;
    if (sscanf(hex + 2 * i, "%2x", &v) != 1) return false;
    out->s6_addr[i] = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace

// /proc/net/route: one header line, then "iface dest gateway flags ..." with the addresses as the
// 32-bit values in hexadecimal, already in network order as the kernel stores them.
int getdefaultgateway_fromtable(const char* table, in_addr* gateway) {
  if (!table) return -1;
  int found = -1;
  const char* line = strchr(table, '\n');
  while (line && *line) {
    ++line;
    char iface[IFNAMSIZ + 1];
    unsigned dest, gw, flags;
    if (sscanf(line, "%16s %x %x %x", iface, &dest, &gw, &flags) == 4) {
      if (dest == 0 && (flags & kRouteUp) && (flags & kRouteGateway) && !(flags & kRouteReject)) {
        if (gateway) gateway->s_addr = gw;
        found = 0;  // the last default route wins
      }
    }
    line = strchr(line, '\n');
  }
  return found;
}

// /proc/net/ipv6_route: "dest dlen src slen nexthop metric refcnt use flags iface", hex fields.
int getdefaultgateway6_fromtable(const char* table, in6_addr* gateway) {
  if (!table) return -1;
  const char* line = table;
  while (line && *line) {
    char dest[33], src[33], next[33];
    unsigned dlen, slen, metric, ref, use, flags;
    if (sscanf(line, "%32s %x %32s %x %32s %x %x %x %x", dest, &dlen, src, &slen, next, &metric, &ref, &use,
               &flags) == 9) {
      in6_addr d{}, n{};
      if (dlen == 0 && ParseHex128(dest, &d) && IN6_IS_ADDR_UNSPECIFIED(&d) && (flags & kRouteUp) &&
          (flags & kRouteGateway) && !(flags & kRouteReject) && ParseHex128(next, &n)) {
        if (gateway) *gateway = n;
        return 0;  // the first default route wins
      }
    }
    line = strchr(line, '\n');
    if (line) ++line;
  }
  return -1;
}

int getdefaultgateway(in_addr* gateway) {
  const std::string t = ReadProcFile("/proc/net/route");
  return t.empty() ? -1 : getdefaultgateway_fromtable(t.c_str(), gateway);
}

int getdefaultgateway6(in6_addr* gateway) {
  const std::string t = ReadProcFile("/proc/net/ipv6_route");
  return t.empty() ? -1 : getdefaultgateway6_fromtable(t.c_str(), gateway);
}

int getdnssvraddrs(xpstl::vector<sockaddr_storage>& servers) {
  // A private resolver state: res_ninit is reentrant, unlike the global _res.
  struct __res_state state;
  memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return 0;
  int added = 0;
  for (int i = 0; i < state.nscount && i < kMaxDnsServers; ++i) {
    sockaddr_storage slot{};
    if (state.nsaddr_list[i].sin_family == AF_INET) {
      memcpy(&slot, &state.nsaddr_list[i], sizeof(sockaddr_in));
    } else if (state._u._ext.nsaddrs[i] && state._u._ext.nsaddrs[i]->sin6_family == AF_INET6) {
      memcpy(&slot, state._u._ext.nsaddrs[i], sizeof(sockaddr_in6));
    } else {
      continue;
    }
    servers.push_back(slot);
    ++added;
  }
  res_nclose(&state);
  return added;
}

}  // namespace av
}  // namespace nskyz

namespace {

// Step 5 of the stack detection: does the resolver synthesise an IPv6 address for the IPv4 probe?
bool SynthesizeIPv6() {
  const std::string probe = ProbeText();
  addrinfo hints = HttpHints(AF_UNSPEC);
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(probe.c_str(), kHttpPort, &hints, &res);
  if (rc != 0) {
    XPNET_LOG(1, "xpnet_synthesize_ipv6 getaddrinfo error: errorno %d error %s", rc, gai_strerror(rc));
    return false;
  }
  bool synthesized = false;
  for (addrinfo* it = res; it; it = it->ai_next) {
    if (it->ai_family == AF_INET6 && it->ai_addr) {
      char t[kXpnetIPv6TextMin];
      XPNET_LOG(3, "xpnet_synthesize_ipv6 synthesized an ipv6 -> %s ",
                xpnet_iptostr6(it->ai_addr, t, sizeof t));
      synthesized = true;
    } else if (it->ai_family == AF_INET) {
      XPNET_LOG(3, "xpnet_synthesize_ipv6 get an ipv4 ip");
    } else {
      XPNET_LOG(3, "xpnet_synthesize_ipv6 get an unknown ai family type");
    }
  }
  freeaddrinfo(res);
  return synthesized;
}

}  // namespace

int xpnet_getipstack() {
  using namespace nskyz::av;
  const bool have4 = _have_ipv4();
  const bool have6 = _have_ipv6();
  XPNET_LOG(3, "xpnet_getipstack have_ipv4:%d have_ipv6:%d", have4, have6);
  in6_addr gw6{};
  if (have4 && getdefaultgateway6(&gw6) != 0) {
    XPNET_LOG(3, "xpnet::xpnet_getipstack:  0 != getdefaultgateway6(&addr6_gateway) && have_ipv4  ");
    return XPNET_IPSTACK_IPV4;
  }
  if (have4 && IN6_IS_ADDR_UNSPECIFIED(&gw6)) {
    XPNET_LOG(
        3,
        "xpnet::xpnet_getipstack:   addr6_gateway:   IN6_IS_ADDR_UNSPECIFIED(&addr6_gateway) && have_ipv4");
    return XPNET_IPSTACK_IPV4;
  }
  in_addr gw4{};
  const bool found4 = getdefaultgateway(&gw4) == 0;
  if (have6 && !found4) {
    XPNET_LOG(3, "xpnet::xpnet_getipstack:   (0 != getdefaultgateway(&addr_gateway) && have_ipv6");
  } else if (have6 && (gw4.s_addr == INADDR_NONE || gw4.s_addr == INADDR_ANY)) {
    XPNET_LOG(
        3,
        "xpnet::xpnet_getipstack: (INADDR_NONE == addr_gateway.s_addr || INADDR_ANY == addr_gateway.s_addr) "
        "&& have_ipv6");
  } else {
    int result = (have4 ? XPNET_IPSTACK_IPV4 : 0) + (have6 ? XPNET_IPSTACK_IPV6 : 0);
    if (result == XPNET_IPSTACK_DUAL) {
      xpstl::vector<sockaddr_storage> servers;
      getdnssvraddrs(servers);
      int dnsStack = 0;
      for (uint32_t i = 0; i < servers.size(); ++i) {
        if (servers[i].ss_family == AF_INET) dnsStack |= XPNET_IPSTACK_IPV4;
        if (servers[i].ss_family == AF_INET6) dnsStack |= XPNET_IPSTACK_IPV6;
      }
      XPNET_LOG(3, "xpnet::xpnet_getipstack: dns_ip_stack = %d", dnsStack);
      if (servers.empty()) return XPNET_IPSTACK_DUAL;
      result = dnsStack;
    } else {
      XPNET_LOG(3, "xpnet::xpnet_getipstack: XPNET_IPSTACK_DUAL != local_stack");
    }
    if (result != XPNET_IPSTACK_IPV6) return result;
  }
  if (SynthesizeIPv6()) {
    XPNET_LOG(3, "xpnet::xpnet_getipstack:  ipv6 only, can synthesize, this is real ipv6-only, exciting!");
    return XPNET_IPSTACK_IPV6;
  }
  if (_have_ipv4()) {
    XPNET_LOG(
        3,
        "xpnet::xpnet_getipstack:  ipv6 only, cannot synthesize, but has ip v4, so let's just treat it as "
        "dual stack");
  } else {
    XPNET_LOG(
        1,
        "xpnet::xpnet_getipstack:  ipv6 only, cannot synthesize and no ipv4, this is something you never "
        "wish to happen...");
  }
  return XPNET_IPSTACK_DUAL;
}

namespace nskyz {
namespace av {
uint64_t byteswap_uint64(uint64_t v) { return __builtin_bswap64(v); }
}  // namespace av
}  // namespace nskyz

uint16_t xpnet_hton16(uint16_t v) { return htons(v); }
uint16_t xpnet_ntoh16(uint16_t v) { return ntohs(v); }
uint32_t xpnet_hton32(uint32_t v) { return htonl(v); }
uint32_t xpnet_ntoh32(uint32_t v) { return ntohl(v); }
uint64_t xpnet_hton64(uint64_t v) { return nskyz::av::byteswap_uint64(v); }
uint64_t xpnet_ntoh64(uint64_t v) { return nskyz::av::byteswap_uint64(v); }
int xpnet_getlasterror() { return errno; }
void xpnet_setwanip(uint32_t address) { g_wanIp.store(address, std::memory_order_relaxed); }
uint32_t xpnet_getwanip() { return g_wanIp.load(std::memory_order_relaxed); }

void xpnet_setipv4probe(const char* dotted) {
  if (!dotted || !xpnet_isipv4(dotted)) return;
  std::lock_guard<std::mutex> g(g_probeLock);
  g_ipv4Probe = dotted;
}
