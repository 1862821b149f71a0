// ptt_report_channel.h: the signalling channel of the voice-message tests' process, which keeps
// each usage-report packet, and the service's reading of a packet (Debian's python3-protobuf over
// the usage report's .proto of the loopback service).
// Threads: any; m_mu guards the packets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "config/im_channel.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "support/command_output.h"

namespace ptt_proxy_test {

class ReportChannel : public nskyz::av::IMChannel {
 public:
  static ReportChannel* Instance() {
    static ReportChannel* channel = new ReportChannel();  // the registry's slot keeps it too
    return channel;
  }
  // While refused the process has no channel: the slot stays empty.
  static std::atomic<bool>& Refused() {
    static std::atomic<bool> refused{false};
    return refused;
  }
  static bool Create(AVObject** out) {
    if (Refused()) return false;
    Instance()->AddRef();
    *out = Instance();
    return true;
  }
  // Registers the channel for the slot and forgets what it kept.
  static ReportChannel* Install() {
    nskyz::av::SingletonObjectManager::RegisterFactory(nskyz::av::SingletonObjectManager::kIMChannel,
                                                       &Create);
    Instance()->Clear();
    return Instance();
  }

  uint64_t GetSelfTinyId() override { return 0; }
  void IdentifierToTinyId(int, const std::string&, const std::string&, const std::vector<std::string>&,
                          nskyz::av::IdToIdCallback*, int*) override {}
  void TinyIdToIdentifier(const std::vector<uint64_t>&, nskyz::av::IdToIdCallback*, int*, int) override {}
  void MultiVideoAppRequest(AVObject*, const nskyz::av::CBIBuffer&, nskyz::av::MultiVideoCsCmdCallback*,
                            unsigned int, bool) override {}
  void MultiVideoInfoRequest(const nskyz::av::CBIBuffer&, nskyz::av::MultiVideoCsCmdCallback*) override {}
  void MultiVideoConfigRequest(const nskyz::av::CBIBuffer&, nskyz::av::MultiVideoCsCmdCallback*) override {}
  void QualityReportRequest(int, const nskyz::av::CBIBuffer&, nskyz::av::AVCallback*) override {}
  void KYZFuncReportRequest(const nskyz::av::CBIBuffer&, nskyz::av::AVCallback*) override {}
  void QualityPTTReportRequest(const nskyz::av::CBIBuffer& payload,
                               nskyz::av::AVCallback* callback) override {
    std::lock_guard<std::mutex> g(m_mu);
    m_packets.emplace_back(reinterpret_cast<const char*>(payload.GetNativeBuf()), payload.GetSize());
    m_callbacks += callback != nullptr;
  }

  std::vector<std::string> Packets() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_packets;
  }
  int Callbacks() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_callbacks;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(m_mu);
    m_packets.clear();
    m_callbacks = 0;
  }

 private:
  std::mutex m_mu;
  std::vector<std::string> m_packets;
  int m_callbacks = 0;
};

// The packet as the service reads it: "head.service_type", "report.app_id",
// "report.tasks[0].file_id", ...; empty, with a test failure, when the peer refuses it.
inline std::map<std::string, std::string> ReadPacket(const std::string& packet) {
  std::map<std::string, std::string> fields;
  char path[] = "/tmp/kyz_ptt_report_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return fields;
  }
  close(fd);
  std::ofstream(path, std::ios::binary) << packet;
  const std::string cmd = std::string(KYZ_PYTHON3) + " " + KYZ_SOURCE_DIR +
                          "/tools/testservice/report/ptt_report_peer.py --protoc " + KYZ_PROTOC + " " + path;
  const kyz_test::CommandResult r = kyz_test::RunCommand(cmd);
  std::remove(path);
  if (r.exitCode != 0) {
    ADD_FAILURE() << "the service refused the packet: " << cmd;
    return fields;
  }
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

inline std::string At(const std::map<std::string, std::string>& fields, const std::string& key) {
  auto it = fields.find(key);
  return it == fields.end() ? "<absent>" : it->second;
}

}  // namespace ptt_proxy_test
