// av_ptt_data_report_proxy.h: the voice-message usage report: one record per finished upload,
// download, speech-to-text, streaming recognition, translation or text-to-speech, sent in batches
// to the service every 300000 ms (timer 1024 on "sdk_task_default"), as soon as 10 are stored, and
// when the voice messages stop. The packet is "(", the big-endian lengths of the head and the
// report, the head (service type 4), the report, ")", handed to the signalling channel's
// voice-message report request; no reply is read, and the records are let go once handed over.
// While no channel exists the records wait, at most kMaxStoredTasks of them (the oldest go first).
// Threads: setPtttask on whichever thread reports a task; AsyInit's body and OnTimer on the task;
// AsyUnInit on the stopping thread. m_lock guards the report and the records and is held across
// the channel call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_object.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "protocol/kyzptt_report/kyzptt_report_messages.h"

namespace nskyz {
namespace av {

// One finished task, as the completions fill it.
struct PttTaskInfo {
  uint32_t taskType = 0;
  uint32_t resultCode = 0;
  uint32_t costMs = 0;  // the token's time for transfers, the task's time for the others
  std::string fileId;
  uint32_t fileSize = 0;
  uint32_t voiceDurationMs = 0;
  uint32_t storageCostMs = 0;  // the object-storage transfer, 0 without one
};

class AVPTTDataProxy : public AVObject, public CAsynCall, public CXPTimer {
 public:
  static constexpr uint32_t kTimerId = 1024;
  static constexpr uint32_t kPeriodMs = 300000;
  static constexpr int kUploadThreshold = 10;
  static constexpr size_t kMaxStoredTasks = 1000;

  static AVPTTDataProxy* GetInstance();

  // Takes the numeric app id and the identifier and (re)arms the timer, on the task.
  void AsyInit();
  // The part of AsyInit that runs on the task.
  void DoAsyInit();
  // Kills the timer and sends what is stored.
  void AsyUnInit();
  void setPtttask(const PttTaskInfo& info);
  void OnTimer(unsigned int id) override;

  size_t StoredTasks();
  CXPTaskBase* Task() { return m_task.GetTask(); }

 private:
  struct StoredTask {
    PttTaskInfo info;
    uint32_t reportTime = 0;  // seconds since 1970 when recorded
    int32_t networkType = 0;
  };

  AVPTTDataProxy();
  ~AVPTTDataProxy() override = default;

  void checkUpload(bool force) KYZ_REQUIRES(m_lock);

  CXPTaskShared m_task{0};
  CXPLock m_lock;
  quality::report::kyzptt::KYZPTTReport m_report KYZ_GUARDED_BY(m_lock);
  std::deque<StoredTask> m_tasks KYZ_GUARDED_BY(m_lock);
  bool m_dropLogged KYZ_GUARDED_BY(m_lock) = false;
};

KYZ_AC_CLASS(AVPTTDataProxy);
KYZ_AC_RECORD(AVPTTDataProxy, DoAsyInit);

}  // namespace av
}  // namespace nskyz
