// socks5_proxy_tcp_cnn_socket.h: an outgoing TCP connect tunnelled through a SOCKS5 proxy with the
// CONNECT command. Connect always returns 1 once started; a failure at the first step reaches the
// sink before Connect returns.
// Threads: created, called and destroyed on its IO task's thread; OnConnected arrives there once, and
// the sink may delete the connector inside it.
#pragma once

#include "foundation/str/strutf8.h"
#include "transport/proxy/proxy_secret.h"
#include "transport/proxy/sock5_proxy_tcp.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPSocks5ProxyTCPCnnSocket : public CXPITCPCnnSocket, public CXPSock5ProxyTCPSink {
 public:
  CXPSocks5ProxyTCPCnnSocket();
  ~CXPSocks5ProxyTCPCnnSocket() override;

  // 0 for a null host or port 0.
  int SetProxyInfo(const char* host, unsigned short port, const char* user, const char* password);
  int Connect(const char* host, unsigned short port, unsigned int timeoutMs) override;
  long long Detach() override { return m_client.Detach(); }
  void SetSink(CXPITCPCnnSocketSink* sink) override { m_sink = sink; }

  void OnSock5Connect(unsigned char result) override { CallOnConnect(result); }
  void CallOnConnect(unsigned char result);

 private:
  tagProxyEndpoint m_proxy;
  xp::strutf8 m_targetHost;
  unsigned short m_targetPort = 0;
  uint32_t m_timeoutMs = CXPSock5ProxyTCP::kDefaultTimeoutMs;
  CXPSock5ProxyTCP m_client;
  CXPITCPCnnSocketSink* m_sink = nullptr;  // not owned
};

}  // namespace av
}  // namespace nskyz
