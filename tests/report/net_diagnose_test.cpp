// The network diagnosis: the checksum, the result lines, when a diagnosis or a trace starts (on a
// clock and flags the test sets, with thread entries the test runs itself), what a full diagnosis
// writes, the TCP ping against loopback, the resolver's servers and a traceroute without the right
// to open ICMP sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/icmp_probe.h"
#include "platform/net/resolver_servers.h"
#include "report/av_report_hook_impl.h"
#include "report/kyz_net_diagnose_helper.h"
#include "report/support/net_diagnose_support.h"
#include "support/hosts_file.h"
#include "support/log_file_capture.h"
#include "support/loopback.h"

namespace {

using reporttest::FakeDiagnoseWorld;

std::vector<std::string> Texts(const KYZNetDiagnoseHelper::Lines& lines) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < lines.size(); ++i) out.emplace_back(lines[i].c_str());
  return out;
}

uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// The checksum as it lies in memory, read as a network-order number.
uint16_t StoredChecksum(const std::vector<uint8_t>& bytes) {
  const uint16_t sum = in_cksum(bytes.data(), static_cast<int>(bytes.size()));
  uint8_t stored[2];
  std::memcpy(stored, &sum, 2);
  return static_cast<uint16_t>(stored[0] << 8 | stored[1]);
}

TEST(InternetChecksum, MatchesTheRfcExampleAndVerifiesToZero) {
  // The example of RFC 1071: the sum of the words is ddf2, its complement 220d.
  EXPECT_EQ(0x220d, StoredChecksum({0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}));
  // An odd last byte counts as the high byte of a word padded with zero (network view).
  EXPECT_EQ(0x0dfe, StoredChecksum({0x00, 0x01, 0xf2}));
  // Carries fold back in: ffff + 0001 gives 0001, complemented fffe.
  EXPECT_EQ(0xfffe, StoredChecksum({0xff, 0xff, 0x00, 0x01}));
  EXPECT_EQ(0xffff, StoredChecksum({}));

  // A packet that carries its own checksum sums to zero.
  std::vector<uint8_t> echo(64, 0);
  echo[0] = 8;
  echo[5] = 7;
  echo[7] = 2;
  for (size_t i = 8; i < echo.size(); ++i) echo[i] = static_cast<uint8_t>("doTraceRoute  "[(i - 8) % 14]);
  const uint16_t sum = in_cksum(echo.data(), 64);
  std::memcpy(&echo[2], &sum, 2);
  EXPECT_EQ(0, in_cksum(echo.data(), 64));
}

TEST(TraceResultLine, FormatsEachProbeAndTheUnansweredHop) {
  struct Case {
    const char* prefix;
    std::vector<int64_t> times;
    int ttl;
    const char* address;
    std::string line;
  };
  const Case cases[] = {
      {"trace  ",
       {12, 0, 3},
       1,
       "10.0.0.1",
       std::string("trace   ttl:# 1  :") + "            10.0.0.1" + "  cost:" + "   12 ms" + "  <1  ms" +
           "    3 ms"},
      {"trace  ",
       {7, -1, -1},
       12,
       "192.168.100.200",
       std::string("trace   ttl:#12  :") + "     192.168.100.200" + "  cost:" + "    7 ms" + "    *   " +
           "    *   "},
      {"trace  ", {-1, -1, -1}, 3, "10.0.0.1", "trace   ttl:# 3  :          **********"},
      {"tcping ", {-1, -1, -1}, 30, "127.0.0.1", "tcping  ttl:#30  :          **********"},
      {"tcping ",
       {-1, 1500, -1},
       30,
       "127.0.0.1",
       std::string("tcping  ttl:#30  :") + "           127.0.0.1" + "  cost:" + "    *   " + " 1500 ms" +
           "    *   "},
  };
  for (const Case& c : cases) {
    const auto line = KYZNetDiagnoseHelper::GenTraceResult(
        c.prefix, c.times.data(), static_cast<int>(c.times.size()), c.ttl, Ip(c.address));
    EXPECT_EQ(c.line, line.c_str()) << c.address << " ttl " << c.ttl;
  }
  // A line longer than its buffer is cut at 1023 characters.
  const std::string longPrefix(1100, 'p');
  const int64_t times[] = {5, 5, 5};
  EXPECT_EQ(1023u, KYZNetDiagnoseHelper::GenTraceResult(longPrefix.c_str(), times, 3, 1, 0).length());
  const std::string nearFull(1000, 'p');
  const auto cut = KYZNetDiagnoseHelper::GenTraceResult(nearFull.c_str(), times, 3, 1, Ip("1.2.3.4"));
  EXPECT_EQ(1023u, cut.length());
}

