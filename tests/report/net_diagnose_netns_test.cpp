// The traceroute over a real route: a client, a router and a target, each in a network namespace of
// its own, joined by veth pairs. The client traces the target two hops away, once with a raw socket
// and once without CAP_NET_RAW through a ping socket, whose hop answers come from the error queue.
// Needs the rights to make namespaces (root); without them the case is skipped.
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/icmp_probe.h"
#include "report/kyz_net_diagnose_helper.h"
#include "report/support/net_diagnose_support.h"

namespace {

// Three namespaces and two links, removed again when the object goes, whatever the test did:
// client kc<pid> 10.77.1.2/24 -- 10.77.1.1/24 kr1<pid> router kr2<pid> 10.77.2.1/24 -- 10.77.2.2/24 kt<pid>.
class RoutedNamespaces {
 public:
  RoutedNamespaces() {
    const std::string pid = std::to_string(getpid());
    m_client = "kyzdiag-c" + pid;
    m_router = "kyzdiag-r" + pid;
    m_target = "kyzdiag-t" + pid;
    m_links = {"kc" + pid, "kr1" + pid, "kr2" + pid, "kt" + pid};
  }
  ~RoutedNamespaces() {
    for (const std::string& ns : {m_client, m_router, m_target}) Run("ip netns del " + ns);
    for (const std::string& link : m_links)
      Run("ip link del " + link);  // left in this namespace by a broken setup
  }
  RoutedNamespaces(const RoutedNamespaces&) = delete;
  RoutedNamespaces& operator=(const RoutedNamespaces&) = delete;

  // False, with the failing step, when the namespaces cannot be made here.
  bool Create(std::string* failed) {
    RemoveLeftovers();
    const std::string& kc = m_links[0];
    const std::string& kr1 = m_links[1];
    const std::string& kr2 = m_links[2];
    const std::string& kt = m_links[3];
    const std::vector<std::string> steps = {
        "command -v ip",
        "ip netns add " + m_client,
        "ip netns add " + m_router,
        "ip netns add " + m_target,
        "ip link add " + kc + " type veth peer name " + kr1,
        "ip link add " + kt + " type veth peer name " + kr2,
        "ip link set " + kc + " netns " + m_client,
        "ip link set " + kr1 + " netns " + m_router,
        "ip link set " + kr2 + " netns " + m_router,
        "ip link set " + kt + " netns " + m_target,
        "ip -n " + m_client + " addr add 10.77.1.2/24 dev " + kc,
        "ip -n " + m_router + " addr add 10.77.1.1/24 dev " + kr1,
        "ip -n " + m_router + " addr add 10.77.2.1/24 dev " + kr2,
        "ip -n " + m_target + " addr add 10.77.2.2/24 dev " + kt,
        "ip -n " + m_client + " link set lo up",
        "ip -n " + m_router + " link set lo up",
        "ip -n " + m_target + " link set lo up",
        "ip -n " + m_client + " link set " + kc + " up",
        "ip -n " + m_router + " link set " + kr1 + " up",
        "ip -n " + m_router + " link set " + kr2 + " up",
        "ip -n " + m_target + " link set " + kt + " up",
        "ip -n " + m_client + " route add default via 10.77.1.1",
        "ip -n " + m_target + " route add default via 10.77.2.1",
        "ip netns exec " + m_router + " sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'",
        // Ping sockets for every group, in the client's namespace only.
        "ip netns exec " + m_client + " sh -c 'echo 0 2147483647 > /proc/sys/net/ipv4/ping_group_range'",
    };
    for (const std::string& step : steps) {
      if (!Run(step)) {
        *failed = step;
        return false;
      }
    }
    return true;
  }

  std::string ClientPath() const { return "/run/netns/" + m_client; }

 private:
  // Namespaces of runs that were killed before they could clean up (their process is gone).
  static void RemoveLeftovers() {
    DIR* dir = opendir("/run/netns");
    if (dir == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("kyzdiag-", 0) != 0 || name.size() < 10) continue;
      const long pid = std::strtol(name.c_str() + 9, nullptr, 10);
      if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : stale) Run("ip netns del " + name);
  }
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string m_client;
  std::string m_router;
  std::string m_target;
  std::vector<std::string> m_links;
};

struct TraceOutcome {
  bool entered = false;
  bool dropped = false;
  kyznet::IcmpProbe::Mode mode = kyznet::IcmpProbe::Mode::kClosed;
  std::vector<std::string> lines;
};

// Traces 10.77.2.2 from a thread that joined the client's namespace (and dropped CAP_NET_RAW when
// asked); false when it did not end within a minute.
bool TraceFromClient(const std::string& nsPath, bool dropRaw, std::shared_ptr<TraceOutcome> out) {
  return reporttest::RunBounded(
      [nsPath, dropRaw, out] {
        const int fd = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
        out->entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) close(fd);
        if (!out->entered) return;
        out->dropped = !dropRaw || reporttest::DropNetRawOfThisThread();
        if (!out->dropped) return;
        kyznet::IcmpProbe probe;
        if (probe.Open()) out->mode = probe.GetMode();
        probe.Close();
        KYZNetDiagnoseHelper helper(KYZNetDiagnoseHelper::DefaultServices());
        KYZNetDiagnoseHelper::Lines lines;
        in_addr target{};
        inet_pton(AF_INET, "10.77.2.2", &target);
        helper.DoNetTraceRouteAndPingiOSAndMAC(target.s_addr, lines);
        for (uint32_t i = 0; i < lines.size(); ++i) out->lines.emplace_back(lines[i].c_str());
      },
      60000);
}

void ExpectBothHops(const std::vector<std::string>& lines) {
  ASSERT_EQ(2u, lines.size()) << (lines.empty() ? std::string() : lines.back());
  EXPECT_EQ(0u, lines[0].find(std::string("trace   ttl:# 1  :") + "           10.77.1.1" + "  cost:"))
      << lines[0];
  EXPECT_EQ(0u, lines[1].find(std::string("trace   ttl:# 2  :") + "           10.77.2.2" + "  cost:"))
      << lines[1];
  for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find('*')) << line;
}

TEST(TracerouteAcrossNamespaces, ReachesTheTargetTwoHopsAwayWithEitherSocket) {
  RoutedNamespaces net;
  std::string failed;
  if (!net.Create(&failed)) GTEST_SKIP() << "cannot make network namespaces here (" << failed << ")";

  auto raw = std::make_shared<TraceOutcome>();
  ASSERT_TRUE(TraceFromClient(net.ClientPath(), false, raw)) << "the raw-socket trace did not end";
  ASSERT_TRUE(raw->entered);
  EXPECT_EQ(kyznet::IcmpProbe::Mode::kRaw, raw->mode);
  ExpectBothHops(raw->lines);

  auto ping = std::make_shared<TraceOutcome>();
  ASSERT_TRUE(TraceFromClient(net.ClientPath(), true, ping)) << "the ping-socket trace did not end";
  ASSERT_TRUE(ping->entered);
  ASSERT_TRUE(ping->dropped);
  EXPECT_EQ(kyznet::IcmpProbe::Mode::kPing, ping->mode);
  ExpectBothHops(ping->lines);
}

}  // namespace
