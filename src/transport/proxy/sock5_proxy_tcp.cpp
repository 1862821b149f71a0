#include "transport/proxy/sock5_proxy_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"
#include "transport/proxy/proxy_secret.h"

namespace nskyz {
namespace av {

namespace {
constexpr const char* kTag = "xpsocks_proxy";
constexpr uint8_t kVersion = 5;
constexpr uint8_t kAddrIpv4 = 1;
constexpr uint8_t kAddrDomain = 3;
constexpr uint8_t kAddrIpv6 = 4;
constexpr unsigned int kIpv6Bytes = 16;
constexpr uint32_t kNoDeadline = 0xFFFFFFFF;
}  // namespace

tagSock5ProxyInfo::~tagSock5ProxyInfo() {
  WipeText(user);
  WipeText(password);
}

CXPSock5ProxyTCP::CXPSock5ProxyTCP() { m_fesocket.SetSink(this); }

CXPSock5ProxyTCP::~CXPSock5ProxyTCP() = default;

void CXPSock5ProxyTCP::SetProxyInfo(const tagSock5ProxyInfo& info) {
  m_info.proxyPort = info.proxyPort;
  m_info.destPort = info.destPort;
  if (!info.proxyHost.empty()) m_info.proxyHost = info.proxyHost;
  if (!info.user.empty()) m_info.user = info.user;
  if (!info.password.empty()) m_info.password = info.password;
  if (!info.destHost.empty()) m_info.destHost = info.destHost;
}

void CXPSock5ProxyTCP::ForgetCredentials() {
  WipeText(m_info.user);
  WipeText(m_info.password);
}

void CXPSock5ProxyTCP::Sock5Connect(uint32_t timeoutMs) {
  m_timeoutMs = timeoutMs;
  AsynOpenSock5(kCmdConnect);
}

void CXPSock5ProxyTCP::Sock5Bind(uint32_t timeoutMs) {
  m_timeoutMs = timeoutMs;
  AsynOpenSock5(kCmdBind);
}

void CXPSock5ProxyTCP::Sock5Udp(uint32_t timeoutMs) {
  m_timeoutMs = timeoutMs;
  AsynOpenSock5(kCmdUdp);
}

void CXPSock5ProxyTCP::StartDeadline() {
  m_deadlineTick = m_timeoutMs == 0 || m_timeoutMs == kNoDeadline ? 0 : m_fesocket.NowMs() + m_timeoutMs;
}

bool CXPSock5ProxyTCP::WaitOnce(FESOCKET_EVNET event) {
  // Every step waits within the one deadline, so a proxy answering byte by byte cannot stretch it.
  if (m_deadlineTick == 0) return m_fesocket.SelectEventOnce(event, 0) != 0;
  return m_fesocket.SelectEventOnceUntil(event, m_deadlineTick) != 0;
}

void CXPSock5ProxyTCP::AsynOpenSock5(uint8_t command) {
  m_command = command;
  m_awaitingSecondBind = false;
  m_running = true;
  StartDeadline();
  if (command < kCmdConnect || command > kCmdUdp || !Step1ConnectProxy()) AsynOpenSock5Return(0);
}

long long CXPSock5ProxyTCP::Detach() {
  m_fd = -1;
  return m_fesocket.Detach();
}

void CXPSock5ProxyTCP::Close() {
  m_fesocket.Close();
  m_fd = -1;
  m_running = false;
  m_awaitingSecondBind = false;
  m_state = kFailed;
}

unsigned int CXPSock5ProxyTCP::GetProxyPeerIp() const {
  uint32_t ip = 0;
  if (m_fd < 0 || !xpsocket_getpeername(m_fd, &ip, nullptr)) return 0;
  return ip;
}

bool CXPSock5ProxyTCP::SendAll(const unsigned char* data, unsigned int len) {
  return xpsocket_send(m_fd, data, len) == static_cast<int>(len);
}

bool CXPSock5ProxyTCP::ReadExactly(unsigned int want, bool& failed) {
  failed = false;
  if (m_inLen >= want) return true;
  const int got = xpsocket_recv(m_fd, m_in + m_inLen, want - m_inLen);
  if (got <= 0) {
    // Readable with nothing to take would be a close; the binding reports those itself.
    failed = got == 0;
    return false;
  }
  m_inLen += static_cast<unsigned int>(got);
  return m_inLen >= want;
}

bool CXPSock5ProxyTCP::Step1ConnectProxy() {
  m_fesocket.Close();
  m_fd = -1;
  m_inLen = 0;
  m_state = kConnectingProxy;
  const long long fd = xpsocket_create(true, 0);
  if (fd < 0) return false;
  if (m_info.proxyHost.empty() || !xpsocket_connect(fd, m_info.proxyHost.c_str(), m_info.proxyPort)) {
    xpsocket_close(fd);
    XP_SYSLOG(esyslog_error, kTag, "cannot start a connect to the SOCKS5 proxy %s:%u",
              m_info.proxyHost.c_str(), m_info.proxyPort);
    return false;
  }
  m_fesocket.Attach(fd);
  m_fd = fd;
  return WaitOnce(FESOCKET_EVENT_READWRITE);
}

bool CXPSock5ProxyTCP::Step2AuthMethodNego() {
  uint32_t ip = 0;
  uint16_t port = 0;
  if (!xpsocket_getsockname(m_fd, &ip, &port)) return false;
  m_localIp = ip;
  m_localPort = port;
  m_method = m_info.user.empty() ? kMethodNone : kMethodUserPass;
  const unsigned char hello[3] = {kVersion, 1, m_method};
  m_inLen = 0;
  m_state = kMethodSent;
  if (!SendAll(hello, sizeof hello)) return false;
  return WaitOnce(FESOCKET_EVENT_READ);
}

bool CXPSock5ProxyTCP::Step3AuthMethodNegoReply() {
  bool failed = false;
  if (!ReadExactly(2, failed)) return !failed;
  if (m_in[0] != kVersion || m_in[1] != m_method) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 proxy chose method %u, offered %u", m_in[1], m_method);
    m_state = kFailed;
    return false;
  }
  m_inLen = 0;
  if (m_method == kMethodNone) return Step5SendRequestCmd();

