#include "transport/sockets/xp_tcp_cnn_socket.h"

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "foundation/sys/xp_syslog.h"

namespace nskyz {
namespace av {

CXPTCPCnnSocket::CXPTCPCnnSocket() { m_fesocket.SetSink(this); }

CXPTCPCnnSocket::~CXPTCPCnnSocket() = default;

void CXPTCPCnnSocket::SetIpAndPort2Bind(const char* ip, unsigned short port) {
  m_bindIp = ip ? ip : "";
  m_bindPort = port;
}

int CXPTCPCnnSocket::Connect(const char* host, unsigned short port, unsigned int timeoutMs) {
  const long long fd = xpsocket_create(true, 0);
  if (fd < 0) return 0;
  if (!m_bindIp.empty() && !xpsocket_bind(fd, xpnet_strtoip(m_bindIp.c_str()), m_bindPort))
    XP_SYSLOG(esyslog_error, "xptcpsocket", "CXPTCPCnnSocket::Connect xpsocket_bind failed.");
  if (!xpsocket_connect(fd, host, port)) {
    xpsocket_close(fd);
    return 0;
  }
  m_fesocket.Attach(fd);
  m_pending = m_fesocket.SelectEventOnce(FESOCKET_EVENT_READWRITE, timeoutMs) != 0;
  return m_pending ? 1 : 0;
}

void CXPTCPCnnSocket::Report(unsigned char result, unsigned char closed) {
  if (!m_pending) return;
  m_pending = false;
  // The sink may delete this connector; nothing touches it afterwards.
  if (m_sink) m_sink->OnConnected(result, this, closed);
}

void CXPTCPCnnSocket::OnSend() {
  // Writable ends the connect either way; its pending error tells which way.
  const int err = xpsocket_geterror(m_fesocket.GetFd());
  if (err != 0) {
    m_fesocket.Close();
    Report(0, 1);
    return;
  }
  Report(1, 0);
}

void CXPTCPCnnSocket::OnClose() { Report(0, 1); }

void CXPTCPCnnSocket::OnTimeout() {
  m_fesocket.Close();
  Report(0, 0);
}

}  // namespace av
}  // namespace nskyz
