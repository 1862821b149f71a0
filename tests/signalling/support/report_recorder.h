// The reporting hook the signalling tests install: it keeps the progress nodes, path resets,
// connection and room-content values, server values, enter-reply marks and two-second report bodies the
// signalling hands on, and answers the public IP address it was given.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "transport/reporthook/av_report_hook.h"

namespace sigtest {

struct NodeRecord {
  int path;
  int node;
  int64_t retCode;
};

struct ReportRecord {
  std::string name;
  int kind;
  std::string bytes;
};

class ReportRecorder : public nskyz::av::IAVReportHook {
 public:
  // Installs the process's one recorder, emptied.
  static ReportRecorder& Install();

  void Clear();
  std::vector<NodeRecord> Nodes();
  std::vector<int> Resets();
  size_t CountNode(int path, int node, int64_t retCode);
  // The connection-section values written, by field.
  std::map<uint32_t, uint64_t> ConnectInfo();
  std::vector<ReportRecord> Reports();
  // Enter-reply marks: "begin" and "end" in the order they came.
  std::vector<std::string> Marks();
  // The room-content values written, in order: (field, value).
  std::vector<std::pair<uint32_t, uint64_t>> RoomContent();

  void SetNodeInternal(int type, int path, int node, int64_t value) override;
  void ResetNodeInternal(int type, int path) override;
  void Mark01Begin() override {}
  void Mark01End() override {}
  void Mark109Begin() override;
  void Mark109End() override;
  void SetPublicIp(const std::string& ip) override;
  std::string GetPublicIp() override;
  void SetConnectInfo(uint32_t field, uint64_t value) override;
  void SetRoomContent(uint32_t field, uint64_t value) override;
  bool WritePBDate(const char* name, int kind, const char* data, int len) override;
  bool AddServerValue(uint32_t value) override;
  std::vector<uint32_t> ServerValues();

 private:
  std::mutex m_mu;  // guards the stores
  std::vector<NodeRecord> m_nodes;
  std::vector<int> m_resets;
  std::map<uint32_t, uint64_t> m_connect;
  std::vector<ReportRecord> m_reports;
  std::vector<std::string> m_marks;
  std::vector<uint32_t> m_serverValues;
  std::vector<std::pair<uint32_t, uint64_t>> m_roomContent;
  std::string m_publicIp;
};

}  // namespace sigtest