  const unsigned int userLen = m_info.user.length();
  const unsigned int passLen = m_info.password.length();
  if (userLen > kMaxFieldBytes || passLen > kMaxFieldBytes) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 user name or password longer than %u bytes", kMaxFieldBytes);
    ForgetCredentials();
    m_state = kFailed;
    return false;
  }
  unsigned char auth[3 + 2 * kMaxFieldBytes];
  unsigned int n = 0;
  auth[n++] = 1;
  auth[n++] = static_cast<unsigned char>(userLen);
  std::memcpy(auth + n, m_info.user.c_str(), userLen);
  n += userLen;
  auth[n++] = static_cast<unsigned char>(passLen);
  std::memcpy(auth + n, m_info.password.c_str(), passLen);
  n += passLen;
  const bool sent = SendAll(auth, n);
  WipeBytes(auth, sizeof auth);
  ForgetCredentials();
  m_state = kAuthSent;
  return sent;
}

bool CXPSock5ProxyTCP::Step4SubNegoReply() {
  bool failed = false;
  if (!ReadExactly(2, failed)) return !failed;
  if (m_in[1] != 0) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 proxy refused the credentials (%u)", m_in[1]);
    m_state = kFailed;
    return false;
  }
  m_inLen = 0;
  m_state = kAuthAccepted;
  return Step5SendRequestCmd();
}

