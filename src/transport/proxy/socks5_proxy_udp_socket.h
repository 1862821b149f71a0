// socks5_proxy_udp_socket.h: a datagram socket whose traffic goes through a SOCKS5 UDP ASSOCIATE
// relay. Datagrams are taken only from the relay's own address and port, and only whole
// (fragment 0, IPv4 header); empty datagrams are dropped without closing the socket.
// Threads: created, called and destroyed on its IO task's thread; the sink is called there.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/str/strutf8.h"
#include "transport/proxy/proxy_secret.h"
#include "transport/proxy/sock5_proxy_tcp.h"
#include "transport/sockets/xp_fe_socket.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPSocks5ProxyUDPSocket : public CXPIUDPSocket, public CXPFESocketSink, public CXPSock5ProxyTCPSink {
 public:
  static constexpr uint32_t kBufferBytes = 81920;
  static constexpr unsigned int kIpv4HeaderBytes = 10;

  CXPSocks5ProxyUDPSocket();
  ~CXPSocks5ProxyUDPSocket() override;

  int SetProxyInfo(const char* host, unsigned short port, const char* user, const char* password);

  int Create(unsigned int timeoutMs, unsigned int ip, unsigned short port) override;
  void SetSink(CXPIUDPSocketSink* sink) override { m_sink = sink; }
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

  // The header of an outgoing datagram: IPv4 for a dotted text, the name itself otherwise. 0 when it
  // cannot be encoded.
  static unsigned int BuildHeader(const char* ip, unsigned short port, unsigned char* out, unsigned int size);
  // The payload offset of an acceptable datagram (reserved 0, fragment 0, IPv4), with the sender from
  // the header; 0 when the datagram is not acceptable.
  static unsigned int ParseHeader(const unsigned char* data, unsigned int len, unsigned int& ip,
                                  unsigned short& port);
  unsigned int GetRelayIp() const { return m_relayIp; }
  unsigned short GetRelayPort() const { return m_relayPort; }

  // CXPFESocketSink (the UDP descriptor)
  void OnRecv() override;
  void OnSend() override {}
  void OnClose() override {}

  // CXPSock5ProxyTCPSink (the control connection)
  void OnSock5Udp(unsigned char result, unsigned int ip, unsigned short port) override;

 private:
  int SendWithHeader(const char* ip, unsigned short port, const unsigned char* data, unsigned int len);
  // Receives one datagram from the relay into the receive buffer: its length, or 0 when there was
  // none or it came from anyone else.
  int ReceiveFromRelay();

  CXPIUDPSocketSink* m_sink = nullptr;  // not owned
  long long m_fd = -1;
  CXPFESocket m_fesocket;
  CXPSock5ProxyTCP m_client;
  tagProxyEndpoint m_proxy;
  xp::strutf8 m_relayHost;
  unsigned int m_relayIp = 0;
  unsigned short m_relayPort = 0;
  std::unique_ptr<unsigned char[]> m_recvBuf;
  std::unique_ptr<unsigned char[]> m_sendBuf;
};

}  // namespace av
}  // namespace nskyz
