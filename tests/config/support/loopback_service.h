// loopback_service.h: the application server of the test service on two trusted listeners that
// the default region's application-server host (H[0]) and retry host (H[3]) point at, trusted by the
// client; the context's identity; every request the client hands to the network; and a recorder of
// the report nodes, installed once for the whole test process.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/adapter/av_callback.h"
#include "platform/http/url_request.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/app_server.h"
#include "transport/adapter/multi_video_cs_cmd_callback.h"
#include "transport/reporthook/av_report_hook.h"

namespace kyz_test {

// A caller's completion of a service request: each outcome, and where it arrived.
class RecordingCallback : public nskyz::av::MultiVideoCsCmdCallback {
 public:
  struct Outcome {
    bool success = false;
    std::string body;
    int code = 0;
    std::string message;
    bool onMain = false;
    bool inPoll = false;
  };
  void OnSuccess(const nskyz::av::CBIBuffer& data) override;
  void OnError(int code, const std::string& message) override;
  size_t Count();
  Outcome At(size_t i);

 private:
  std::mutex m_mu;  // guards m_outcomes
  std::vector<Outcome> m_outcomes;
};

// An AVCallback's completions: each result and text, and where it ran (the worker task, the main
// thread, inside a Poll).
class RecordingAVCallback : public nskyz::av::AVCallback {
 public:
  struct Completion {
    int result = 0;
    std::string message;
    bool onWorker = false;
    bool onMain = false;
    bool inPoll = false;
  };
  void OnComplete(int result, const std::string& message) override;
  size_t Count();
  Completion At(size_t i);

 private:
  std::mutex m_mu;  // guards m_items
  std::vector<Completion> m_items;
};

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

}  // namespace kyz_test
