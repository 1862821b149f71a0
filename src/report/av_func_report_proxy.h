// av_func_report_proxy.h: the function-usage report: per public function name, the time of its
// first call, its calls and its successful calls. Armed at every context start (AsyInit), it sends
// the counts to the voice service every hour (timer 1022 on "sdk_task_default") and once more when
// the context stops (AsyUnInit), as SSO command "FuncReport_c2s": "(", the big-endian lengths of
// the head and the report, the head (service type 4), the report, ")". No reply is read.
// Threads:
// - any thread (the context uses the main thread): updateKYZFuncReportMap, AsyInit and AsyUnInit;
// - the task: the body of AsyInit and OnTimer.
// Locks:
// - m_lock: the map and the report message, held across the channel call.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "protocol/kyz_report/kyz_report_messages.h"

namespace nskyz {
namespace av {

struct kyzFuncStruct {
  uint32_t startTime = 0;  // seconds since 1970 of the first call since the map was emptied
  int32_t successCount = 0;
  int32_t callCount = 0;
};

class AVFuncReportProxy : public AVObject, public CAsynCall, public CXPTimer {
 public:
  static constexpr uint32_t kTimerId = 1022;
  static constexpr uint32_t kPeriodMs = 3600000;

  struct Counts {
    int succeeded = 0;
    int failed = 0;
  };

  static AVFuncReportProxy* GetInstance();

  // Empties the map and (re)arms the hourly timer, on the task.
  void AsyInit();
  // The part of AsyInit that runs on the task.
  void DoAsyInit();
  // Kills the timer and sends what was counted since the last tick.
  void AsyUnInit();
  void updateKYZFuncReportMap(std::string name, bool success);
  void OnTimer(unsigned int id) override;

  // The frame of one report of the current counts, without sending it or touching the map; false
  // (with the reason logged) when the basic information is incomplete or nothing was counted.
  bool BuildFrame(std::string* frame);

  std::map<std::string, kyzFuncStruct> Entries();
  Counts CountsOf(const std::string& name);

 private:
  AVFuncReportProxy();
  ~AVFuncReportProxy() override = default;

  // One upload.
  void checkUpload() KYZ_REQUIRES(m_lock);
  enum FrameResult { kIncomplete, kNothing, kNotFramed, kFramed };
  void updateBasicFunc() KYZ_REQUIRES(m_lock);
  static void FillBasicInfo(quality::report::kyz::KYZFuncReport* report);
  static bool checkBasicInfo(const quality::report::kyz::KYZFuncReport& report);
  // Appends one record per map entry; false when the map is empty.
  bool setKyzFuncTask(quality::report::kyz::KYZFuncReport* report) KYZ_REQUIRES(m_lock);
  void initKYZFuncReportMap() KYZ_REQUIRES(m_lock) { m_funcs.clear(); }
  FrameResult Frame(quality::report::kyz::KYZFuncReport* report, std::string* frame) KYZ_REQUIRES(m_lock);

  CXPTaskShared m_task{0};
  CXPLock m_lock;
  quality::report::kyz::KYZFuncReport m_report KYZ_GUARDED_BY(m_lock);
  std::map<std::string, kyzFuncStruct> m_funcs KYZ_GUARDED_BY(m_lock);
};

KYZ_AC_CLASS(AVFuncReportProxy);
KYZ_AC_RECORD(AVFuncReportProxy, DoAsyInit);

}  // namespace av
}  // namespace nskyz
