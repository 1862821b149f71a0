// xpi_tcp_listen_socket.h: the interface of the listening sockets and their sink.
// Threads: every listening socket lives on the IO task thread that created it; all calls, all sink
// callbacks and the destruction happen on that thread only. Owners delete the objects through the
// virtual destructor.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

// The accept time-out that means: no deadline, one lasting registration for every connection.
constexpr unsigned int kXPListenNoTimeout = 0xFFFFFFFF;

class CXPITCPListenSocket;

class CXPITCPListenSocketSink {
 public:
  virtual ~CXPITCPListenSocketSink() = default;
  // Listening has started; the address (network order) and port are the ones peers connect to.
  virtual void OnListen(unsigned int ip, unsigned short port, CXPITCPListenSocket* socket) = 0;
  // A connection is ready: call Accept, inside the callback or after it.
  virtual void OnAccept(CXPITCPListenSocket* socket) = 0;
  // Listening failed, timed out or was closed.
  virtual void OnClose(CXPITCPListenSocket* socket) = 0;
};

class CXPITCPListenSocket {
 public:
  virtual ~CXPITCPListenSocket() = default;
  virtual void SetSink(CXPITCPListenSocketSink* sink) = 0;
  // timeoutMs is the accept time-out: kXPListenNoTimeout waits for ever; any other value makes each
  // wait a one-shot with that deadline (0: without deadline), renewed after each connection.
  virtual int Listen(unsigned int ip, unsigned short port, unsigned int timeoutMs, int backlog) = 0;
  virtual int GetSocketName(unsigned int& ip, unsigned short& port) = 0;
  virtual int Attach(long long fd, unsigned int timeoutMs) = 0;
  // The accepted, non-blocking descriptor (the caller owns it), or -1 when none is pending.
  virtual long long Accept() = 0;
  virtual int Close() = 0;
};

}  // namespace av
}  // namespace nskyz