TEST(OutputLine, IsCutAt499Characters) {
  KYZNetDiagnoseHelper::Lines lines;
  const std::string text(700, 'x');
  KYZNetDiagnoseHelper::GenOutPutLog(lines, "%s", text.c_str());
  KYZNetDiagnoseHelper::GenOutPutLog(lines, "#%d. IPv4 DNS ip:%s  ", 2, "10.0.0.2");
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(std::string(499, 'x'), lines[0].c_str());
  EXPECT_STREQ("#2. IPv4 DNS ip:10.0.0.2  ", lines[1].c_str());
}

class NetDiagnoseGate : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDiagnoseWorld::Reset();
    m_refusing = std::make_unique<kyztest::RefusingPort>();
    m_helper = std::make_unique<KYZNetDiagnoseHelper>(FakeDiagnoseWorld::Services(m_refusing->Port()));
    m_log = std::make_unique<kyz_test::LogFileCapture>("netdiag");
  }
  void TearDown() override {
    // Entries still kept own heap jobs; running them on an empty answer ends them quickly.
    FakeDiagnoseWorld::resolution = KYZNetDiagnoseHelper::Resolution();
    FakeDiagnoseWorld::RunStarted();
  }

  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const kyz_test::LogLine& line : m_log->Lines()) out.push_back(line.message);
    m_log->Mark();
    return out;
  }
  static std::string SsoLine(bool started, bool running, bool allowed, uint64_t gap, bool timeOut) {
    auto text = [](bool b) { return b ? "ture" : "false"; };
    std::ostringstream s;
    s << "DoSSONetDiagnose start " << (started ? "success" : "failded") << ": SSODiagnoseRuning "
      << text(running) << "  IsFlagOn:" << text(allowed) << "  timeGap:" << gap
      << "s connectTimeOut:" << text(timeOut) << " ";
    return s.str();
  }
  static std::string TraceLine(const char* ip, bool started, bool allowed, uint64_t gap, bool timeOut) {
    auto text = [](bool b) { return b ? "ture" : "false"; };
    std::ostringstream s;
    s << "ip:" << ip << "    DoInterfaceTrace start " << (started ? "success" : "failded")
      << ": IsFlagOn:" << text(allowed) << "  timeGap:" << gap << "s  connectTimeOut:" << text(timeOut)
      << " ";
    return s.str();
  }
  static uint64_t NowSeconds() { return static_cast<uint64_t>(FakeDiagnoseWorld::nowMs / 1000); }

  std::unique_ptr<kyztest::RefusingPort> m_refusing;
  std::unique_ptr<KYZNetDiagnoseHelper> m_helper;
  std::unique_ptr<kyz_test::LogFileCapture> m_log;
};

TEST_F(NetDiagnoseGate, FullDiagnosisRunsOncePerHourAfterTimeOutsWhenAllowed) {
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskAllow;
  const uint64_t start = NowSeconds();

  // The first time-out after start: the last diagnosis is at 0.
  m_helper->DoSSONetDiagnoseAsyn(true);
  EXPECT_EQ(std::vector<std::string>{SsoLine(true, false, true, start, true)}, Messages());
  ASSERT_EQ(1u, FakeDiagnoseWorld::started.size());
  EXPECT_TRUE(m_helper->IsSSODiagnoseRunning());

  // While it runs, nothing else starts, not even when forced.
  m_helper->DoSSONetDiagnoseAsyn(true);
  FakeDiagnoseWorld::flags |= KYZNetDiagnoseHelper::kMaskForce;
  m_helper->DoSSONetDiagnoseAsyn(false);
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskAllow;
  EXPECT_EQ((std::vector<std::string>{SsoLine(false, true, true, start, true),
                                      SsoLine(false, true, true, start, false)}),
            Messages());
  EXPECT_EQ(1u, FakeDiagnoseWorld::started.size());

  FakeDiagnoseWorld::nowMs += 42000;  // the diagnosis takes 42 s
  FakeDiagnoseWorld::RunStarted();
  EXPECT_FALSE(m_helper->IsSSODiagnoseRunning());
  EXPECT_EQ(start + 42, m_helper->LastSSODiagnoseSeconds());
  m_log->Mark();

  // 3599 s after it ended: refused; 3600 s: started.
  FakeDiagnoseWorld::nowMs += 3599000;
  m_helper->DoSSONetDiagnoseAsyn(true);
  FakeDiagnoseWorld::nowMs += 1000;
  m_helper->DoSSONetDiagnoseAsyn(true);
  EXPECT_EQ((std::vector<std::string>{SsoLine(false, false, true, 3599, true),
                                      SsoLine(true, false, true, 3600, true)}),
            Messages());
  EXPECT_EQ(1u, FakeDiagnoseWorld::started.size());
}

