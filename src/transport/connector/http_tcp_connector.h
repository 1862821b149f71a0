// http_tcp_connector.h: connects a TCP stream to a server named by one host or a list of hosts. Every
// name is resolved, the distinct addresses are kept in order and tried one after another (direct,
// through the process-wide proxy, or by reverse connect) until one succeeds; the sink then gets the
// connected descriptor. The sink hears one failure only when every address has failed.
// Threads: created, called and destroyed on its IO task's thread; completions arrive there, and the
// sink may delete the connector inside OnConnected. Name resolution inside Connect blocks that thread.
#pragma once

#include <cstddef>  // xpstl_vector.h uses size_t without including it
#include <cstdint>

#include "foundation/stl/xpstl_list.h"
#include "foundation/stl/xpstl_vector.h"
#include "foundation/str/strutf8.h"
#include "foundation/task/xp_task_io.h"
#include "transport/connector/xpi_reverse_tcp_socket_creater.h"
#include "transport/sockets/xpi_socket_interfaces.h"

namespace nskyz {
namespace av {

class CHttpTCPConnectorSink {
 public:
  virtual ~CHttpTCPConnectorSink() = default;
  // 1 with the connected descriptor, which the sink then owns; 0 with -1.
  virtual void OnConnected(unsigned char result, long long fd) = 0;
};

class CHttpTCPConnector : public CXPITCPCnnSocketSink {
 public:
  static constexpr uint32_t kDefaultTimeoutMs = 5000;

  CHttpTCPConnector(uint64_t id, unsigned char useProxy, unsigned char useReverse);
  ~CHttpTCPConnector() override;
  CHttpTCPConnector(const CHttpTCPConnector&) = delete;
  CHttpTCPConnector& operator=(const CHttpTCPConnector&) = delete;

  void SetSink(CHttpTCPConnectorSink* sink) { m_sink = sink; }
  // Takes a reference and releases the previous task; the reverse connects answer on it.
  void SetTask(CXPTaskIO* task);
  void SetReverseTcpSocketCreater(CXPIReverseTcpSocketCreater* creator) { m_creator = creator; }
  // The local address and port given to every connector.
  void SetIpAndPort2Bind(const char* ip, unsigned short port) override;

  // 1 when an attempt is under way, 0 when none could be started (no callback follows then).
  int Connect(const xpstl::list<xp::strutf8>& hosts, unsigned short port, unsigned int timeoutMs);
  int Connect(const char* host, unsigned short port, unsigned int timeoutMs);
  // Starts again from the current address.
  int ReConnect();
  // The current address; 0 when the list is empty.
  int GetCurConnectIP(xp::strutf8& ip);
  // Drops the current address and gives the next; 0 when none is left.
  int GetNextConnectIP(xp::strutf8& ip);

  // CXPITCPCnnSocketSink: the completion of the current attempt.
  void OnConnected(unsigned char result, CXPITCPCnnSocket* socket, unsigned char closed) override;

 private:
  // How an attempt's outcome is logged.
  enum class Path { kList, kSingle, kReConnect, kCompletion };
  enum class Attempt { kFailed, kStarted, kSucceeded };

  Attempt InternalConnect(const char* ip, unsigned short port);
  // Tries the current address and then the next ones until one is under way; 1 then, 0 when the list
  // ran out. Reports a success that completed inside an attempt as its last act.
  int StartAttempts(Path path);
  void LogStart(Path path);
  void LogFailed(Path path, const char* ip);
  void LogNext(Path path);
  // Detaches the connected descriptor and hands it to the sink; false when there is none.
  bool ReportSuccess();
  bool AppendUnique(const char* text);

  unsigned char m_reverse;
  unsigned char m_proxy;
  uint64_t m_id;
  unsigned short m_port = 0;
  uint32_t m_timeoutMs = kDefaultTimeoutMs;
  xpstl::vector<xp::strutf8> m_ips;  // the first entry is the current one
  xp::strutf8 m_bindIp;
  unsigned short m_bindPort = 0;
  CHttpTCPConnectorSink* m_sink = nullptr;           // not owned
  CXPITCPCnnSocket* m_connector = nullptr;           // owned
  CXPTaskIO* m_task = nullptr;                       // one reference
  CXPIReverseTcpSocketCreater* m_creator = nullptr;  // not owned
  // An outcome reported while the connector's Connect was still running.
  bool m_inAttempt = false;
  bool m_earlyDone = false;
  unsigned char m_earlyResult = 0;
};

}  // namespace av
}  // namespace nskyz
