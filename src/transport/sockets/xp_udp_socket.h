// xp_udp_socket.h: an IPv4 datagram socket on the event loop of the IO task that created it. Every
// received datagram goes to the sink with its source; a receive error closes the socket and binds a
// fresh one to the same address and port, without telling the sink. Empty datagrams are ignored.
// While no sink is set the socket does not watch for reading, so waiting datagrams stay queued
// without spinning the loop; setting a sink watches again.
// Threads: created, called and destroyed on that task's thread; sink callbacks arrive there.
#pragma once

#include <memory>

#include "transport/sockets/xp_fe_socket.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPUDPSocket : public CXPIUDPSocket, public CXPFESocketSink {
 public:
  static constexpr unsigned int kRecvBufferBytes = 81920;  // also the socket buffer minimum

  CXPUDPSocket();
  ~CXPUDPSocket() override;

  int Create(unsigned int timeoutMs, unsigned int ip, unsigned short port) override;
  void SetSink(CXPIUDPSocketSink* sink) override;
  int Attach(long long fd) override;
  long long Detach() override;
  long long NativeSocket() override { return m_fd; }
  int SendTo(const char* ip, unsigned short port, const unsigned char* data, unsigned int len) override;
  int SendTo(unsigned int ip, unsigned short port, const unsigned char* data, unsigned int len) override;
  int RecvFrom(unsigned char* buf, unsigned int size, unsigned int& ip, unsigned short& port) override;
  int SetSendBufferSize(int bytes) override;
  int SetRecvBufferSize(int bytes) override;
  int GetSocketName(unsigned int& ip, unsigned short& port) override;
  int SelectEvent(XPSOCKET_EVNET event, unsigned char remove) override;
  int Close() override;

  // CXPFESocketSink
  void OnRecv() override;
  void OnSend() override {}
  void OnClose() override {}
  void OnTimeout() override {}

 private:
  int RecoverSocket();
  void RaiseBuffers();

  CXPIUDPSocketSink* m_sink = nullptr;  // not owned
  long long m_fd = -1;
  CXPFESocket m_fesocket;
  std::unique_ptr<unsigned char[]> m_recvBuf;
  unsigned int m_recvBufSize = kRecvBufferBytes;
  unsigned int m_boundIp = 0;  // network order; 0 for any address
  unsigned short m_boundPort = 0;
};

}  // namespace av
}  // namespace nskyz