TEST_F(NetDiagnoseGate, SuccessfulEntryDiagnosesOnlyWhenForced) {
  const uint64_t gap = NowSeconds();
  struct Case {
    uint64_t flags;
    bool timeOut;
    bool starts;
  };
  const Case cases[] = {
      {0, true, false},                                  // not allowed
      {KYZNetDiagnoseHelper::kMaskAllow, false, false},  // allowed, but no time-out
      {KYZNetDiagnoseHelper::kMaskForce, false, true},   // forced
      {KYZNetDiagnoseHelper::kMaskForce | KYZNetDiagnoseHelper::kMaskAllow, false, true},
  };
  for (const Case& c : cases) {
    FakeDiagnoseWorld::flags = c.flags;
    m_helper->DoSSONetDiagnoseAsyn(c.timeOut);
    const bool allowed = (c.flags & KYZNetDiagnoseHelper::kMaskAllow) != 0;
    EXPECT_EQ(std::vector<std::string>{SsoLine(c.starts, false, allowed, gap, c.timeOut)}, Messages())
        << "flags " << c.flags;
    EXPECT_EQ(c.starts ? 1u : 0u, FakeDiagnoseWorld::started.size());
    // A forced diagnosis is not held back by the gap either: end it and force the next one at once.
    FakeDiagnoseWorld::RunStarted();
    m_log->Mark();
    if (c.starts) {
      m_helper->DoSSONetDiagnoseAsyn(false);
      EXPECT_EQ(std::vector<std::string>{SsoLine(true, false, allowed, 0, false)}, Messages());
      FakeDiagnoseWorld::RunStarted();
      m_log->Mark();
      // The next case starts from a fresh helper, so its gap is the whole clock again.
      m_helper = std::make_unique<KYZNetDiagnoseHelper>(FakeDiagnoseWorld::Services(m_refusing->Port()));
    }
  }
}

TEST_F(NetDiagnoseGate, ThreadThatCannotStartLeavesTheDiagnosisIdle) {
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskAllow;
  FakeDiagnoseWorld::refuseThreads = true;
  m_helper->DoSSONetDiagnoseAsyn(true);
  EXPECT_FALSE(m_helper->IsSSODiagnoseRunning());
  EXPECT_EQ(0u, m_helper->LastSSODiagnoseSeconds());
  FakeDiagnoseWorld::refuseThreads = false;
  m_log->Mark();
  m_helper->DoSSONetDiagnoseAsyn(true);
  EXPECT_EQ(std::vector<std::string>{SsoLine(true, false, true, NowSeconds(), true)}, Messages());
  EXPECT_EQ(1u, FakeDiagnoseWorld::started.size());
}

