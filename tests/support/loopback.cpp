/*
 * Opens TCP sockets on the IPv4 loopback and runs a child process whose output comes back through
 * a pipe. Listening ports are chosen by the kernel and read back, so tests need no fixed numbers.
 * The socket functions return plain descriptors that the caller must close, while the two classes
 * close their own. Reads with a time limit poll the descriptor first and touch it only once poll
 * reports something.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace kyztest {

namespace {
// Monotonic, so setting the system's clock does not move a deadline.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Also true when poll reports a hang-up or an error; the read that follows then tells which.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

int ListenLoopback(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

RefusingPort::RefusingPort() {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  // Without a listen call, connections to the bound port are refused. If either call fails, Port()
  // stays 0.
  if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    m_port = ntohs(a.sin_port);
}

RefusingPort::~RefusingPort() {
  if (m_fd >= 0) close(m_fd);
}

int AcceptWithin(int listenFd, int timeoutMs) {
  if (!WaitReadable(listenFd, timeoutMs)) return -1;
  // An accepted socket does not inherit close-on-exec from the listener, so the flag is given
  // again.
  return accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const void* bytes, size_t n) {
  const char* p = static_cast<const char*>(bytes);
  while (n > 0) {
    // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and end the test process. A
    // send may be partial: 4 of 10 bytes taken moves p on by 4 and leaves n at 6.
    ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

bool RecvSome(int fd, std::vector<uint8_t>& into, int timeoutMs) {
  if (!WaitReadable(fd, timeoutMs)) return false;
  uint8_t chunk[16384];
  ssize_t got;
  do {
    got = recv(fd, chunk, sizeof chunk, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  into.insert(into.end(), chunk, chunk + got);
  return true;
}

ChildProcess::~ChildProcess() {
  // With no time allowed, a child that has ended is reaped and a running one is killed, so none is
  // left behind.
  if (m_pid > 0) Wait(0);
  if (m_out >= 0) close(m_out);
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  // Built before the fork, since allocating in the child of a threaded process can deadlock. The
  // pointers refer to argv's strings. execv searches no PATH, so the first entry must be a path to
  // the program.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The duplicate lacks close-on-exec, so stdout stays open in the new program while both
    // original pipe ends close.
    dup2(pipeFds[1], STDOUT_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end, reading would not reach end of file after the child exits.
  close(pipeFds[1]);
  m_out = pipeFds[0];
  m_pid = pid;
  return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  int64_t deadline = NowMs() + timeoutMs;
  while (true) {
    // One read may bring several lines: after "a\nb\nc" this call gives "a", the next gives "b"
    // without reading, and "c" waits for its newline.
    size_t nl = m_pending.find('\n');
    if (nl != std::string::npos) {
      line = m_pending.substr(0, nl);
      m_pending.erase(0, nl + 1);
      return true;
    }
    int64_t left = deadline - NowMs();
    if (left <= 0 || !WaitReadable(m_out, static_cast<int>(left))) return false;
    char buf[256];
    ssize_t got = read(m_out, buf, sizeof buf);
    if (got <= 0) return false;
    m_pending.append(buf, static_cast<size_t>(got));
  }
}

int ChildProcess::Wait(int timeoutMs) {
  if (m_pid <= 0) return -1;
  int64_t deadline = NowMs() + timeoutMs;
  int status = 0;
  while (true) {
    pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) break;
    if (NowMs() >= deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      m_pid = -1;
      return -1;
    }
    usleep(10000);  // polling the child's exit; the deadline, not this step, bounds the wait
  }
  m_pid = -1;
  // A child ended by a signal has no exit code and gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kyztest