unsigned int CXPSock5ProxyTCP::BuildRequest(uint8_t command, const char* destHost, unsigned short destPort,
                                            unsigned int friendIp, unsigned char* out, unsigned int size) {
  if (!out || size < 10) return 0;
  unsigned int n = 0;
  out[n++] = kVersion;
  out[n++] = command;
  out[n++] = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  if (command == kCmdConnect) {
    if (!destHost || !*destHost) return 0;
    port = destPort;
    if (xpnet_isipv4(destHost)) {
      ip = xpnet_strtoip(destHost);
    } else {
      const size_t len = std::strlen(destHost);
      if (len > kMaxFieldBytes || size < 7 + len) return 0;
      out[n++] = kAddrDomain;
      out[n++] = static_cast<unsigned char>(len);
      std::memcpy(out + n, destHost, len);
      n += static_cast<unsigned int>(len);
      out[n++] = static_cast<unsigned char>(port >> 8);
      out[n++] = static_cast<unsigned char>(port);
      return n;
    }
  } else if (command == kCmdBind) {
    ip = friendIp;
  } else if (command == kCmdUdp) {
    port = destPort;
  } else {
    return 0;
  }
  out[n++] = kAddrIpv4;
  std::memcpy(out + n, &ip, 4);  // already in network order
  n += 4;
  out[n++] = static_cast<unsigned char>(port >> 8);
  out[n++] = static_cast<unsigned char>(port);
  return n;
}

bool CXPSock5ProxyTCP::Step5SendRequestCmd() {
  unsigned char request[7 + kMaxFieldBytes];
  const unsigned int n =
      BuildRequest(m_command, m_info.destHost.c_str(), m_info.destPort, m_friendIp, request, sizeof request);
  m_inLen = 0;
  m_state = kRequestSent;
  if (n == 0) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 request %u cannot name its destination", m_command);
    return false;
  }
  return SendAll(request, n);
}

unsigned int CXPSock5ProxyTCP::ReplyLength(const unsigned char* buffer, unsigned int len) {
  if (!buffer || len < kReplyHeadBytes) return 0;
  switch (buffer[3]) {
    case kAddrIpv4:
      return kReplyBytes;
    case kAddrIpv6:
      return 4 + kIpv6Bytes + 2;
    case kAddrDomain:
      return 4 + 1 + buffer[4] + 2;
    default:
      return 0;
  }
}

int CXPSock5ProxyTCP::ExtractRequestReply(const unsigned char* buffer, unsigned int len, unsigned int& ip,
                                          unsigned short& port) {
  const unsigned int need = ReplyLength(buffer, len);
  if (need == 0 || len != need) return 0;
  if (buffer[0] != kVersion || buffer[1] != 0 || buffer[2] != 0) return 0;
  uint32_t address = 0;
  if (buffer[3] == kAddrIpv4) {
    std::memcpy(&address, buffer + 4, 4);
  } else if (buffer[3] == kAddrIpv6) {
    in6_addr a6;
    std::memcpy(&a6, buffer + 4, kIpv6Bytes);
    if (IN6_IS_ADDR_V4MAPPED(&a6)) std::memcpy(&address, buffer + 4 + 12, 4);
  } else {
    char name[kMaxFieldBytes + 1];
    std::memcpy(name, buffer + 5, buffer[4]);
    name[buffer[4]] = '\0';
    in_addr a4;
    if (inet_pton(AF_INET, name, &a4) == 1) address = a4.s_addr;
  }
  ip = address;
  port = static_cast<unsigned short>((buffer[len - 2] << 8) | buffer[len - 1]);
  return 1;
}

int CXPSock5ProxyTCP::HandleRequestReply(const unsigned char* buffer, unsigned int len) {
  unsigned int ip = 0;
  unsigned short port = 0;
  if (!ExtractRequestReply(buffer, len, ip, port)) return 0;
  if (ip == 0 && buffer[3] != kAddrIpv4) ip = GetProxyPeerIp();
  if (m_command == kCmdUdp) {
    m_relayIp = ip;
    m_relayPort = port;
  } else {
    m_outerIp = ip;
    m_outerPort = port;
  }
  return 1;
}