TEST_F(NetDiagnoseGate, FullDiagnosisWritesItsLinesTogether) {
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskForce;
  FakeDiagnoseWorld::resolveCostMs = 0;
  m_helper->DoSSONetDiagnoseAsyn(false);
  Messages();
  FakeDiagnoseWorld::RunStarted();
  const std::vector<std::string> logged = Messages();
  ASSERT_GE(logged.size(), 4u);
  EXPECT_EQ("SSONetDiagnose start: chat.example.test", logged.front());
  EXPECT_EQ("public ip : 0.0.0.0", logged[1]);  // never set
  EXPECT_EQ("DNS resolution cost <1 ms  ", logged[logged.size() - 2]);
  EXPECT_EQ("DNS resolution failed", logged.back());
  EXPECT_EQ(std::vector<std::string>{"chat.example.test"}, FakeDiagnoseWorld::resolved);
  // Between them, one line per configured resolver server.
  for (size_t i = 2; i + 2 < logged.size(); ++i)
    EXPECT_EQ(0u, logged[i].find("#" + std::to_string(i - 1))) << logged[i];

  // The public IP as the configuration set it; an empty one cannot be shown.
  KYZNetDiagnoseHelper::Lines lines;
  m_helper->setPublicIp("203.0.113.7");
  EXPECT_EQ("203.0.113.7", m_helper->getPublicIp());
  m_helper->DoNetDiagnose("chat.example.test", lines);
  EXPECT_STREQ("public ip : 203.0.113.7", lines[0].c_str());
  m_helper->setPublicIp("");
  lines.clear();
  m_helper->DoNetDiagnose("chat.example.test", lines);
  EXPECT_STREQ("public ip : parse error", lines[0].c_str());
  const std::vector<std::string> ipLines = Messages();
  EXPECT_EQ(
      (std::vector<std::string>{"setPublicIp: 203.0.113.7", "getPublicIp: 203.0.113.7", "setPublicIp: "}),
      ipLines);
}

TEST_F(NetDiagnoseGate, ResolvedAddressesAreTracedAndPinged) {
  FakeDiagnoseWorld::resolveCostMs = 17;
  FakeDiagnoseWorld::resolution.answered = true;
  FakeDiagnoseWorld::resolution.ipv4 = true;
  FakeDiagnoseWorld::resolution.name = "edge.example.test";
  FakeDiagnoseWorld::resolution.aliases = {"chat.example.test", "alias.example.test"};
  FakeDiagnoseWorld::resolution.addresses = {Ip("127.0.0.1")};
  KYZNetDiagnoseHelper::Lines lines;
  m_helper->DoDNSResolutioniOSAndMAC("chat.example.test", lines);
  const std::vector<std::string> got = Texts(lines);
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ("DNS resolution cost 17  ms  ", got[0]);
  EXPECT_EQ("DNS resolution url cname: edge.example.test", got[1]);
  EXPECT_EQ("DNS resolution url aliases name #1:chat.example.test", got[2]);
  EXPECT_EQ("DNS resolution url aliases name #2:alias.example.test", got[3]);
  EXPECT_EQ("DNS resolution ip-1:127.0.0.1  ", got[4]);
  // Loopback answers at the first hop (or, without the right, the trace says so); the TCP ping
  // meets a refusing port and follows.
  kyznet::IcmpProbe probe;
  if (probe.Open()) {
    ASSERT_EQ(7u, got.size());
    EXPECT_EQ(0u, got[5].find(std::string("trace   ttl:# 1  :") + "           127.0.0.1" + "  cost:"))
        << got[5];
  } else {
    ASSERT_EQ(7u, got.size());
    EXPECT_EQ("create icmp socket error", got[5]);
  }
  EXPECT_EQ("tcping  ttl:#30  :          **********", got[6]);

  // Answers that hold nothing to trace.
  KYZNetDiagnoseHelper::Resolution empty[3];
  empty[1].answered = true;  // not IPv4
  empty[2].answered = true;
  empty[2].ipv4 = true;  // no address
  for (const auto& answer : empty) {
    FakeDiagnoseWorld::resolution = answer;
    FakeDiagnoseWorld::resolveCostMs = 0;
    lines.clear();
    m_helper->DoDNSResolutioniOSAndMAC("chat.example.test", lines);
    EXPECT_EQ((std::vector<std::string>{"DNS resolution cost <1 ms  ", "DNS resolution failed"}),
              Texts(lines));
  }
}

