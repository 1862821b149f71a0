// loopback_service.h: the application server of the test service on two trusted listeners that
// the default region's application-server host (H[0]) and retry host (H[3]) point at, trusted by the
// client; the context's identity; every request the client hands to the network; and a recorder of
// the report nodes, installed once for the whole test process.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/url_request.h"
#include "tools/testservice/app/app_server.h"
#include "transport/adapter/av_report_hook.h"

namespace kyz_test {

constexpr uint32_t kTestAppId = 1400;
constexpr const char* kTestIdentifier = "1234567";

class ReportRecorder : public nskyz::av::IAVReportHook {
 public:
  struct Node {
    int path;
    int node;
    int64_t value;
  };
  void SetNodeInternal(int type, int path, int node, int64_t value) override;
  void Mark01Begin() override;
  void Mark01End() override;
  void SetPublicIp(const std::string& ip) override;
  std::string GetPublicIp() override;
  std::vector<Node> Nodes();
  int Marks(bool begin);
  void Clear();

 private:
  std::mutex m_mu;  // guards the fields below
  std::vector<Node> m_nodes;
  int m_begins = 0;
  int m_ends = 0;
  std::string m_ip;
};

// Installed on first use; lives as long as the process.
ReportRecorder& Reports();

class LoopbackService {
 public:
  LoopbackService();
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  bool Started() const { return m_started; }
  nskyz::testservice::AppServer& Server() { return m_server; }
  std::string AppHost() const { return m_server.HostPort(0); }
  std::string RetryHost() const { return m_server.HostPort(1); }
  std::vector<nskyz::platform::UrlRequest> Seen();
  void ClearSeen();

 private:
  nskyz::testservice::AppServer m_server;
  bool m_started = false;
  std::mutex m_mu;  // guards m_seen
  std::vector<nskyz::platform::UrlRequest> m_seen;
};

// A 0x01 request packet as the room client sends it (the values of the packet and body tables).
std::string EnterRequestPacket(uint16_t sequence = 7);

}  // namespace kyz_test
