// http_proxy_tcp_cnn_socket.h: an outgoing TCP connect tunnelled through an HTTP proxy with CONNECT,
// first without credentials and, after a 401 or 407, again on a new connection with Basic
// credentials. The proxy's reply is read up to its blank line and no further, so tunnel bytes the
// peer sends right after it stay in the descriptor for its next owner.
// Threads: created, called and destroyed on its IO task's thread; OnConnected arrives there once per
// started Connect, and the sink may delete the connector inside it.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"
#include "transport/proxy/proxy_secret.h"
#include "transport/sockets/xp_fe_socket.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CXPHttpProxyTCPCnnSocket : public CXPITCPCnnSocket, public CXPFESocketSink {
 public:
  static constexpr uint32_t kAuthNoneThenBasic = 10;
  static constexpr uint32_t kStateIdle = 0;
  static constexpr uint32_t kStateSentNoneAuth = 2;
  static constexpr uint32_t kStateSentBasicAuth = 4;
  static constexpr unsigned int kMaxRequestChars = 4095;
  static constexpr unsigned int kMaxUserPassChars = 127;
  // A reply head longer than this is not a proxy's answer to CONNECT.
  static constexpr unsigned int kMaxReplyHeadBytes = 4096;

  CXPHttpProxyTCPCnnSocket();
  ~CXPHttpProxyTCPCnnSocket() override;

  // 0 for a null host or port 0.
  int SetProxyInfo(const char* host, unsigned short port, const char* user, const char* password);
  // 0 for a null or empty host, a host holding a space, CR, LF or other control byte, port 0 or
  // time-out 0, or when the proxy cannot be connected to at once.
  int Connect(const char* host, unsigned short port, unsigned int timeoutMs) override;
  long long Detach() override;
  void SetSink(CXPITCPCnnSocketSink* sink) override { m_sink = sink; }

  // The decimal number after the first space of a status line; 0 when there is none.
  static unsigned int GetReplyCode(const char* text, unsigned int len);
  // True when the text can stand in a request line and a Host field.
  static bool IsSafeTarget(const char* host);

  // CXPFESocketSink
  void OnRecv() override;
  void OnSend() override;
  void OnClose() override;
  void OnTimeout() override;

  uint32_t GetState() const { return m_state; }

 private:
  int ConnectToProxy();
  bool SendHttpRequest();
  bool BuildNoneAuth(xp::strutf8& request) const;
  bool BuildBasicAuth(xp::strutf8& request) const;
  void CallOnConnect(unsigned char result);
  void ForgetCredentials();

  tagProxyEndpoint m_proxy;
  xp::strutf8 m_targetHost;
  unsigned short m_targetPort = 0;
  uint32_t m_timeoutMs = 0;
  uint64_t m_deadlineTick = 0;  // the end of the whole exchange, on the socket's clock
  long long m_fd = -1;
  CXPFESocket m_fesocket;
  CXPITCPCnnSocketSink* m_sink = nullptr;  // not owned
  uint32_t m_authMode = kAuthNoneThenBasic;
  uint32_t m_state = kStateIdle;
  bool m_pending = false;  // a Connect is under way and not yet reported
  // The reply head read so far.
  unsigned char m_reply[kMaxReplyHeadBytes];
  unsigned int m_replyLen = 0;
};

}  // namespace av
}  // namespace nskyz