TEST_F(NetDiagnoseGate, InterfaceTraceKeepsAnHourPerAddress) {
  const char* a = "127.0.0.1";
  const char* b = "127.0.0.2";  // traces stay on loopback
  const uint64_t start = NowSeconds();
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskAllow;
  m_helper->DoInterfaceTraceAysn(Ip(a), false);  // the enter request's own call: no time-out
  m_helper->DoInterfaceTraceAysn(Ip(a), true);
  FakeDiagnoseWorld::nowMs += 10000;
  m_helper->DoInterfaceTraceAysn(Ip(a), true);  // 10 s later
  m_helper->DoInterfaceTraceAysn(Ip(b), true);  // another address has its own gap
  EXPECT_EQ((std::vector<std::string>{
                TraceLine(a, false, true, start, false), TraceLine(a, true, true, start, true),
                TraceLine(a, false, true, 10, true), TraceLine(b, true, true, start + 10, true)}),
            Messages());
  EXPECT_EQ(2u, FakeDiagnoseWorld::started.size());

  // Forced: traced whatever the gap.
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskForce;
  m_helper->DoInterfaceTraceAysn(Ip(a), false);
  EXPECT_EQ((std::vector<std::string>{"Force DoInterfaceTrace", TraceLine(a, true, false, 10, false)}),
            Messages());
  EXPECT_EQ(3u, FakeDiagnoseWorld::started.size());

  // A thread that cannot start records no time: the next allowed request goes ahead.
  FakeDiagnoseWorld::flags = KYZNetDiagnoseHelper::kMaskAllow;
  FakeDiagnoseWorld::refuseThreads = true;
  FakeDiagnoseWorld::nowMs += 3600000;
  m_helper->DoInterfaceTraceAysn(Ip(a), true);
  FakeDiagnoseWorld::refuseThreads = false;
  FakeDiagnoseWorld::nowMs += 1000;
  m_helper->DoInterfaceTraceAysn(Ip(a), true);
  EXPECT_EQ(
      (std::vector<std::string>{TraceLine(a, true, true, 3600, true), TraceLine(a, true, true, 3601, true)}),
      Messages());
  ASSERT_EQ(4u, FakeDiagnoseWorld::started.size());

  // The trace of the loopback address itself: its lines come tagged with the address.
  auto last = FakeDiagnoseWorld::started.back();
  FakeDiagnoseWorld::started.pop_back();
  last.first(last.second);
  const std::vector<std::string> traced = Messages();
  ASSERT_EQ(2u, traced.size());
  EXPECT_EQ("InterfaceTrace start: ", traced[0]);
  kyznet::IcmpProbe probe;
  if (probe.Open()) {
    EXPECT_EQ(
        0u, traced[1].find(std::string("targetIP:  127.0.0.1  |trace   ttl:# 1  :") + "           127.0.0.1"))
        << traced[1];
  } else {
    EXPECT_EQ("targetIP:  127.0.0.1  |create icmp socket error", traced[1]);
  }
}

TEST(TcpPing, TimesAListenerAndStarsARefusingPort) {
  // Nothing accepts: the backlog holds the three connections.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t atLength = sizeof(at);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)));
  ASSERT_EQ(0, listen(listener, 16));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&at), &atLength));
  const uint16_t port = ntohs(at.sin_port);
  KYZNetDiagnoseHelper::Services services = KYZNetDiagnoseHelper::DefaultServices();
  services.tcpPingPort = port;
  KYZNetDiagnoseHelper open(services);
  const std::string line = open.tcping("127.0.0.1").c_str();
  close(listener);
  EXPECT_EQ(0u, line.find(std::string("tcping  ttl:#30  :") + "           127.0.0.1" + "  cost:")) << line;
  EXPECT_EQ(std::string::npos, line.find('*')) << line;
  EXPECT_EQ(3u, [&] {
    size_t n = 0;
    for (size_t at = line.find(" ms"); at != std::string::npos; at = line.find(" ms", at + 1)) ++n;
    return n;
  }()) << line;

  kyztest::RefusingPort refusing;
  services.tcpPingPort = refusing.Port();
  KYZNetDiagnoseHelper closed(services);
  EXPECT_STREQ("tcping  ttl:#30  :          **********", closed.tcping("127.0.0.1").c_str());
}

std::string Text(const sockaddr_storage& s) {
  char text[64] = "?";
  if (s.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&s)->sin_addr, text, 64);
  if (s.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&s)->sin6_addr, text, 64);
  return text;
}

const char kResolvConfFixture[] =
    "# written by hand\n"
    "search example.test\n"
    "; nameserver 192.0.2.99\n"
    "#nameserver 192.0.2.98\n"
    "nameserver   192.0.2.1\n"
    "nameserver not-an-address\n"
    "nameserver\n"
    "nameserver 2001:db8::53\n"
    "\tnameserver 192.0.2.77\n"
    "nameserver fe80::1%lo  # link-local\n"
    "nameserver 192.0.2.4\n"
    "options ndots:2\n";

