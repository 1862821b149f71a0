// Blocking loopback sockets standing in for a room client in the server tests. Every read has a
// deadline so that a broken server fails the test instead of hanging it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigtest {

constexpr int kSocketWaitMs = 20000;

class LoopbackSocket {
 public:
  LoopbackSocket() = default;
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool ConnectTcp(uint16_t port);
  bool OpenUdp(uint16_t port);  // "connected" to the server's port
  bool Send(const std::vector<uint8_t>& bytes);
  // Exactly n bytes (TCP) or the next datagram (UDP, n ignored); false on time-out or end of stream.
  bool Recv(std::vector<uint8_t>& out, size_t n, int timeoutMs = kSocketWaitMs);
  // True when the server closed the connection (end of stream or reset) within the time-out.
  bool WaitClosed(int timeoutMs = kSocketWaitMs);

 private:
  int m_fd = -1;
  bool m_udp = false;
};

}  // namespace sigtest
