// xp_socks5_proxy_tcp_listen_socket.h: a listening socket that asks a SOCKS5 proxy to listen on its
// behalf (the BIND command) and hands the one proxied connection over as the accepted descriptor.
// OnListen names the proxy's outer address; OnAccept follows when a peer has connected there. One
// object accepts one connection. Credentials are handed to the SOCKS5 client on Listen and wiped here.
// Threads: created, called and destroyed on its IO task's thread; the sink is called there and may
// delete the socket inside the call.
#pragma once

#include "foundation/str/strutf8.h"
#include "transport/listen/xpi_tcp_listen_socket.h"
#include "transport/proxy/proxy_secret.h"
#include "transport/proxy/sock5_proxy_tcp.h"

namespace nskyz {
namespace av {

class CXPSocks5ProxyTCPListenSocket : public CXPITCPListenSocket, public CXPSock5ProxyTCPSink {
 public:
  CXPSocks5ProxyTCPListenSocket();
  ~CXPSocks5ProxyTCPListenSocket() override;

  // 0 for a null host or port 0.
  int SetProxyInfo(const char* host, unsigned short port, const char* user, const char* password);

  void SetSink(CXPITCPListenSocketSink* sink) override { m_sink = sink; }
  // ip, port and backlog are chosen by the proxy; returns 1 once the BIND has been started, and a
  // failure arrives as OnClose (possibly before Listen returns).
  int Listen(unsigned int ip, unsigned short port, unsigned int timeoutMs, int backlog) override;
  // The proxy's outer address; 1 when both address and port are known.
  int GetSocketName(unsigned int& ip, unsigned short& port) override;
  int Attach(long long fd, unsigned int timeoutMs) override;  // not supported: 0
  // The tunnel to the peer once OnAccept has come; -1 otherwise.
  long long Accept() override;
  int Close() override;

  // CXPSock5ProxyTCPSink
  void OnSock5Bind(unsigned char result) override;
  void OnSock5Accept(unsigned char result) override;

 private:
  void Fail();

  tagProxyEndpoint m_proxy;
  uint32_t m_timeoutMs = CXPSock5ProxyTCP::kDefaultTimeoutMs;
  unsigned char m_accepted = 0;
  CXPSock5ProxyTCP m_client;
  CXPITCPListenSocketSink* m_sink = nullptr;  // not owned
};

}  // namespace av
}  // namespace nskyz