TEST(ResolverServers, ParsesTheConfigurationInOrderAndAtMostThree) {
  const std::vector<sockaddr_storage> servers = kyznet::ParseResolvConf(kResolvConfFixture);
  ASSERT_EQ(3u, servers.size());
  EXPECT_EQ("192.0.2.1", Text(servers[0]));
  EXPECT_EQ(htons(53), reinterpret_cast<const sockaddr_in*>(&servers[0])->sin_port);
  EXPECT_EQ("2001:db8::53", Text(servers[1]));
  EXPECT_EQ("fe80::1", Text(servers[2]));
  EXPECT_EQ(1u, reinterpret_cast<const sockaddr_in6*>(&servers[2])->sin6_scope_id);  // lo
  EXPECT_TRUE(kyznet::ParseResolvConf("").empty());
}

TEST(ResolverServers, ResolverStateListsWhatThisMachineIsConfiguredWith) {
  std::vector<sockaddr_storage> state;
  ASSERT_TRUE(kyznet::ResolverServers(&state));
  std::ifstream in("/etc/resolv.conf");
  std::stringstream file;
  file << in.rdbuf();
  const std::vector<sockaddr_storage> expected = kyznet::ParseResolvConf(file.str());
  if (expected.empty()) {
    EXPECT_EQ(1u, state.size());  // the resolver's own default server
    return;
  }
  ASSERT_EQ(expected.size(), state.size());
  for (size_t i = 0; i < state.size(); ++i) EXPECT_EQ(Text(expected[i]), Text(state[i])) << i;
}

// The fixture in place of the host's configuration, in a mount namespace of a child of its own: the
// lines of the resolver's state, IPv6 servers included.
TEST(ResolverServers, DiagnosisListsTheServersOfAFixtureConfiguration) {
  char path[] = "/tmp/kyz_resolv_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(static_cast<ssize_t>(sizeof(kResolvConfFixture) - 1),
            write(fd, kResolvConfFixture, sizeof(kResolvConfFixture) - 1));
  close(fd);
  int pipeFds[2];
  ASSERT_EQ(0, pipe(pipeFds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      _exit(3);
    }
    KYZNetDiagnoseHelper helper(KYZNetDiagnoseHelper::DefaultServices());
    KYZNetDiagnoseHelper::Lines lines;
    helper.OutPutDNSServersiOSAndMAC(lines);
    std::string out;
    for (uint32_t i = 0; i < lines.size(); ++i) out += std::string(lines[i].c_str()) + "\n";
    const bool written = write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    _exit(written ? 0 : 4);
  }
  close(pipeFds[1]);
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  unlink(path);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) GTEST_SKIP() << "no private mount namespace here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ("#1. IPv4 DNS ip:192.0.2.1  \n#2. IPv6 DNS ip:2001:db8::53  \n#3. IPv6 DNS ip:fe80::1  \n", got);
}

TEST(TracerouteWithoutRights, SaysSoAtOnceAndStillPings) {
  auto lines = std::make_shared<std::vector<std::string>>();
  auto dropped = std::make_shared<bool>(false);
  auto opened = std::make_shared<bool>(false);
  const bool ended = reporttest::RunBounded(
      [lines, dropped, opened] {
        *dropped = reporttest::DropNetRawOfThisThread();
        kyznet::IcmpProbe probe;
        *opened = probe.Open();  // a ping socket, when this group may open one
        probe.Close();
        FakeDiagnoseWorld::Reset();
        FakeDiagnoseWorld::resolution.answered = true;
        FakeDiagnoseWorld::resolution.ipv4 = true;
        FakeDiagnoseWorld::resolution.name = "localhost";
        FakeDiagnoseWorld::resolution.addresses = {Ip("127.0.0.1")};
        kyztest::RefusingPort refusing;
        KYZNetDiagnoseHelper helper(FakeDiagnoseWorld::Services(refusing.Port()));
        KYZNetDiagnoseHelper::Lines out;
        helper.DoDNSResolutioniOSAndMAC("localhost", out);
        *lines = Texts(out);
      },
      60000);
  ASSERT_TRUE(ended) << "the diagnosis hung without rights";
  ASSERT_TRUE(*dropped);
  if (*opened) GTEST_SKIP() << "ping sockets are open to this group; the trace has the right it needs";
  EXPECT_EQ((std::vector<std::string>{"DNS resolution cost <1 ms  ", "DNS resolution url cname: localhost",
                                      "DNS resolution ip-1:127.0.0.1  ", "create icmp socket error",
                                      "tcping  ttl:#30  :          **********"}),
            *lines);
}

