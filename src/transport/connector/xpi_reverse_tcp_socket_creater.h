// xpi_reverse_tcp_socket_creater.h: the outside creator of reverse connections and the sink it answers.
// The creator is implemented by the owner of a reverse connect; it produces a connected descriptor for
// an address in whatever way it likes (for example a connection made by the peer).
// Threads: CreatReverseTcpSocket and CancelReverseTcpSocket are called on the socket's IO task thread.
// The creator may answer from any thread, but never after CancelReverseTcpSocket for that cookie has
// returned: the sink may be gone then.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

class CXPIReverseTcpSocketCreaterSink {
 public:
  virtual ~CXPIReverseTcpSocketCreaterSink() = default;
  // result 1 with a connected descriptor, which the sink then owns; the cookie names the request.
  virtual void OnCreatReverseTcpSocket(unsigned char result, long long fd, unsigned int ip,
                                       unsigned short port, unsigned int cookie) = 0;
};

class CXPIReverseTcpSocketCreater {
 public:
  // address: the IPv4 address (network order) in the low 32 bits, the port in the next 16.
  virtual void CreatReverseTcpSocket(uint64_t address, unsigned int cookie,
                                     CXPIReverseTcpSocketCreaterSink* sink, unsigned int timeoutMs) = 0;
  virtual void CancelReverseTcpSocket(unsigned int cookie) = 0;

 protected:
  ~CXPIReverseTcpSocketCreater() = default;
};

// Packs an address for CreatReverseTcpSocket.
inline uint64_t XPReverseTcpAddress(unsigned int ip, unsigned short port) {
  return static_cast<uint64_t>(ip) | (static_cast<uint64_t>(port) << 32);
}

}  // namespace av
}  // namespace nskyz