bool CXPSock5ProxyTCP::Step6RequestCmdReply() {
  if (m_state == kRequestSent) m_state = kReadingReply;
  bool failed = false;
  if (!ReadExactly(kReplyHeadBytes, failed)) return !failed;
  const unsigned int want = ReplyLength(m_in, m_inLen);
  if (want == 0) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 reply refused: version %u code %u type %u", m_in[0], m_in[1],
              m_in[3]);
    return false;
  }
  if (!ReadExactly(want, failed)) return !failed;
  const unsigned int n = m_inLen;
  m_inLen = 0;
  if (!HandleRequestReply(m_in, n)) {
    XP_SYSLOG(esyslog_error, kTag, "SOCKS5 reply refused: version %u code %u type %u", m_in[0], m_in[1],
              m_in[3]);
    return false;
  }
  AsynOpenSock5Return(1);
  return true;
}

void CXPSock5ProxyTCP::OnSend() {
  if (m_state == kEstablished && !m_awaitingSecondBind) {
    if (m_sink) m_sink->OnSock5Send();
    return;
  }
  if (!m_running || m_state != kConnectingProxy) return;
  if (xpsocket_geterror(m_fd) != 0 || !Step2AuthMethodNego()) AsynOpenSock5Return(0);
}

void CXPSock5ProxyTCP::OnRecv() {
  if (!m_running) return;
  if (!WaitOnce(FESOCKET_EVENT_READ)) {
    AsynOpenSock5Return(0);
    return;
  }
  bool ok = true;
  switch (m_state) {
    case kMethodSent:
      ok = Step3AuthMethodNegoReply();
      break;
    case kAuthSent:
      ok = Step4SubNegoReply();
      break;
    case kRequestSent:
    case kReadingReply:
    case kEstablished:
      ok = Step6RequestCmdReply();
      break;
    default:
      break;
  }
  if (!ok) AsynOpenSock5Return(0);
}

void CXPSock5ProxyTCP::OnClose() {
  m_fd = -1;
  if (m_running) {
    AsynOpenSock5Return(0);
  } else if (m_state == kEstablished) {
    m_state = kFailed;
    if (m_sink) m_sink->OnSock5Close();
  }
}

void CXPSock5ProxyTCP::OnTimeout() {
  if (m_running) AsynOpenSock5Return(0);
}

void CXPSock5ProxyTCP::AsynOpenSock5Return(unsigned char result) {
  if (!m_running) return;
  m_running = false;
  const bool secondBind = m_awaitingSecondBind;
  m_awaitingSecondBind = false;
  m_fesocket.SelectEvent(FESOCKET_EVENT_READWRITE, 1);
  if (!result) {
    ForgetCredentials();
    m_fesocket.Close();
    m_fd = -1;
  }
  m_state = result ? kEstablished : kFailed;
  if (result && m_command == kCmdBind && !secondBind) {
    // The proxy answers a second time when the peer connects; wait for it with the command's
    // deadline (none for an endless accept time-out).
    m_running = true;
    m_awaitingSecondBind = true;
    m_inLen = 0;
    StartDeadline();
    WaitOnce(FESOCKET_EVENT_READ);
  }
  if (!m_sink) return;
  // The sink may delete this client's owner; nothing touches this object afterwards.
  switch (m_command) {
    case kCmdConnect:
      m_sink->OnSock5Connect(result);
      break;
    case kCmdBind:
      if (secondBind) {
        m_sink->OnSock5Accept(result);
      } else {
        m_sink->OnSock5Bind(result);
      }
      break;
    case kCmdUdp:
      m_sink->OnSock5Udp(result, m_relayIp, m_relayPort);
      break;
    default:
      m_sink->OnSock5Connect(0);
      break;
  }
}

}  // namespace av
}  // namespace nskyz
