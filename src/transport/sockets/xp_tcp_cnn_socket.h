// xp_tcp_cnn_socket.h: a direct, non-blocking outgoing TCP connect with a deadline. It reports exactly
// one OnConnected per Connect that started; success is decided from the socket's pending error, so a
// refused connect is never reported as connected. On success the owner takes the descriptor with
// Detach and deletes the connector.
// Threads: created, called and destroyed on its IO task's thread; OnConnected arrives there, and the
// sink may delete the connector inside it.
#pragma once

#include "foundation/str/strutf8.h"
#include "transport/sockets/xp_fe_socket.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPTCPCnnSocket : public CXPFESocketSink, public CXPITCPCnnSocket {
 public:
  CXPTCPCnnSocket();
  ~CXPTCPCnnSocket() override;

  void SetIpAndPort2Bind(const char* ip, unsigned short port) override;
  void SetSink(CXPITCPCnnSocketSink* sink) override { m_sink = sink; }
  int Connect(const char* host, unsigned short port, unsigned int timeoutMs) override;
  long long Detach() override { return m_fesocket.Detach(); }

  // CXPFESocketSink
  void OnRecv() override {}  // bytes ready while connecting: not an outcome
  void OnSend() override;
  void OnClose() override;
  void OnTimeout() override;

 private:
  void Report(unsigned char result, unsigned char closed);

  xp::strutf8 m_bindIp;
  unsigned short m_bindPort = 0;
  CXPFESocket m_fesocket;
  CXPITCPCnnSocketSink* m_sink = nullptr;  // not owned
  bool m_pending = false;                  // a connect is under way and not yet reported
};

}  // namespace av
}  // namespace nskyz
