// cs_cmd_0x01_0x02_job.h: the job that asks the application server for the room servers of a room
// (command 0x01) and hands the answer (0x02) to a callback, for entering a room, switching to another
// room and being redirected. One series sends the same request up to three times, at 0, about 6.5 s
// and about 13 s (the third to the region's retry host), and reports once: the first answer that
// lists room servers wins; the series fails at its third error answer, or 6.5 s after its third
// send when that is still unanswered (AV_ERR_TIMEOUT). A new series ends the running one silently, and
// answers and ticks of an ended series are dropped. Threads: the host's main thread; only the re-send timer
// runs on "sdk_task_default", and its ticks come back in a later Poll. Counted; owned by the
// application-server logic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/call/asyn_call.h"
#include "room/app/av_callback_on_main_thread_on_timer_proxy.h"
#include "room/app/cs_cmd_0x01_0x02.h"
#include "room/app/cs_cmd_job_t.h"
#include "room/app/cs_cmd_job_timer.h"
#include "room/app/enter_room_callback.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {
namespace CsCmd0x01_0x02 {

class Job : public CsCmdJobT<Request, Response, Codec, EnterRoomCallback>, public CAsynCall {
 public:
  static constexpr uint32_t kResendTimerId = 1;
  static constexpr uint32_t kSeriesTimeoutTimerId = 2;  // after the last send
  static constexpr uint32_t kResendIntervalMs = 6500;
  static constexpr uint32_t kMaxSends = 3;
  static constexpr uint32_t kErrorAnswersToFail = 3;

  // The request index counter of all jobs of the process; every send takes the next value, so the
  // first send of the process carries 1. Main thread only.
  static uint32_t kEnterRoomReqIndex;

  Job();

  // False, sending nothing, without a callback or when the auth buffer is too long to frame.
  bool EnterRoom(EnterRoomCallback* cb);
  // `audioSendEnabled` is the audio control's answer at the time of the switch.
  bool SwitchRoom(tag_bi_buf& authBuffer, const std::string& relationId, bool audioSendEnabled,
                  EnterRoomCallback* cb);
  // Rewrites the last enter or switch request with a new auth buffer. False without a callback, while
  // a send is in flight, with an empty auth buffer, or before any enter or switch.
  bool Redirect(tag_bi_buf& authBuffer, EnterRoomCallback* cb);
  // Drops the callback uncalled and ends the series.
  bool ResetCallback();

  bool Request(bool unused, bool forceRawHttp) override;
  void HandleResponse(int result, Response* response) override;
  void HandleError(int code, const std::string& errorInfo) override;

  // A tick of the job's timer, back on the main thread.
  void OnTimerMainThread(unsigned int tickId);
  // The last reference ends the job on the main thread, where its ticks arrive.
  void DeleteObject() override;

  // What the timer's id carries: the timer kind and the series that armed it.
  static uint32_t TickId(uint32_t timerId, uint32_t series) { return (series << kTickKindBits) | timerId; }

 protected:
  ~Job() override;

 private:
  static constexpr uint32_t kTickKindBits = 4;

  // The opening of an enter or a switch: its log lines and the re-send intervals.
  void BeginRequest();
  // Relation type, time stamp, series start and the TLVs enter and switch write alike; false (with a
  // log line) when the auth buffer is too long for its TLV.
  bool BuildCommon(const std::string& relationId, uint8_t audioOff, const tag_bi_buf* authBuffer);
  bool StartSeries(EnterRoomCallback* cb);
  bool SendNextTimerReq();
  bool ClearLastTimerReqData();
  void EndSeriesWithError(int code, const std::string& errorInfo);
  uint64_t ElapsedMs() const;
  void AsynSetTimer(uint32_t intervalMs, uint32_t id, bool once);
  void AsynKillTimer(uint32_t id);

  std::unique_ptr<AVCallbackOnMainThreadOnTimerDelegate<Job>> m_timerDelegate;
  uint32_t m_sendCount = 0;
  uint32_t m_answerCount = 0;
  uint64_t m_seriesStartMs = 0;
  AVScopePtr<CsCmdJobTimer> m_timer;  // ends on its task after the job
  bool m_stopped = true;
  uint32_t m_firstResendMs = kResendIntervalMs;
  uint32_t m_secondResendMs = kResendIntervalMs;
};

KYZ_AC_CLASS(Job);
KYZ_AC_RECORD(Job, DeleteObject);

}  // namespace CsCmd0x01_0x02
}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
