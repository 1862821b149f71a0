/*
 * Collects what the reporting hook's callbacks deliver and hands the tests copies of it. The
 * callbacks append to a store or overwrite a value, and the readers return by value, all under one
 * mutex. A test can therefore read while other threads still report, and its copy does not change
 * afterwards. Install comes first: it empties the shared recorder and passes it to the hook, so a
 * test does not see the records of the one before.
 */
#include "signalling/support/report_recorder.h"

namespace sigtest {

// Each call returns the same object, so references kept from earlier calls lose their records here
// too.
ReportRecorder& ReportRecorder::Install() {
  static ReportRecorder* recorder = new ReportRecorder();  // a hook lives as long as the process
  recorder->Clear();
  nskyz::av::AVReportHook::Install(recorder);
  return *recorder;
}

void ReportRecorder::Clear() {
  std::lock_guard<std::mutex> g(m_mu);
  m_nodes.clear();
  m_resets.clear();
  m_connect.clear();
  m_reports.clear();
  m_marks.clear();
  m_serverValues.clear();
  m_roomContent.clear();
  m_publicIp.clear();
}

std::vector<NodeRecord> ReportRecorder::Nodes() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_nodes;
}

std::vector<int> ReportRecorder::Resets() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_resets;
}

// Adds one for each entry whose three fields all match, so the same node reported twice gives 2.
size_t ReportRecorder::CountNode(int path, int node, int64_t retCode) {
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

std::vector<std::string> ReportRecorder::Marks() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_marks;
}

// Only type 0 is kept; other types leave no trace in Nodes or CountNode.
void ReportRecorder::SetNodeInternal(int type, int path, int node, int64_t value) {
  std::lock_guard<std::mutex> g(m_mu);
  if (type == 0) m_nodes.push_back({path, node, value});
}

void ReportRecorder::ResetNodeInternal(int type, int path) {
  std::lock_guard<std::mutex> g(m_mu);
  if (type == 0) m_resets.push_back(path);
}

void ReportRecorder::Mark109Begin() {
  std::lock_guard<std::mutex> g(m_mu);
  m_marks.push_back("begin");
}

void ReportRecorder::Mark109End() {
  std::lock_guard<std::mutex> g(m_mu);
  m_marks.push_back("end");
}

std::vector<std::pair<uint32_t, uint64_t>> ReportRecorder::RoomContent() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_roomContent;
}

void ReportRecorder::SetPublicIp(const std::string& ip) {
  std::lock_guard<std::mutex> g(m_mu);
  m_publicIp = ip;
}

std::string ReportRecorder::GetPublicIp() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_publicIp;
}

// Appends, so a field written twice appears twice; SetConnectInfo instead keeps the last value per
// field.
void ReportRecorder::SetRoomContent(uint32_t field, uint64_t value) {
  std::lock_guard<std::mutex> g(m_mu);
  m_roomContent.emplace_back(field, value);
}

void ReportRecorder::SetConnectInfo(uint32_t field, uint64_t value) {
  std::lock_guard<std::mutex> g(m_mu);
  m_connect[field] = value;
}

bool ReportRecorder::WritePBDate(const char* name, int kind, const char* data, int len) {
  // Null pointers and empty bodies are refused before the store is touched. The length bounds the
  // copy, not a terminator, so zero bytes inside the body survive.
  if (name == nullptr || data == nullptr || len <= 0) return false;
  std::lock_guard<std::mutex> g(m_mu);
  m_reports.push_back({name, kind, std::string(data, static_cast<size_t>(len))});
  return true;
}

bool ReportRecorder::AddServerValue(uint32_t value) {
  std::lock_guard<std::mutex> g(m_mu);
  m_serverValues.push_back(value);
  return true;
}

std::vector<uint32_t> ReportRecorder::ServerValues() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_serverValues;
}

}  // namespace sigtest