// A raw socket sees every ICMP answer of the host; each probe hands back only those to its own
// requests, as ping sockets do.
TEST(IcmpProbeSocket, RawProbeHandsBackOnlyAnswersToItsOwnRequests) {
  kyznet::IcmpProbe mine;
  kyznet::IcmpProbe other;
  if (!mine.Open() || mine.GetMode() != kyznet::IcmpProbe::Mode::kRaw || !other.Open()) {
    GTEST_SKIP() << "no raw ICMP socket here";
  }
  uint8_t echo[64] = {8, 0};
  const uint16_t sum = in_cksum(echo, 64);
  std::memcpy(echo + 2, &sum, 2);
  ASSERT_EQ(64, mine.SendTo(echo, 64, Ip("127.0.0.1"), 33534));
  uint8_t answer[1000];
  uint32_t from = 0;
  ASSERT_TRUE(other.SetReceiveTimeout(300));
  EXPECT_EQ(-1, other.ReceiveFrom(answer, sizeof(answer), &from));
  ASSERT_TRUE(mine.SetReceiveTimeout(20000));
  const int n = mine.ReceiveFrom(answer, sizeof(answer), &from);
  ASSERT_EQ(20 + 64, n);
  EXPECT_EQ(Ip("127.0.0.1"), from);
  EXPECT_EQ(0x45, answer[0]);
  EXPECT_EQ(1, answer[9]);   // ICMP
  EXPECT_EQ(0, answer[20]);  // echo reply
  EXPECT_EQ(0, in_cksum(answer + 20, 64));
}

TEST(HostResolution, ResolvesLocalNamesWithoutTheNonReentrantCall) {
  const KYZNetDiagnoseHelper::Resolution numeric = KYZNetDiagnoseHelper::ResolveHost("127.0.0.1");
  ASSERT_TRUE(numeric.answered);
  EXPECT_TRUE(numeric.ipv4);
  EXPECT_EQ(std::vector<uint32_t>{Ip("127.0.0.1")}, numeric.addresses);  // once, not once per socket type
  if (!kyz_test::HostsFileNamesLocalhost())
    GTEST_SKIP() << "this machine's hosts file does not name localhost";
  const KYZNetDiagnoseHelper::Resolution local = KYZNetDiagnoseHelper::ResolveHost("localhost");
  ASSERT_TRUE(local.answered);
  ASSERT_FALSE(local.addresses.empty());
  EXPECT_EQ(127u, reinterpret_cast<const uint8_t*>(&local.addresses[0])[0]);
}

TEST(DiagnosisThreads, RunAtTheLowestPriority) {
  static std::atomic<int> nice{-100};
  static std::atomic<bool> ran{false};
  const KYZNetDiagnoseHelper::Services services = KYZNetDiagnoseHelper::DefaultServices();
  for (int round = 0; round < 2; ++round) {  // the second start joins the first, finished thread
    ran = false;
    ASSERT_TRUE(services.startThread(
        [](void*) -> intptr_t {
          nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
          ran = true;
          return 0;
        },
        nullptr));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ran && std::chrono::steady_clock::now() < deadline) usleep(1000);
    ASSERT_TRUE(ran);
    EXPECT_EQ(19, nice.load());
  }
}

TEST(PublicIp, TheReportHookKeepsItInTheDiagnosis) {
  nskyz::av::AVReportHookImpl::InstallOnce();
  nskyz::av::AVReportHook::SetPublicIp("198.51.100.4");
  EXPECT_EQ("198.51.100.4", KYZNetDiagnoseHelper::getInstance()->getPublicIp());
  EXPECT_EQ("198.51.100.4", nskyz::av::AVReportHook::GetPublicIp());
}

}  // namespace
