#include "signalling/support/report_recorder.h"

#include "foundation/singleton/singleton_object_manager.h"
#include "signalling/report/av_node_wrapper.h"
#include "signalling/report/dwk_quality_statistics.h"
#include "signalling/report/two_second_report.h"

namespace sigtest {

namespace {

ReportRecorder& Store() {
  static ReportRecorder* store = new ReportRecorder();
  return *store;
}

class NodeRecorder : public nskyz::av::AVNodeWrapper {
 public:
  void SetNodeInternal(int kind, int path, int node, int retCode) override {
    if (kind == kKindNode) Store().AddNode(path, node, retCode);
  }
  void ResetNodeInternal(int kind, int selector) override {
    if (kind == kKindNode) Store().AddReset(selector);
  }
};

class StatsRecorder : public nskyz::av::DWKQualityStatistics {
 public:
  void SetConnectInfo(uint32_t field, uint64_t value) override { Store().SetConnect(field, value); }
};

class ReportFileRecorder : public nskyz::av::TwoSecondReport {
 public:
  bool WritePBDate(const char* name, int kind, const char* data, int len) override {
    if (name == nullptr || data == nullptr || len <= 0) return false;
    Store().AddReport({name, kind, std::string(data, static_cast<size_t>(len))});
    return true;
  }
};

bool MakeNodeRecorder(AVObject** out) {
  *out = new NodeRecorder();
  return true;
}

bool MakeStatsRecorder(AVObject** out) {
  *out = new StatsRecorder();
  return true;
}

bool MakeReportFileRecorder(AVObject** out) {
  *out = new ReportFileRecorder();
  return true;
}

}  // namespace

ReportRecorder& ReportRecorder::Install() {
  using nskyz::av::SingletonObjectManager;
  static const bool installed = [] {
    SingletonObjectManager::RegisterFactory(SingletonObjectManager::kAVNodeWrapper, &MakeNodeRecorder);
    SingletonObjectManager::RegisterFactory(SingletonObjectManager::kDWKQualityStatistics,
                                            &MakeStatsRecorder);
    SingletonObjectManager::RegisterFactory(SingletonObjectManager::kTwoSecondReport,
                                            &MakeReportFileRecorder);
    return true;
  }();
  (void)installed;
  Store().Clear();
  return Store();
}

void ReportRecorder::Clear() {
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.clear();
  m_resets.clear();
  m_connect.clear();
  m_reports.clear();
}

std::vector<NodeRecord> ReportRecorder::Nodes() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_nodes;
}

std::vector<int> ReportRecorder::Resets() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_resets;
}

size_t ReportRecorder::CountNode(int path, int node, int retCode) {
  std::lock_guard<std::mutex> g(m_mu);
  size_t n = 0;
  for (const NodeRecord& r : m_nodes) n += r.path == path && r.node == node && r.retCode == retCode;
  return n;
}

std::map<uint32_t, uint64_t> ReportRecorder::ConnectInfo() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_connect;
}

std::vector<ReportRecord> ReportRecorder::Reports() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_reports;
}

void ReportRecorder::AddReport(ReportRecord record) {
  std::lock_guard<std::mutex> g(m_mu);
  m_reports.push_back(std::move(record));
}

void ReportRecorder::AddNode(int path, int node, int retCode) {
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.push_back({path, node, retCode});
}

void ReportRecorder::AddReset(int selector) {
  std::lock_guard<std::mutex> g(m_mu);
  m_resets.push_back(selector);
}

void ReportRecorder::SetConnect(uint32_t field, uint64_t value) {
  std::lock_guard<std::mutex> g(m_mu);
  m_connect[field] = value;
}

}  // namespace sigtest
