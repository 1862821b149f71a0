// The recorder the signalling tests install for the reporting subsystem: a node wrapper and
// quality statistics in their slots of the singleton registry, writing into one store.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sigtest {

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

  void AddNode(int path, int node, int retCode);
  void AddReset(int selector);
  void SetConnect(uint32_t field, uint64_t value);

 private:
  std::mutex m_mu;  // guards the three stores
  std::vector<NodeRecord> m_nodes;
  std::vector<int> m_resets;
  std::map<uint32_t, uint64_t> m_connect;
};

}  // namespace sigtest
