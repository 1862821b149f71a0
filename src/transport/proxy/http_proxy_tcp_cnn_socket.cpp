#include "transport/proxy/http_proxy_tcp_cnn_socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/hash/base64.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"
#include "transport/proxy/proxy_secret.h"

namespace nskyz {
namespace av {

namespace {
constexpr const char* kTag = "xphttpproxy";
}

CXPHttpProxyTCPCnnSocket::CXPHttpProxyTCPCnnSocket() { m_fesocket.SetSink(this); }

CXPHttpProxyTCPCnnSocket::~CXPHttpProxyTCPCnnSocket() {
  ForgetCredentials();
  WipeBytes(m_reply, sizeof m_reply);
}

void CXPHttpProxyTCPCnnSocket::ForgetCredentials() { m_proxy.ForgetCredentials(); }

int CXPHttpProxyTCPCnnSocket::SetProxyInfo(const char* host, unsigned short port, const char* user,
                                           const char* password) {
  return m_proxy.Set(host, port, user, password);
}

bool CXPHttpProxyTCPCnnSocket::IsSafeTarget(const char* host) {
  if (!host || !*host) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(host); *p; ++p) {
    // A space, CR or LF would end the request line or start a header of the caller's choosing.
    if (*p <= ' ' || *p == 0x7F) return false;
  }
  return true;
}

int CXPHttpProxyTCPCnnSocket::Connect(const char* host, unsigned short port, unsigned int timeoutMs) {
  if (!host || port == 0 || timeoutMs == 0) return 0;
  if (!IsSafeTarget(host)) {
    XP_SYSLOG(esyslog_error, kTag, "CONNECT target refused: empty or holding a space or control byte");
    return 0;
  }
  m_targetHost = host;
  m_targetPort = port;
  m_timeoutMs = timeoutMs;
  // One deadline for every step, so a proxy answering byte by byte cannot stretch it.
  m_deadlineTick = m_fesocket.NowMs() + timeoutMs;
  m_state = kStateIdle;
  const int r = ConnectToProxy();
  m_pending = r != 0;
  return r;
}

int CXPHttpProxyTCPCnnSocket::ConnectToProxy() {
  m_fesocket.Close();
  m_fd = -1;
  m_replyLen = 0;
  const long long fd = xpsocket_create(true, 0);
  if (fd < 0) return 0;
  if (!xpsocket_connect(fd, m_proxy.host.c_str(), m_proxy.port)) {
    xpsocket_close(fd);
    return 0;
  }
  m_fesocket.Attach(fd);
  m_fd = fd;
  return m_fesocket.SelectEventOnceUntil(FESOCKET_EVENT_READWRITE, m_deadlineTick);
}

long long CXPHttpProxyTCPCnnSocket::Detach() {
  m_fd = -1;
  return m_fesocket.Detach();
}

bool CXPHttpProxyTCPCnnSocket::BuildNoneAuth(xp::strutf8& request) const {
  request.format(
      "CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\nAccept: */*\r\nContent-Type: text/html\r\n"
      "Proxy-Connection: Keep-Alive\r\nContent-length: 0\r\n\r\n",
      m_targetHost.c_str(), m_targetPort, m_targetHost.c_str(), m_targetPort);
  return request.length() > 0 && request.length() <= kMaxRequestChars;
}

bool CXPHttpProxyTCPCnnSocket::BuildBasicAuth(xp::strutf8& request) const {
  // Built in fixed buffers that are wiped before they go out of scope.
  char userPass[kMaxUserPassChars + 1];
  const int n = snprintf(userPass, sizeof userPass, "%s:%s", m_proxy.user.c_str(), m_proxy.password.c_str());
  if (n < 0 || static_cast<unsigned int>(n) > kMaxUserPassChars) {
    WipeBytes(userPass, sizeof userPass);
    XP_SYSLOG(esyslog_error, kTag, "proxy credentials longer than %u characters", kMaxUserPassChars);
    return false;
  }
  char encoded[((kMaxUserPassChars + 2) / 3) * 4 + 1];
  int capacity = sizeof encoded;
  const int rc = YB_base64_encode(reinterpret_cast<const unsigned char*>(userPass), n, encoded, &capacity);
  WipeBytes(userPass, sizeof userPass);
  if (rc != 0) {
    WipeBytes(encoded, sizeof encoded);
    return false;
  }
  // Formatted here rather than by the string, whose own formatting buffer would keep a copy.
  char text[kMaxRequestChars + 1];
  const int len =
      snprintf(text, sizeof text,
               "CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\nProxy-Authorization: Basic %s\r\nAccept: */*\r\n"
               "Content-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-length: 0\r\n\r\n",
               m_targetHost.c_str(), m_targetPort, m_targetHost.c_str(), m_targetPort, encoded);
  WipeBytes(encoded, sizeof encoded);
  const bool fits = len > 0 && static_cast<unsigned int>(len) <= kMaxRequestChars;
  if (fits) request.assign(text, static_cast<unsigned int>(len));
  WipeBytes(text, sizeof text);
  return fits && request.length() == static_cast<unsigned int>(len);
}

bool CXPHttpProxyTCPCnnSocket::SendHttpRequest() {
  xp::strutf8 request;
  uint32_t next = kStateIdle;
  bool built = false;
  if (m_state == kStateIdle) {
    built = BuildNoneAuth(request);
    next = kStateSentNoneAuth;
  } else if (m_state == kStateSentNoneAuth) {
    built = BuildBasicAuth(request);
    next = kStateSentBasicAuth;
    // The credentials go out once; nothing needs them after this request.
    ForgetCredentials();
  }
  if (!built) {
    WipeText(request);
    return false;
  }
  const int sent = xpsocket_send(m_fd, request.c_str(), request.length());
  const bool whole = sent == static_cast<int>(request.length());
  WipeText(request);
  if (!whole) return false;
  m_state = next;
  return true;
}

unsigned int CXPHttpProxyTCPCnnSocket::GetReplyCode(const char* text, unsigned int len) {
  if (!text) return 0;
  unsigned int i = 0;
  while (i < len && text[i] != ' ') ++i;
  if (i == len) return 0;
  ++i;
  unsigned int code = 0;
  for (; i < len && text[i] != ' ' && text[i] != '\r' && text[i] != '\n'; ++i) {
    if (text[i] < '0' || text[i] > '9' || code > 99999) return 0;
    code = code * 10 + static_cast<unsigned int>(text[i] - '0');
  }
  return code;
}

void CXPHttpProxyTCPCnnSocket::OnSend() {
  if (!m_pending || (m_state != kStateIdle && m_state != kStateSentNoneAuth)) return;
  if (xpsocket_geterror(m_fd) != 0) {
    CallOnConnect(0);
    return;
  }
  if (!m_fesocket.SelectEventOnceUntil(FESOCKET_EVENT_READ, m_deadlineTick) || !SendHttpRequest())
    CallOnConnect(0);
}

void CXPHttpProxyTCPCnnSocket::OnRecv() {
  if (!m_pending || (m_state != kStateSentNoneAuth && m_state != kStateSentBasicAuth)) return;
  const unsigned int room = kMaxReplyHeadBytes - m_replyLen;
  if (room == 0) {
    CallOnConnect(0);
    return;
  }
  // Look first, then take only the head: what follows the blank line belongs to the tunnel.
  const ssize_t seen = ::recv(static_cast<int>(m_fd), m_reply + m_replyLen, room, MSG_PEEK);
  if (seen <= 0) {
    if (seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (!m_fesocket.SelectEventOnceUntil(FESOCKET_EVENT_READ, m_deadlineTick)) CallOnConnect(0);
      return;
    }
    CallOnConnect(0);
    return;
  }
  const unsigned int have = m_replyLen + static_cast<unsigned int>(seen);
  unsigned int headEnd = 0;
  for (unsigned int i = m_replyLen >= 3 ? m_replyLen - 3 : 0; i + 4 <= have; ++i) {
    if (std::memcmp(m_reply + i, "\r\n\r\n", 4) == 0) {
      headEnd = i + 4;
      break;
    }
  }
  const unsigned int take = headEnd ? headEnd - m_replyLen : static_cast<unsigned int>(seen);
  const int got = xpsocket_recv(m_fd, m_reply + m_replyLen, take);
  if (got != static_cast<int>(take)) {
    CallOnConnect(0);
    return;
  }
  m_replyLen += take;
  if (!headEnd) {
    if (m_replyLen >= kMaxReplyHeadBytes) {
      XP_SYSLOG(esyslog_error, kTag, "proxy reply head longer than %u bytes", kMaxReplyHeadBytes);
      CallOnConnect(0);
    } else if (!m_fesocket.SelectEventOnceUntil(FESOCKET_EVENT_READ, m_deadlineTick)) {
      CallOnConnect(0);
    }
    return;
  }

  const unsigned int code = GetReplyCode(reinterpret_cast<const char*>(m_reply), m_replyLen);
  if (code == 200) {
    m_state = kStateIdle;
    CallOnConnect(1);
    return;
  }
  if ((code == 401 || code == 407) && m_authMode == kAuthNoneThenBasic && m_state == kStateSentNoneAuth &&
      !m_proxy.user.empty()) {
    XP_SYSLOG(esyslog_notice, kTag, "proxy asks for credentials (%u); connecting again", code);
    if (!ConnectToProxy()) CallOnConnect(0);
    return;
  }
  XP_SYSLOG(esyslog_error, kTag, "proxy refused CONNECT with status %u", code);
  CallOnConnect(0);
}

void CXPHttpProxyTCPCnnSocket::OnClose() { CallOnConnect(0); }

void CXPHttpProxyTCPCnnSocket::OnTimeout() { CallOnConnect(0); }

void CXPHttpProxyTCPCnnSocket::CallOnConnect(unsigned char result) {
  if (!m_pending) return;
  m_pending = false;
  ForgetCredentials();
  if (result) {
    // The descriptor stays open for Detach, with no interest left in the table.
    m_fesocket.SelectEvent(FESOCKET_EVENT_READWRITE, 1);
  } else {
    m_fesocket.Close();
    m_fd = -1;
    m_state = kStateIdle;
  }
  // The sink may delete this connector; nothing touches it afterwards.
  if (m_sink) m_sink->OnConnected(result, this, 0);
}

}  // namespace av
}  // namespace nskyz
