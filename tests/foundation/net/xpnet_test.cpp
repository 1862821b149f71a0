/*
 * Tests the network helpers: address text, byte order, name lookup, choice of local address,
 * default gateways, DNS servers and the socket wrappers. Parsers and choosers get fixed input
 * where possible, while the live tests compare results with the ip tool or resolv.conf. Socket
 * tests stay on loopback and let the kernel pick ports. One lookup test runs this binary again in
 * a private mount namespace. The IPv4 probe address is shared state, so tests that change it put
 * the default back.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"
#include "support/hosts_file.h"
#include "support/unresolvable_host.h"

using namespace nskyz::av;

namespace {

// Gives the address in network byte order, the form in which the helpers under test take and
// return IPv4 addresses. Text that does not parse gives 0, because the structure starts zeroed.
uint32_t Ip(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

// Waits for the descriptor to become readable; the bound only turns a hang into a failure.
bool WaitReadable(long long fd) {
  pollfd p{static_cast<int>(fd), POLLIN, 0};
  return poll(&p, 1, 20000) == 1;
}

}  // namespace

TEST(NetAddressText, DottedTextRoundTripsThroughTheCallersBuffer) {
  char a[kXpnetIPv4TextMax];
  char b[kXpnetIPv4TextMax];
  const char* ta = xpnet_iptostr(Ip("10.1.2.3"), a, sizeof a);
  const char* tb = xpnet_iptostr(Ip("192.168.0.255"), b, sizeof b);
  // Each text lives in its own buffer: the second call must not overwrite the first.
  EXPECT_EQ(ta, a);
  EXPECT_STREQ(ta, "10.1.2.3");
  EXPECT_STREQ(tb, "192.168.0.255");
  // The text needs 14 bytes with its terminator. A buffer of 8 must give an empty string, not a
  // shortened address that looks valid.
  char tiny[8];
  EXPECT_STREQ(xpnet_iptostr(Ip("192.168.0.255"), tiny, sizeof tiny), "");
  EXPECT_EQ(xpnet_strtoip("10.1.2.3"), Ip("10.1.2.3"));
  EXPECT_EQ(xpnet_strtoip(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(xpnet_strtoip("10.1.2"), 0xFFFFFFFFu);
  EXPECT_EQ(xpnet_strtoip("host.example"), 0xFFFFFFFFu);
}

TEST(NetAddressText, Ipv4TestDecidesByParsingNotByLength) {
  struct Case {
    const char* text;
    bool ipv4;
  } cases[] = {
      {"127.0.0.1", true},
      {"255.255.255.255", true},
      {"0.0.0.0", true},
      {"::1", false},
      {"a.b", false},
      {"localhost", false},
      {"1.2.3.256", false},
      {"", false},
      {"64:ff9b::1.2.3.4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(xpnet_isipv4(c.text), c.ipv4) << c.text;
  EXPECT_FALSE(xpnet_isipv4(nullptr));
}

TEST(NetAddressText, Nat64TextNeedsRoomForAnyIpv6Text) {
  char buf[64];
  memset(buf, 'x', sizeof buf);
  // The limit is the room for the longest IPv6 text, not for this one, which needs just 17 bytes.
  // With 45 bytes the call is refused and the buffer stays untouched.
  EXPECT_EQ(xpnet_ipv4toipv6("1.2.3.4", buf, 45), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(xpnet_ipv4toipv6("1.2.3.4", buf, 46), 1);
  EXPECT_STREQ(buf, "64:ff9b::1.2.3.4");
  // The buffer was filled with 'x', so the call must also have cleared the last of its 46 bytes,
  // far behind the text.
  EXPECT_EQ(buf[45], '\0');
  EXPECT_EQ(xpnet_ipv4toipv6(nullptr, buf, 64), 0);
  in6_addr a6{};
  EXPECT_EQ(xpnet_strtoip6(AF_INET6, buf, &a6), 1);
  EXPECT_EQ(xpnet_strtoip6(AF_INET6, nullptr, &a6), -1);
}

TEST(NetAddressText, SocketAddressTextForBothFamilies) {
  char buf[kXpnetIPv6TextMin];
  sockaddr_in6 a6{};
  a6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "2001:db8::5", &a6.sin6_addr);
  EXPECT_STREQ(xpnet_iptostr6(reinterpret_cast<sockaddr*>(&a6), buf, sizeof buf), "2001:db8::5");
  sockaddr_in a4{};
  a4.sin_family = AF_INET;
  a4.sin_addr.s_addr = Ip("8.8.4.4");
  EXPECT_STREQ(xpnet_iptostr6(reinterpret_cast<sockaddr*>(&a4), buf, sizeof buf), "8.8.4.4");
  // A family other than IPv4 or IPv6 gives an empty string, not a null pointer, so the result can
  // still be used as text.
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_STREQ(xpnet_iptostr6(&other, buf, sizeof buf), "");
}

TEST(NetByteOrder, PairsReverseBytes) {
  // The expected values are those of a little-endian host, where host and network order differ.
  EXPECT_EQ(xpnet_hton16(0x1234), 0x3412);
  EXPECT_EQ(xpnet_ntoh32(0x11223344u), 0x44332211u);
  EXPECT_EQ(xpnet_hton64(0x0102030405060708ull), 0x0807060504030201ull);
  EXPECT_EQ(byteswap_uint64(xpnet_ntoh64(0xA1B2C3D4E5F60718ull)), 0xA1B2C3D4E5F60718ull);
  EXPECT_TRUE(xpnet_ipinnet(Ip("10.0.3.7"), Ip("255.255.0.0"), Ip("10.0.0.0")));
  EXPECT_FALSE(xpnet_ipinnet(Ip("10.1.3.7"), Ip("255.255.0.0"), Ip("10.0.0.0")));
  xpnet_setwanip(Ip("1.2.3.4"));
  EXPECT_EQ(xpnet_getwanip(), Ip("1.2.3.4"));
}

TEST(NetResolve, DottedTextNeedsNoLookupButZeroAndAllOnesAreNames) {
  xpnet_hostaddrs r{};
  int flag = 0;
  EXPECT_EQ(xpnet_gethostbyname_ex("10.9.8.7", &r, &flag), 1);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(r.count, 1u);
  EXPECT_EQ(r.addrs[0], Ip("10.9.8.7"));

  // Resolved as names: whatever the resolver says, the result is 0 on this path.
  EXPECT_EQ(xpnet_gethostbyname_ex("0.0.0.0", &r, &flag), 0);
  EXPECT_EQ(xpnet_gethostbyname_ex("255.255.255.255", &r, &flag), 0);

  // r has been used by the calls above, so a count of 0 shows that a null name leaves no old
  // addresses behind.
  EXPECT_EQ(xpnet_gethostbyname_ex(nullptr, &r, &flag), 0);
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(xpnet_gethostbyname(nullptr, &flag), 0u);
  EXPECT_EQ(xpnet_gethostbyname("10.9.8.7", &flag), Ip("10.9.8.7"));
}

TEST(NetResolve, LocalhostResolvesFromTheHostsFile) {
  if (!kyz_test::HostsFileNamesLocalhost())
    GTEST_SKIP() << "this machine's hosts file does not name localhost";
  int flag = 0;
  EXPECT_EQ(xpnet_gethostbyname("localhost", &flag), Ip("127.0.0.1"));
  xpnet_hostaddrs r{};
  // The return value is not checked, because this path gives 0 for names even when addresses are
  // found. The count tells whether the lookup worked.
  xpnet_gethostbyname_ex("localhost", &r, &flag);
  ASSERT_GE(r.count, 1u);
  EXPECT_EQ(r.addrs[0], Ip("127.0.0.1"));
  sockaddr_storage ss{};
  xpnet_hostaddrs6 r6{};
  EXPECT_EQ(xpnet_gethostbyname6_ex("127.0.0.1", &r6, &flag), 1);
  EXPECT_EQ(r6.count, 1u);
  // IPv4 text also works through the IPv6 variant: the address is the return value, and the
  // storage is filled as AF_INET rather than as a mapped IPv6 address.
  EXPECT_EQ(xpnet_gethostbyname6("127.0.0.1", &flag, &ss), Ip("127.0.0.1"));
  EXPECT_EQ(ss.ss_family, AF_INET);
  EXPECT_EQ(xpnet_gethostbyname(kyz_test::kUnresolvableHost, &flag), 0u);
}

namespace {

// Marks the child process. Without it the child would take the parent's branch and start another
// child, and so on.
constexpr char kNoServicesEnv[] = "KYZ_TEST_NO_SERVICES_FILE";
// Says that the namespace could not be set up or the program not started. It must differ from 0
// and 1, the statuses of a gtest run, so that the caller can skip instead of fail.
constexpr int kNoNamespaceExit = 77;

// The hook is a plain function without a context argument, so the count has to live outside the
// test.
std::atomic<int> g_resolverErrors{0};
void CountResolverErrors(int, const char*, int, const char* text, int) {
  if (strstr(text, "getaddrinfo error")) ++g_resolverErrors;
}

// Runs this test binary again, filtered to the named test, in a private mount namespace where
// /etc/services reads as empty (as on a system without it). Returns the child's exit status.
int RunWithoutServicesFile(const char* test) {
  std::string filter = std::string("--gtest_filter=") + test;
  std::string self = "/proc/self/exe";
  // Arguments and environment are built before the fork, because allocating in the child could
  // block on a lock that another thread held at that moment. envp points into these strings, so
  // env must not change once envp is filled.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back(std::string(kNoServicesEnv) + "=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {self.data(), filter.data(), nullptr};
  char uidMap[64];
  // Maps user 0 inside the new user namespace to the caller outside, for example "0 1000 1" for
  // user 1000. The id is read here because getuid would no longer return it once the child is in
  // an unmapped namespace.
  snprintf(uidMap, sizeof uidMap, "0 %u 1", static_cast<unsigned>(getuid()));
  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls between fork and exec.
    if (unshare(CLONE_NEWNS) != 0) {
      // A mount namespace alone needs privileges. An ordinary user gets them by creating a user
      // namespace along with it.
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(kNoNamespaceExit);
      int fd = open("/proc/self/uid_map", O_WRONLY);
      if (fd >= 0) {
        (void)!write(fd, uidMap, strlen(uidMap));
        close(fd);
      }
    }
    // Mounts are made private before the bind mount below, which could otherwise spread to the
    // rest of the system where / is shared.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoNamespaceExit);
    // Reading /dev/null ends at once, so the services file looks empty. ENOENT is accepted because
    // a system without the file is already in the wanted state.
    if (mount("/dev/null", "/etc/services", nullptr, MS_BIND, nullptr) != 0 && errno != ENOENT)
      _exit(kNoNamespaceExit);
    execve(argv[0], argv, envp.data());
    // Reached only if execve failed. _exit skips exit handlers and does not flush stdio buffers
    // copied from the parent.
    _exit(kNoNamespaceExit);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal gives -1, as does a failed fork or wait, so a crash makes the test
  // fail and is not taken for a skip.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(NetResolve, NamesResolveWithoutTheServicesFile) {
  // This body runs in two processes: the parent starts the child and judges its exit status, and
  // the child, which has the variable set, goes on to the lookups below.
  if (!getenv(kNoServicesEnv)) {
    const int rc = RunWithoutServicesFile("NetResolve.NamesResolveWithoutTheServicesFile");
    if (rc == kNoNamespaceExit) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(rc, 0) << "resolution failed with /etc/services out of reach";
    return;
  }
  ASSERT_NE(syslog_hook(CountResolverErrors), 17);
  int flag = 0;
  xpnet_hostaddrs r{};
  // By name where the hosts file names localhost; else by address, so nothing asks the resolver.
  xpnet_gethostbyname_ex(kyz_test::HostsFileNamesLocalhost() ? "localhost" : "127.0.0.1", &r, &flag);
  ASSERT_GE(r.count, 1u);
  EXPECT_EQ(r.addrs[0], Ip("127.0.0.1"));
  in6_addr mapped{};
  inet_pton(AF_INET6, "64:ff9b::7f00:1", &mapped);
  uint32_t v4 = 0;
  getipv4fromipv6(mapped, &v4);
  xpnet_setipv4probe("127.0.0.1");
  xpnet_getipstack();
  xpnet_setipv4probe(kXpnetDefaultIPv4Probe);
  // The results of the conversion and the stack check are ignored above. What counts is that no
  // step logged a getaddrinfo error.
  EXPECT_EQ(g_resolverErrors.load(), 0);
}

TEST(NetResolve, ResolutionIsSafeFromSeveralThreadsAtOnce) {
  // getaddrinfo keeps no shared result buffer; each thread must see its own host's address.
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Without a hosts file naming localhost, every lookup is numeric (the name would go to the resolver).
  const bool byName = kyz_test::HostsFileNamesLocalhost();
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong, byName] {
      char host[32];
      snprintf(host, sizeof host, "127.0.0.%d", t + 1);
      for (int i = 0; i < 200; ++i) {
        int flag = 0;
        char text[kXpnetIPv4TextMax];
        // Odd rounds ask for the name and even rounds for the thread's own number, 100 of each, so
        // lookups with different answers overlap.
        const bool local = byName && i % 2;
        if (strcmp(xpnet_iptostr(xpnet_gethostbyname(local ? "localhost" : host, &flag), text, sizeof text),
                   local ? "127.0.0.1" : host) != 0)
          ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(NetLocalAddress, PrefersEthernetOrWirelessOverOtherInterfaces) {
  const uint32_t a = Ip("10.0.0.5"), b = Ip("172.16.0.9"), c = Ip("192.168.1.4");
  // In the first case en0 wins although tun0 comes before it and ppp0 after it. With no Ethernet
  // or wireless name the last candidate is taken, as in the third case. vmnet1 and usb0 are not
  // candidates, nor is en1 with its first flag false, nor eth0 with an address starting in 0. If
  // nothing is left, the result is 0.
  struct Case {
    std::vector<xpnet_ifrecord> records;
    uint32_t expected;
  } cases[] = {
      {{{"tun0", a, true, false}, {"en0", b, true, false}, {"ppp0", c, true, false}}, b},
      {{{"tun0", a, true, false}, {"wlan0", c, true, false}}, c},
      {{{"tun0", a, true, false}, {"ppp0", c, true, false}}, c},  // a later candidate replaces
      {{{"lo", Ip("127.0.0.1"), true, true}, {"vmnet1", a, true, false}, {"usb0", b, true, false}}, 0},
      {{{"en1", a, false, false}, {"eth0", Ip("0.1.2.3"), true, false}}, 0},
      {{{"lo0", Ip("127.0.0.1"), true, true}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(xpnet_chooselocalip(c.records.data(), c.records.size()), c.expected);
  // On this machine the preferred address is an interface's address, never the loopback one.
  const uint32_t live = xpnet_getlocalip();
  // A machine without a usable interface gives 0, which passes too. The check rules out just the
  // loopback address.
  EXPECT_NE(live, Ip("127.0.0.1"));
}

TEST(NetRoutes, DefaultGatewaysFromTheKernelTables) {
  const char* v4 =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
  in_addr gw{};
  ASSERT_EQ(getdefaultgateway_fromtable(v4, &gw), 0);
  EXPECT_EQ(gw.s_addr, Ip("192.168.1.1"));  // the last default route
  EXPECT_EQ(getdefaultgateway_fromtable("Iface\tDestination\n"
                                        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
                                        &gw),
            -1);

  const char* v6 =
      "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
  in6_addr gw6{};
  // The first row is a route to a 64-bit prefix (hexadecimal 40) and not a default. The second has
  // an all-zero destination with length 00, and its next hop is the gateway.
  ASSERT_EQ(getdefaultgateway6_fromtable(v6, &gw6), 0);
  char text[kXpnetIPv6TextMin];
  inet_ntop(AF_INET6, &gw6, text, sizeof text);
  EXPECT_STREQ(text, "fd00::1");
  // Only the unreachable default of the loopback: no gateway.
  EXPECT_EQ(getdefaultgateway6_fromtable(strchr(strchr(v6, '\n') + 1, '\n') + 1, &gw6), -1);
  // A default route whose next hop is cut short (odd length) is skipped, not read past its end.
  EXPECT_EQ(
      getdefaultgateway6_fromtable("00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                   "fd0 00000400 00000002 00000000 00000003     eth0\n",
                                   &gw6),
      -1);
}

TEST(NetRoutes, LiveGatewayMatchesTheIpTool) {
  FILE* p = popen("ip -4 route show default 2>/dev/null", "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {0};
  const bool got = fgets(line, sizeof line, p) != nullptr;
  const int status = pclose(p);
  // Tells a machine without a default route, where the tool prints nothing and exits with 0, from
  // one where the tool is missing and the shell reports a failure.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ip tool (iproute2) did not run";
  in_addr gw{};
  const int rc = getdefaultgateway(&gw);
  char via[64] = {0};
  // Also covers a default route that names a device but no "via" address: there is no gateway to
  // report, so -1 is expected. The width of 63 leaves room for the terminator in via.
  if (!got || sscanf(line, "default via %63s", via) != 1) {
    EXPECT_EQ(rc, -1);
    return;
  }
  ASSERT_EQ(rc, 0);
  char text[kXpnetIPv4TextMax];
  EXPECT_STREQ(xpnet_iptostr(gw.s_addr, text, sizeof text), via);
}

TEST(NetDns, ServersAreThoseOfResolvConf) {
  std::ifstream f("/etc/resolv.conf");
  std::vector<std::string> expected;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string key, value;
    // At most three servers are expected, the number that the system resolver uses. Further
    // nameserver lines are ignored, and the order in the file is kept.
    if (in >> key >> value && key == "nameserver" && expected.size() < 3) expected.push_back(value);
  }
  xpstl::vector<sockaddr_storage> servers;
  const int n = getdnssvraddrs(servers);
  ASSERT_EQ(static_cast<size_t>(n), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    char text[kXpnetIPv6TextMin];
    EXPECT_EQ(
        xpnet_iptostr6(reinterpret_cast<sockaddr*>(&servers[static_cast<uint32_t>(i)]), text, sizeof text),
        expected[i]);
  }
}

TEST(NetStack, LoopbackProbeGivesAnIpv4Stack) {
  // A probe only connects a UDP socket; with the probe on loopback IPv4 always answers.
  xpnet_setipv4probe("127.0.0.1");
  const int stack = xpnet_getipstack();
  // Whether IPv6 works depends on the machine, so both results that include IPv4 are accepted.
  EXPECT_TRUE(stack == XPNET_IPSTACK_IPV4 || stack == XPNET_IPSTACK_DUAL) << stack;
  EXPECT_TRUE(_have_ipv4());
  xpnet_setipv4probe(kXpnetDefaultIPv4Probe);
}

TEST(NetSocket, RefusesBadHandlesAndBuffersBeforeThePlatform) {
  char b[4] = {1, 2, 3, 4};
  // Values 7 and 9 are markers: calls that receive nothing must leave them as they are.
  uint32_t ip = 7;
  uint16_t port = 9;
  EXPECT_EQ(xpsocket_send(-1, b, 4), 0);
  EXPECT_EQ(xpsocket_recv(-1, b, 4), 0);
  EXPECT_EQ(xpsocket_recvfrom(-1, b, 4, &ip, &port), 0);
  EXPECT_EQ(xpsocket_sendto(-1, b, 4, Ip("127.0.0.1"), 5), 0);
  EXPECT_EQ(xpsocket_getunreaddatalen(-1), 0u);
  EXPECT_FALSE(xpsocket_close(-1));
  EXPECT_FALSE(xpsocket_isvalid(-1));
  // Descriptor 0 is a legal handle; a test for values above zero would wrongly refuse it.
  EXPECT_TRUE(xpsocket_isvalid(0));
  const long long u = xpsocket_create(false, 0);
  ASSERT_NE(u, -1);
  // Address 0, port 0, a null buffer and length 0 are each refused with 0, while the empty receive
  // below gives -1. A caller can thus tell a refused call from one that reached the platform and
  // failed.
  EXPECT_EQ(xpsocket_sendto(u, b, 4, 0u, 5), 0);
  EXPECT_EQ(xpsocket_sendto(u, b, 4, Ip("127.0.0.1"), 0), 0);
  EXPECT_EQ(xpsocket_sendto(u, nullptr, 4, Ip("127.0.0.1"), 5), 0);
  EXPECT_EQ(xpsocket_sendto(u, b, 0, "127.0.0.1", 5), 0);
  EXPECT_EQ(xpsocket_recvfrom(u, b, 4, &ip, &port), -1);  // nothing queued, non-blocking
  EXPECT_EQ(ip, 7u);
  EXPECT_EQ(port, 9);
  EXPECT_TRUE(xpsocket_close(u));
}

TEST(NetSocket, DatagramsCarryTheirSourceAndEmptyOnesLeaveItUntouched) {
  const long long a = xpsocket_create(false, 0);
  const long long b = xpsocket_create(false, 0);
  ASSERT_TRUE(xpsocket_bind(a, Ip("127.0.0.1"), 0));
  ASSERT_TRUE(xpsocket_bind(b, Ip("127.0.0.1"), 0));
  uint32_t aip = 0, bip = 0;
  uint16_t aport = 0, bport = 0;
  // Binding to port 0 lets the kernel choose a free port, so the real one has to be read back
  // before anything can be sent to it.
  ASSERT_TRUE(xpsocket_getsockname(a, &aip, &aport));
  ASSERT_TRUE(xpsocket_getsockname(b, &bip, &bport));
  EXPECT_TRUE(xpsocket_isipv4(a));

  // A zero-length datagram: recvfrom gives 0 and leaves the outputs alone.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = aip;
  to.sin_port = htons(aport);
  // Sent with the plain system call because xpsocket_sendto refuses a length of 0. It goes first
  // so that the first receive below gets the empty datagram.
  ASSERT_EQ(sendto(static_cast<int>(b), "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(xpsocket_sendto(b, "hello", 5, "127.0.0.1", aport), 5);

  // Neither value can be the sender's real address or port here, so an unwanted write would show.
  uint32_t fromIp = 1;
  uint16_t fromPort = 2;
  char buf[16];
  int r;
  ASSERT_TRUE(WaitReadable(a));
  r = xpsocket_recvfrom(a, buf, sizeof buf, &fromIp, &fromPort);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(fromIp, 1u);
  EXPECT_EQ(fromPort, 2);
  ASSERT_TRUE(WaitReadable(a));
  r = xpsocket_recvfrom(a, buf, sizeof buf, &fromIp, &fromPort);
  ASSERT_EQ(r, 5);
  EXPECT_EQ(fromIp, bip);
  EXPECT_EQ(fromPort, bport);
  xpsocket_close(a);
  xpsocket_close(b);
}

TEST(NetSocket, NonBlockingConnectIsTrueWhileInProgressAndNamesHaveText) {
  const long long l = xpsocket_create(true, kXpSocketReuseAddr);
  ASSERT_TRUE(xpsocket_bind(l, Ip("127.0.0.1"), 0));
  ASSERT_TRUE(xpsocket_listen(l, 4));
  uint32_t lip = 0;
  uint16_t lport = 0;
  ASSERT_TRUE(xpsocket_getsockname(l, &lip, &lport));
  const long long c = xpsocket_create(true, 0);
  // The socket does not block, so true means that the connection was started or made, not that the
  // peer has accepted it.
  EXPECT_TRUE(xpsocket_connect(c, "127.0.0.1", lport));
  const long long c2 = xpsocket_create(true, 0);
  // By name where the hosts file names localhost; else by address, so nothing asks the resolver.
  EXPECT_TRUE(xpsocket_connect(c2, kyz_test::HostsFileNamesLocalhost() ? "localhost" : "127.0.0.1", lport));
  ASSERT_TRUE(WaitReadable(l));
  // c connected before c2, so this takes the connection of c, and the "abc" sent on c later
  // arrives on s.
  const long long s = xpsocket_accept(l);
  ASSERT_GE(s, 0);
  pollfd w{static_cast<int>(c), POLLOUT, 0};
  ASSERT_EQ(poll(&w, 1, 20000), 1);
  // A writable socket only says that the connect attempt has ended. The error value of 0 says that
  // it succeeded.
  EXPECT_EQ(xpsocket_geterror(c), 0);
  xp::strutf8 text;
  uint16_t port = 0;
  ASSERT_TRUE(xpsocket_getpeername6(c, text, port));
  EXPECT_STREQ(text.c_str(), "127.0.0.1");
  EXPECT_EQ(port, lport);
  EXPECT_TRUE(xpsocket_setnodelay(c, true));
  EXPECT_TRUE(xpsocket_setsendbufsize(c, 65536));
  int size = 0;
  EXPECT_TRUE(xpsocket_getsendbufsize(c, &size));
  // Linux doubles the requested size for its own bookkeeping, so the value read back may be larger
  // than the one set.
  EXPECT_GE(size, 65536);
  EXPECT_EQ(xpsocket_send(c, "abc", 3), 3);
  char buf[8];
  int r;
  ASSERT_TRUE(WaitReadable(s));
  r = xpsocket_recv(s, buf, sizeof buf);
  EXPECT_EQ(r, 3);
  // The name cannot be resolved, so the call fails even though c already has a working connection.
  EXPECT_FALSE(xpsocket_connect(c, kyz_test::kUnresolvableHost, 80));
  xpsocket_close(s);
  xpsocket_close(c);
  xpsocket_close(c2);
  xpsocket_close(l);
}
