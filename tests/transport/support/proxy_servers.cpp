#include "transport/support/proxy_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kyztest {

namespace {
bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  return true;
}

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}
}  // namespace

uint16_t FreeLoopbackPort(bool tcp) {
  int fd = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

ProxyDaemon::ProxyDaemon() {
  char tmpl[] = "/tmp/kyz_proxy_XXXXXX";
  if (mkdtemp(tmpl)) m_dir = tmpl;
}

ProxyDaemon::~ProxyDaemon() {
  m_child.reset();  // kills and reaps the proxy
  if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
}

bool ProxyDaemon::StartOnFreePort(const std::function<std::vector<std::string>(uint16_t)>& argvFor) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = FreeLoopbackPort(true);
    m_child.reset(new ChildProcess());
    if (!m_child->Start(argvFor(port))) return false;
    // Ready once it accepts; bounded so that a proxy that died on a taken port gets another port.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const int fd = ConnectLoopback(port);
      if (fd >= 0) {
        close(fd);
        m_port = port;
        return true;
      }
      usleep(20000);
    }
  }
  return false;
}

bool ProxyDaemon::StartTinyproxy(const std::string& user, const std::string& password) {
  return StartOnFreePort([&](uint16_t port) {
    std::string conf = "Port " + std::to_string(port) +
                       "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Critical\n";
    if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
    WriteText(m_dir + "/tinyproxy.conf", conf);
    return std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", m_dir + "/tinyproxy.conf"};
  });
}

bool ProxyDaemon::StartDante(const std::string& user) {
  return StartOnFreePort([&](uint16_t port) {
    const std::string method = user.empty() ? "none" : "username";
    std::string conf =
        "logoutput: " + m_dir + "/danted.log\ninternal: 127.0.0.1 port = " + std::to_string(port) +
        "\nexternal: 127.0.0.1\nclientmethod: none\nsocksmethod: " + method +
        "\nclient pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
        "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: bind connect udpassociate bindreply "
        "udpreply }\n";
    WriteText(m_dir + "/danted.conf", conf);
    return std::vector<std::string>{"/usr/sbin/danted", "-f", m_dir + "/danted.conf", "-p",
                                    m_dir + "/danted.pid"};
  });
}

bool ProxyDaemon::StartMicrosocks(const std::string& user, const std::string& password) {
  return StartOnFreePort([&](uint16_t port) {
    std::vector<std::string> argv{"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
    if (!user.empty()) {
      argv.insert(argv.end(), {"-u", user, "-P", password});
    }
    return argv;
  });
}

TcpEcho::TcpEcho(std::string banner) : m_banner(std::move(banner)) {
  m_listen = ListenLoopback(m_port);
  m_thread = std::thread([this] {
    std::vector<std::thread> conns;
    while (!m_stop) {
      if (!Readable(m_listen, 50)) continue;
      const int fd = accept(m_listen, nullptr, nullptr);
      if (fd >= 0) conns.emplace_back([this, fd] { Serve(fd); });
    }
    for (auto& t : conns) t.join();
  });
}

void TcpEcho::Serve(int fd) {
  if (!m_banner.empty()) SendAll(fd, m_banner.data(), m_banner.size());
  char buf[4096];
  while (!m_stop) {
    if (!Readable(fd, 50)) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    if (!SendAll(fd, buf, static_cast<size_t>(n))) break;
  }
  close(fd);
}

TcpEcho::~TcpEcho() {
  m_stop = true;
  m_thread.join();
  close(m_listen);
}

UdpEcho::UdpEcho() {
  m_fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  m_thread = std::thread([this] {
    char buf[65536];
    while (!m_stop) {
      if (!Readable(m_fd, 50)) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) sendto(m_fd, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
  });
}

UdpEcho::~UdpEcho() {
  m_stop = true;
  m_thread.join();
  close(m_fd);
}

}  // namespace kyztest
