// sock5_proxy_tcp.h: the SOCKS version 5 client (RFC 1928, username/password of RFC 1929) that the
// SOCKS5 connector, UDP relay socket and listening socket drive on their own control connection.
// Each step reads exactly the bytes it needs, however the proxy's replies are split. Credentials are
// wiped once sent and never logged.
// Threads: created, called and destroyed on its IO task's thread; the sink is called there and may
// delete the owner of this client inside the call.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"
#include "transport/sockets/xp_fe_socket.h"

namespace nskyz {
namespace av {

struct tagSock5ProxyInfo {
  xp::strutf8 proxyHost;
  unsigned short proxyPort = 0;
  xp::strutf8 user;
  xp::strutf8 password;
  xp::strutf8 destHost;
  unsigned short destPort = 0;
  ~tagSock5ProxyInfo();
};

class CXPSock5ProxyTCPSink {
 public:
  virtual ~CXPSock5ProxyTCPSink() = default;
  virtual void OnSock5Connect(unsigned char /*result*/) {}
  virtual void OnSock5Bind(unsigned char /*result*/) {}
  virtual void OnSock5Accept(unsigned char /*result*/) {}
  virtual void OnSock5Udp(unsigned char /*result*/, unsigned int /*ip*/, unsigned short /*port*/) {}
  virtual void OnSock5Receive() {}
  virtual void OnSock5Send() {}
  virtual void OnSock5Close() {}
};

class CXPSock5ProxyTCP : public CXPFESocketSink {
 public:
  static constexpr uint8_t kCmdConnect = 1;
  static constexpr uint8_t kCmdBind = 2;
  static constexpr uint8_t kCmdUdp = 3;
  static constexpr uint8_t kMethodNone = 0;
  static constexpr uint8_t kMethodUserPass = 2;
  static constexpr uint32_t kDefaultTimeoutMs = 5000;
  // A reply naming an IPv4 address; one naming an IPv6 address or a host name is longer.
  static constexpr unsigned int kReplyBytes = 10;
  // RFC 1928 and RFC 1929 carry names and credentials behind one length byte.
  static constexpr unsigned int kMaxFieldBytes = 255;
  // Version, code, reserved, address type and the first address byte tell a reply's length.
  static constexpr unsigned int kReplyHeadBytes = 5;
  static constexpr unsigned int kMaxReplyBytes = 4 + 1 + kMaxFieldBytes + 2;

  enum State : uint32_t {
    kFailed = 0,
    kConnectingProxy = 4,
    kMethodSent = 5,
    kAuthSent = 6,
    kAuthAccepted = 7,
    kRequestSent = 8,
    kReadingReply = 9,
    kEstablished = 10,
  };

  CXPSock5ProxyTCP();
  ~CXPSock5ProxyTCP() override;

  void SetProxyInfo(const tagSock5ProxyInfo& info);
  void SetSink(CXPSock5ProxyTCPSink* sink) { m_sink = sink; }
  void Sock5Connect(uint32_t timeoutMs);
  void Sock5Bind(uint32_t timeoutMs);
  void Sock5Udp(uint32_t timeoutMs);
  void AsynOpenSock5(uint8_t command);
  long long Detach();
  void Close();
  void GetOuterProxyInfo(unsigned int& ip, unsigned short& port) const {
    ip = m_outerIp;
    port = m_outerPort;
  }
  void SetFriendWanIP(unsigned int ip) { m_friendIp = ip; }
  // The peer address of the control connection (the proxy), network order; 0 when unknown.
  unsigned int GetProxyPeerIp() const;

  // The whole length of the reply these bytes begin (RFC 1928 section 6: 10 for IPv4, 22 for IPv6,
  // 7 + n for a host name of n bytes); 0 while fewer than kReplyHeadBytes are given or for another
  // address type.
  static unsigned int ReplyLength(const unsigned char* buffer, unsigned int len);
  // Checks a reply (version 5, code 0, reserved 0, exactly ReplyLength bytes) and stores its address.
  // An address that is no IPv4 one (an IPv6 address, a name that is not dotted IPv4 text) stands for
  // the proxy itself, which is all an IPv4 socket can reach of it.
  int HandleRequestReply(const unsigned char* buffer, unsigned int len);
  // The same checks; ip is 0 for an address that is no IPv4 one (an IPv4-mapped IPv6 address and
  // dotted IPv4 text count as IPv4).
  static int ExtractRequestReply(const unsigned char* buffer, unsigned int len, unsigned int& ip,
                                 unsigned short& port);
  // The request for a command: CONNECT names the destination (IPv4 or a host name), BIND the peer
  // address, UDP ASSOCIATE 0.0.0.0 and the local port. 0 when it cannot be encoded.
  static unsigned int BuildRequest(uint8_t command, const char* destHost, unsigned short destPort,
                                   unsigned int friendIp, unsigned char* out, unsigned int size);

  uint32_t GetState() const { return m_state; }
  unsigned int GetLocalIp() const { return m_localIp; }
  unsigned short GetLocalPort() const { return m_localPort; }

  // CXPFESocketSink
  void OnRecv() override;
  void OnSend() override;
  void OnClose() override;
  void OnTimeout() override;

 private:
  bool Step1ConnectProxy();
  bool Step2AuthMethodNego();
  bool Step3AuthMethodNegoReply();
  bool Step4SubNegoReply();
  bool Step5SendRequestCmd();
  bool Step6RequestCmdReply();
  void AsynOpenSock5Return(unsigned char result);
  // Reads toward `want` bytes; true once they are all there.
  bool ReadExactly(unsigned int want, bool& failed);
  bool SendAll(const unsigned char* data, unsigned int len);
  // Starts the command's deadline: the time-out from now, or none for 0 and kNoDeadline.
  void StartDeadline();
  // One more one-shot wait within the command's deadline; false once that has passed.
  bool WaitOnce(FESOCKET_EVNET event);
  void ForgetCredentials();

  tagSock5ProxyInfo m_info;
  unsigned int m_localIp = 0;
  unsigned short m_localPort = 0;
  unsigned int m_relayIp = 0;
  unsigned short m_relayPort = 0;
  unsigned int m_outerIp = 0;
  unsigned short m_outerPort = 0;
  unsigned int m_friendIp = 0;
  uint8_t m_command = 0;
  uint8_t m_method = kMethodNone;
  uint32_t m_state = kFailed;
  long long m_fd = -1;
  CXPFESocket m_fesocket;
  uint32_t m_timeoutMs = kDefaultTimeoutMs;
  uint64_t m_deadlineTick = 0;             // end of the command's exchange (socket clock)
  CXPSock5ProxyTCPSink* m_sink = nullptr;  // not owned
  bool m_running = false;                  // a command is under way and not yet completed
  bool m_awaitingSecondBind = false;
  unsigned char m_in[kMaxReplyBytes];
  unsigned int m_inLen = 0;
};

}  // namespace av
}  // namespace nskyz
