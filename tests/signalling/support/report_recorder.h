// The recorder the signalling tests install for the reporting subsystem: a node wrapper, quality
// statistics and a two-second report in their slots of the singleton registry, writing into one
// store.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sigtest {

struct ReportRecord {
  std::string name;
  int kind;
  std::string bytes;
};

struct NodeRecord {
  int path;
  int node;
  int retCode;
};

class ReportRecorder {
 public:
  // Installs the recorder's factories on first use; the store is cleared.
  static ReportRecorder& Install();

  void Clear();
  std::vector<NodeRecord> Nodes();
  std::vector<int> Resets();
  size_t CountNode(int path, int node, int retCode);
  // The connection-section values written, by field.
  std::map<uint32_t, uint64_t> ConnectInfo();
  // What was written to the two-second report.
  std::vector<ReportRecord> Reports();

  void AddNode(int path, int node, int retCode);
  void AddReset(int selector);
  void SetConnect(uint32_t field, uint64_t value);
  void AddReport(ReportRecord record);

 private:
  std::mutex m_mu;  // guards the stores
  std::vector<NodeRecord> m_nodes;
  std::vector<int> m_resets;
  std::map<uint32_t, uint64_t> m_connect;
  std::vector<ReportRecord> m_reports;
};

}  // namespace sigtest
