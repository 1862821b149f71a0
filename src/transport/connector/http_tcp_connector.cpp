#include "transport/connector/http_tcp_connector.h"

#include <sys/types.h>
#include <cinttypes>

#include "foundation/net/xpnet.h"
#include "foundation/net/xpsocket.h"
#include "transport/connector/xp_reverse_tcp_cnn_socket.h"
#include "transport/http/http_log.h"
#include "transport/proxy/proxy_factories.h"
#include "transport/sockets/xp_gobal_proxy_info.h"

namespace nskyz {
namespace av {

namespace {
constexpr const char* kTag = "Http";
}  // namespace

#define CONNECTOR_LOG(level, format, ...) KYZ_TAG_LOG(level, kTag, format, m_id, ##__VA_ARGS__)

CHttpTCPConnector::CHttpTCPConnector(uint64_t id, unsigned char useProxy, unsigned char useReverse)
    : m_reverse(useReverse), m_proxy(useProxy), m_id(id) {}

CHttpTCPConnector::~CHttpTCPConnector() {
  delete m_connector;
  if (m_task) m_task->Release();
}

void CHttpTCPConnector::SetTask(CXPTaskIO* task) {
  if (task) task->AddRef();
  if (m_task) m_task->Release();
  m_task = task;
}

void CHttpTCPConnector::SetIpAndPort2Bind(const char* ip, unsigned short port) {
  m_bindIp = ip ? ip : "";
  m_bindPort = port;
}

bool CHttpTCPConnector::AppendUnique(const char* text) {
  const xp::strutf8 ip(text);
  for (uint32_t i = 0; i < m_ips.size(); ++i) {
    if (m_ips[i] == ip) return false;
  }
  m_ips.push_back(ip);
  return true;
}

int CHttpTCPConnector::Connect(const xpstl::list<xp::strutf8>& hosts, unsigned short port,
                               unsigned int timeoutMs) {
  if (hosts.empty() || port == 0) {
    CONNECTOR_LOG(2, "Id[%" PRIu64 "] Connect:strIPs is empty or wPort[%hu] is 0", port);
    return 0;
  }
  m_port = port;
  m_timeoutMs = timeoutMs ? timeoutMs : kDefaultTimeoutMs;
  m_ips.clear();
  for (auto it = hosts.begin(); it != hosts.end(); ++it) {
    const char* host = it->c_str();
    KYZ_TAG_LOG(4, kTag, "gethostbyname of ip %s", host);
    xpnet_hostaddrs6 found{};
    int flag = 0;
    if (!xpnet_gethostbyname6_ex(host, &found, &flag) || found.count == 0) {
      CONNECTOR_LOG(2, "Id[%" PRIu64 "] gethostbyname fail for host [%s]", host);
      continue;
    }
    for (uint32_t i = 0; i < found.count; ++i) {
      char text[kXpnetIPv6TextMin] = {0};
      xpnet_iptostr6(reinterpret_cast<const sockaddr*>(&found.addrs[i]), text, sizeof text);
      if (!text[0]) continue;
      AppendUnique(text);
      CONNECTOR_LOG(4, "Id[%" PRIu64 "] gethostbyname for host [%s]->[%u][%s]", host, i, text);
    }
  }
  for (uint32_t i = 0; i < m_ips.size(); ++i)
    CONNECTOR_LOG(4, "CHttpTCPConnector::Connect:Id[%" PRIu64 "] unique ip of vecIPs:%s", m_ips[i].c_str());
  if (m_ips.empty()) return 0;
  return StartAttempts(Path::kList);
}

int CHttpTCPConnector::Connect(const char* host, unsigned short port, unsigned int timeoutMs) {
  if (!host || !*host || port == 0) {
    CONNECTOR_LOG(2, "Id[%" PRIu64 "] Connect:strIP is empty or wPort[%hu] is 0", port);
    return 0;
  }
  m_port = port;
  m_timeoutMs = timeoutMs ? timeoutMs : kDefaultTimeoutMs;
  m_ips.clear();
  xpnet_hostaddrs6 found{};
  int flag = 0;
  if (!xpnet_gethostbyname6_ex(host, &found, &flag) || found.count == 0) {
    CONNECTOR_LOG(1, "Id[%" PRIu64 "] gethostbyname fail [%s]", host);
    return 0;
  }
  for (uint32_t i = 0; i < found.count; ++i) {
    char text[kXpnetIPv6TextMin] = {0};
    xpnet_iptostr6(reinterpret_cast<const sockaddr*>(&found.addrs[i]), text, sizeof text);
    if (!text[0]) continue;
    AppendUnique(text);
    CONNECTOR_LOG(3, "Id[%" PRIu64 "] gethostip [%s]->[%zd][%s]", host, static_cast<ssize_t>(i), text);
  }
  if (m_ips.empty()) return 0;
  return StartAttempts(Path::kSingle);
}

int CHttpTCPConnector::ReConnect() {
  if (m_ips.empty()) return 0;
  return StartAttempts(Path::kReConnect);
}

int CHttpTCPConnector::GetCurConnectIP(xp::strutf8& ip) {
  if (m_ips.empty()) return 0;
  ip = m_ips[0];
  return 1;
}

int CHttpTCPConnector::GetNextConnectIP(xp::strutf8& ip) {
  if (m_ips.empty()) return 0;
  m_ips.erase(0, 0);
  return GetCurConnectIP(ip);
}

void CHttpTCPConnector::LogStart(Path path) {
  const char* ip = m_ips[0].c_str();
  switch (path) {
    case Path::kList:
      CONNECTOR_LOG(3, "Id[%" PRIu64 "] Start Connect To [%s:%hu]", ip, m_port);
      break;
    case Path::kSingle:
      CONNECTOR_LOG(3, "Id[%" PRIu64 "] Start Connect To [%s:%zd]", ip, static_cast<ssize_t>(m_port));
      break;
    case Path::kReConnect:
      CONNECTOR_LOG(3, "Id[%" PRIu64 "] CHttpTCPConnector::ReConnect Start Connect To [%s:%hu]", ip, m_port);
      break;
    case Path::kCompletion:
      break;  // announced as the next address
  }
}

void CHttpTCPConnector::LogFailed(Path path, const char* ip) {
  if (path == Path::kReConnect) {
    CONNECTOR_LOG(2, "Id[%" PRIu64 "] CHttpTCPConnector::ReConnect: InternalConnect To [%s:%hu] failed", ip,
                  m_port);
  } else {
    CONNECTOR_LOG(2, "Id[%" PRIu64 "] InternalConnect To [%s:%hu] failed", ip, m_port);
  }
}

void CHttpTCPConnector::LogNext(Path path) {
  const char* ip = m_ips[0].c_str();
  switch (path) {
    case Path::kList:
      CONNECTOR_LOG(3, "Id[%" PRIu64 "] Connect To Next IP [%s:%hu] ", ip, m_port);
      break;
    case Path::kSingle:
    case Path::kCompletion:
      CONNECTOR_LOG(3, "Id[%" PRIu64 "] Connect To Next IP [%s:%zd] ", ip, static_cast<ssize_t>(m_port));
      break;
    case Path::kReConnect:
      CONNECTOR_LOG(3, "Id[%" PRIu64 "] CHttpTCPConnector::ReConnect Connect To Next IP [%s:%hu] ", ip,
                    m_port);
      break;
  }
}

CHttpTCPConnector::Attempt CHttpTCPConnector::InternalConnect(const char* ip, unsigned short port) {
  delete m_connector;  // may be the connector whose completion is running: it touches nothing after it
  m_connector = nullptr;
  CXPITCPCnnSocket* c = nullptr;
  if (m_reverse) {
    c = XPCreateReverseCnnTCPSocket(m_creator, m_task);
  } else if (m_proxy) {
    c = XPCreateCnnTCPSocket();
  } else {
    c = XPCreateNoneProxyCnnTCPSocket();
  }
  if (!c) return Attempt::kFailed;
  m_connector = c;
  c->SetSink(this);
  c->SetIpAndPort2Bind(m_bindIp.c_str(), m_bindPort);
  // Some connectors report a failure from inside Connect; it is taken as failing at once.
  m_inAttempt = true;
  m_earlyDone = false;
  const int started = c->Connect(ip, port, m_timeoutMs);
  m_inAttempt = false;
  if (m_earlyDone) return m_earlyResult ? Attempt::kSucceeded : Attempt::kFailed;
  return started ? Attempt::kStarted : Attempt::kFailed;
}

bool CHttpTCPConnector::ReportSuccess() {
  const long long fd = m_connector ? m_connector->Detach() : -1;
  // A "connected" connector without a descriptor has in fact failed.
  if (fd < 0) return false;
  if (!m_sink) {
    xpsocket_close(fd);
    return true;
  }
  // The sink may delete this connector; nothing touches it afterwards.
  m_sink->OnConnected(1, fd);
  return true;
}

int CHttpTCPConnector::StartAttempts(Path path) {
  if (m_ips.empty()) return 0;
  LogStart(path);
  while (!m_ips.empty()) {
    const xp::strutf8 ip = m_ips[0];
    const Attempt a = InternalConnect(ip.c_str(), m_port);
    if (a == Attempt::kStarted) return 1;
    if (a == Attempt::kSucceeded && ReportSuccess()) return 1;
    LogFailed(path, ip.c_str());
    m_ips.erase(0, 0);
    if (!m_ips.empty()) LogNext(path);
  }
  return 0;
}

void CHttpTCPConnector::OnConnected(unsigned char result, CXPITCPCnnSocket* socket,
                                    unsigned char /*closed*/) {
  if (m_inAttempt) {
    m_earlyDone = true;
    m_earlyResult = result;
    return;
  }
  if (socket != m_connector) return;  // not the current attempt
  if (result && ReportSuccess()) return;
  if (!m_ips.empty()) m_ips.erase(0, 0);
  if (!m_ips.empty()) {
    LogNext(Path::kCompletion);
    if (StartAttempts(Path::kCompletion)) return;
  }
  if (m_sink) m_sink->OnConnected(0, -1);
}

}  // namespace av
}  // namespace nskyz
