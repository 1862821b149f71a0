// dwk_quality_statistics.h: the quality statistics as far as the context sets them: the report
// level, resets and the app info of a room entry. Kept in memory; nothing is sent from here.
// Threads: every member may be called from any thread; m_lock guards the fields.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/obj/av_object.h"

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

 private:
  DWKQualityStatistics() = default;
  ~DWKQualityStatistics() override = default;

  std::mutex m_lock;  // guards the fields below
  int m_level = 0;
  int m_resets = 0;
  AppInfo m_appInfo;
};

}  // namespace av
}  // namespace nskyz
