// ptt_report_channel.h: the signalling channel of the voice-message tests' process, which keeps
// each usage-report packet, and the service's reading of a packet.
// Threads: any; m_mu guards the packets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/im_channel.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "support/ptt_report_peer.h"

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

// The packet as the service reads it.
inline std::map<std::string, std::string> ReadPacket(const std::string& packet) {
  return kyz_test::ReadPttReportPacket(packet);
}

inline std::string At(const std::map<std::string, std::string>& fields, const std::string& key) {
  auto it = fields.find(key);
  return it == fields.end() ? "<absent>" : it->second;
}

}  // namespace ptt_proxy_test
