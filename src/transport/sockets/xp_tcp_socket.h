// xp_tcp_socket.h: a connected TCP stream on the event loop of the IO task that created it.
// Threads: created, called and destroyed on that task's thread; sink callbacks arrive there. A sink
// may destroy the socket inside a callback; nothing further of that dispatch reaches it.
// After each Send the sink receives one OnSend once the socket is writable again.
#pragma once

#include "transport/sockets/xp_fe_socket.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPTCPSocket : public CXPFESocketSink, public CXPITCPSocket {
 public:
  CXPTCPSocket();
  ~CXPTCPSocket() override;

  void SetSink(CXPITCPSocketSink* sink) override { m_sink = sink; }
  // Closes any held descriptor, takes fd and watches it for reading and writing.
  int Attach(long long fd) override;
  long long Detach() override;
  long long NativeSocket() override { return m_fd; }
  int Send(const unsigned char* data, unsigned int len) override;
  int Recv(unsigned char* buf, unsigned int len) override;
  unsigned int GetUnReadDataLen() override;
  int SetSendBufferSize(int bytes) override;
  int GetSendBufferSize(int& bytes) override;
  int SetRecvBufferSize(int bytes) override;
  int GetRecvBufferSize(int& bytes) override;
  int SetNoDelay(unsigned char on) override;
  int GetSocketName(unsigned int& ip, unsigned short& port) override;
  int GetPeerName(unsigned int& ip, unsigned short& port) override;
  int SelectEvent(XPSOCKET_EVNET event, unsigned char remove) override;
  int Close() override;
  int GetSocketName(xp::strutf8& ip, unsigned short& port) override;
  int GetPeerName(xp::strutf8& ip, unsigned short& port) override;

  // CXPFESocketSink
  void OnRecv() override;
  void OnSend() override;
  void OnClose() override;

 private:
  CXPFESocket m_fesocket;
  long long m_fd = -1;
  CXPITCPSocketSink* m_sink = nullptr;  // not owned
};

// A new stream socket owned by the caller.
CXPITCPSocket* XPCreateTCPSocket();

}  // namespace av
}  // namespace nskyz
