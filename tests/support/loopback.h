// Blocking loopback sockets and a child process with a piped stdout, for the interop tests.
// Every blocking read has a deadline so that a broken peer fails the test instead of hanging it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kyztest {

constexpr int kPeerTimeoutMs = 20000;

int ListenLoopback(uint16_t& port);
int AcceptWithin(int listenFd, int timeoutMs);
int ConnectLoopback(uint16_t port);
bool SendAll(int fd, const void* bytes, size_t n);
// Appends what arrives within the timeout; false on time-out, error or end of stream.
bool RecvSome(int fd, std::vector<uint8_t>& into, int timeoutMs);

// A loopback TCP port that refuses connections while the object lives: bound but not listening,
// so that no other listener, in this process or another test's, can take it meanwhile (a port
// closed before use can be handed out again at once).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return m_port; }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();
  bool Start(const std::vector<std::string>& argv);
  bool ReadLine(std::string& line, int timeoutMs);
  // The exit code, or -1 when it did not end within the timeout (it is then killed).
  int Wait(int timeoutMs);

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_pending;
};

}  // namespace kyztest
