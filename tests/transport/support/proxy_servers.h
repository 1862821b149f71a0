// Real proxies and small peers on loopback for the proxy tests: tinyproxy, dante-server and
// microsocks, each started from its own configuration in a temporary folder on a free port, as the
// current user, and stopped when the object goes. Plus a threaded TCP and UDP echo.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace kyztest {

class ProxyDaemon {
 public:
  ProxyDaemon();
  ~ProxyDaemon();
  ProxyDaemon(const ProxyDaemon&) = delete;
  ProxyDaemon& operator=(const ProxyDaemon&) = delete;

  // Empty user: no credentials asked for.
  bool StartTinyproxy(const std::string& user, const std::string& password);
  bool StartDante(const std::string& user);  // a user switches on the username method (system users)
  bool StartMicrosocks(const std::string& user, const std::string& password);
  uint16_t port() const { return m_port; }
  const std::string& dir() const { return m_dir; }

 private:
  // Starts argv built for a port until the proxy accepts on it (a port taken meanwhile gives another try).
  bool StartOnFreePort(const std::function<std::vector<std::string>(uint16_t)>& argvFor);

  std::string m_dir;
  uint16_t m_port = 0;
  std::unique_ptr<ChildProcess> m_child;
};

// Echoes every byte on each accepted connection; `banner` is sent first, right after accepting.
class TcpEcho {
 public:
  explicit TcpEcho(std::string banner = "");
  ~TcpEcho();
  uint16_t port() const { return m_port; }

 private:
  void Serve(int fd);
  int m_listen = -1;
  uint16_t m_port = 0;
  std::string m_banner;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Echoes every datagram back to its sender.
class UdpEcho {
 public:
  UdpEcho();
  ~UdpEcho();
  uint16_t port() const { return m_port; }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

uint16_t FreeLoopbackPort(bool tcp);

}  // namespace kyztest
