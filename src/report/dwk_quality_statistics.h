// dwk_quality_statistics.h: the quality statistics as far as the context sets them: the report
// level, resets and the app info of a room entry. Kept in memory; nothing is sent from here.
// Threads: every member may be called from any thread; m_lock guards the fields.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/obj/av_object.h"
#include "transport/adapter/dwk_room_report_content.h"
#include "transport/adapter/dwk_session_report_content.h"

namespace nskyz {
namespace av {

class DWKQualityStatistics : public AVObject {
 public:
  struct AppInfo {
    std::string app_id_at3rd;
    std::string identifier;
    uint64_t tinyId = 0;
    uint32_t businessType = 0;  // the context writes 7
    uint32_t relationType = 0;  // the context writes 6
    uint32_t sdkAppId = 0;
    uint32_t flag = 0;
  };

  static bool GetInstance(DWKQualityStatistics** out);

  void SetReportLevel(int level);
  void Reset();
  void SetAppInfo(const AppInfo& info);

  int ReportLevel();
  int ResetCount();
  AppInfo GetAppInfo();

  // The room session's part of the content; read and written only under the reporting hook's
  // content lock (AVReportHook::WithQualityContent).
  DWKReportContent::tagDWKSessionReportContent* SessionContent() { return &m_sessionContent; }
  // The room logic's part, filled when the room session closes; under the same lock.
  DWKReportContent::tagDWKAllReportContent* RoomContent() { return &m_roomContent; }
  // The CPU loads (1/100 %) summed with their sample count; positive audio values summed and counted.
  void AddCpuSample(uint64_t appCpu, uint64_t systemCpu);
  void AddAudioSample(int send, int recv);
  struct Sums {
    uint64_t appCpu = 0;
    uint64_t systemCpu = 0;
    uint32_t cpuSamples = 0;
    int64_t audioSend = 0;
    uint32_t audioSendCount = 0;
    int64_t audioRecv = 0;
    uint32_t audioRecvCount = 0;
  };
  Sums GetSums();

 private:
  DWKQualityStatistics() = default;
  ~DWKQualityStatistics() override = default;

  std::mutex m_lock;  // guards the fields below
  int m_level = 0;
  int m_resets = 0;
  AppInfo m_appInfo;
  Sums m_sums;
  DWKReportContent::tagDWKSessionReportContent m_sessionContent;  // under the hook's content lock
  DWKReportContent::tagDWKAllReportContent m_roomContent;        // likewise
};

}  // namespace av
}  // namespace nskyz
