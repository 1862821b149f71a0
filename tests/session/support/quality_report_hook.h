// quality_report_hook.h: the reporting hook the session tests install to watch what the room
// session hands the quality statistics and the quality report store: it holds the session's part
// of the statistics' content (while the statistics are "there"), answers the report level and the
// user states the test sets, and journals every other call in order.
// Threads: any; the journal and settings have a lock, the content is reached through the hook's
// content lock (AVReportHook::WithQualityContent).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "transport/reporthook/av_report_hook.h"

namespace sessiontest {

class QualityReportHook : public nskyz::av::IAVReportHook {
 public:
  // Installs the process's one hook, emptied, with the statistics there at report level 1.
  static QualityReportHook& Install();
  // Stops calls reaching the hook.
  static void Uninstall();

  void SetStatistics(bool present);
  void SetReportLevel(int level);
  void SetUserStateValue(int index, int value);
  // A copy of the content (empty record when the statistics are not there).
  DWKReportContent::tagDWKSessionReportContent Content();
  // A copy of the room logic's part (empty record when the statistics are not there).
  DWKReportContent::tagDWKAllReportContent RoomContent();
  // The calls other than the content, in order: "cpu 150 900", "statAudio 2000 4000",
  // "sendPkg 1", "recvPkg 1", "audioSample 2000 4000", "audioTime 2000 0", "arq <field> <hex>".
  std::vector<std::string> Calls();
  // The retransmission values set, by field.
  std::map<uint32_t, uint64_t> ArqValues();

  void SetNodeInternal(int, int, int, int64_t) override {}
  void Mark01Begin() override {}
  void Mark01End() override {}
  void SetPublicIp(const std::string&) override {}
  std::string GetPublicIp() override { return std::string(); }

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

 private:
  void Reset();
  void Note(const std::string& call);

  std::mutex m_lock;
  bool m_bStatistics = true;
  int m_reportLevel = 1;
  std::map<int, int> m_userStates;
  std::vector<std::string> m_calls;
  std::map<uint32_t, uint64_t> m_arq;
  // Reached only under the hook's content lock.
  DWKReportContent::tagDWKSessionReportContent m_content;
  DWKReportContent::tagDWKAllReportContent m_roomContent;
};

}  // namespace sessiontest
