#include "signalling/support/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sigtest {

namespace {
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // A hang-up or error also counts as readable; the recv that follows then reports it.
  return poll(&p, 1, timeoutMs) == 1;
}
}  // namespace

LoopbackSocket::~LoopbackSocket() {
  if (m_fd >= 0) close(m_fd);
}

bool LoopbackSocket::ConnectTcp(uint16_t port) {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(port);
  return m_fd >= 0 && connect(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool LoopbackSocket::OpenUdp(uint16_t port) {
  m_udp = true;
  m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(port);
  return m_fd >= 0 && connect(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool LoopbackSocket::Send(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
    // SIGPIPE.
    const ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (m_udp) break;
  }
  return true;
}

bool LoopbackSocket::Recv(std::vector<uint8_t>& out, size_t n, int timeoutMs) {
  out.clear();
  if (m_udp) {
    if (!Readable(m_fd, timeoutMs)) return false;
    // Larger than any UDP payload over IPv4, so a datagram is not cut.
    out.resize(65536);
    const ssize_t got = recv(m_fd, out.data(), out.size(), 0);
    if (got < 0) return false;
    out.resize(static_cast<size_t>(got));
    return true;
  }
  out.resize(n);
  size_t done = 0;
  while (done < n) {
    // The time-out starts anew for each piece.
    if (!Readable(m_fd, timeoutMs)) return false;
    const ssize_t got = recv(m_fd, out.data() + done, n - done, 0);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool LoopbackSocket::WaitClosed(int timeoutMs) {
  uint8_t b[256];
  for (;;) {
    if (!Readable(m_fd, timeoutMs)) return false;
    const ssize_t got = recv(m_fd, b, sizeof b, 0);
    // Data still queued is read and dropped until recv gives 0 (end of stream) or an error.
    if (got <= 0) return true;
  }
}

}  // namespace sigtest
