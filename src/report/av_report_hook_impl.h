// av_report_hook_impl.h: the reporting hook the lower layers write through, landing in the report
// objects of this library: timing nodes in the node wrapper, reply marks in the margin marks, message bodies
// in the two-second report, usage counts in the usage report, the room session's figures in the quality
// statistics and the quality report store, the public IP in the network diagnosis; the connection values,
// room content and server values go to the quality statistics and are kept here too.
// Threads:
// - any thread: every member.
// Locks:
// - m_lock: the values kept here.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "foundation/sys/xp_lock.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

class AVReportHookImpl : public IAVReportHook {
 public:
  // The process-wide hook, installed with AVReportHook::Install at the first call.
  static AVReportHookImpl* InstallOnce();

  void SetNodeInternal(int type, int path, int node, int64_t value) override;
  void Mark01Begin() override;
  void Mark01End() override;
  void SetPublicIp(const std::string& ip) override;
  std::string GetPublicIp() override;
  void ResetNodeInternal(int type, int path) override;
  void Mark109Begin() override;
  void Mark109End() override;
  void SetConnectInfo(uint32_t field, uint64_t value) override;
  void SetRoomContent(uint32_t field, uint64_t value) override;
  bool WritePBDate(const char* name, int kind, const char* data, int len) override;
  bool AddServerValue(uint32_t value) override;
  void UpdateFuncReport(const std::string& name, bool success) override;
  DWKReportContent::tagDWKSessionReportContent* QualitySessionContent() override;
  DWKReportContent::tagDWKAllReportContent* QualityRoomContent() override;
  int GetQualityReportLevel() override;
  void AddQualityCpuSample(uint64_t appCpu, uint64_t systemCpu) override;
  void AddQualityAudioSample(int send, int recv) override;
  void SetHasAudioSendPkg(int value) override;
  void SetHasAudioRecvPkg(int value) override;
  int GetUserState(int index) override;
  void AddAudioSample(int send, int recv) override;
  void AddAudioTime(int send, int recv) override;
  void SetAudioArqValue(uint32_t field, uint64_t value) override;

  // 0 when never written.
  uint64_t ConnectInfo(uint32_t field);
  uint64_t RoomContent(uint32_t field);

 private:
  AVReportHookImpl() = default;

  CXPLock m_lock;
  std::map<uint32_t, uint64_t> m_connect KYZ_GUARDED_BY(m_lock);
  std::map<uint32_t, uint64_t> m_roomContent KYZ_GUARDED_BY(m_lock);
  std::set<uint32_t> m_serverValues KYZ_GUARDED_BY(m_lock);
};

}  // namespace av
}  // namespace nskyz
