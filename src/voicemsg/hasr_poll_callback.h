// hasr_poll_callback.h: the result sink of the real-time recognition channel. It carries each report
// (event kind, code, the service's reply, an information text) to the host's main thread and hands
// it to the room delegate as room event 407 with a JSON text, which the host sees as event 1093.
// Threads: HAudioASROnfinishCallback on any thread (the channel's task); the delivery and the
// delegate calls on the main thread only, always in a later Poll. m_lock guards the delegate, which
// setCallBack writes on the main thread and tests read anywhere.
#pragma once

#include <string>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_main_thread_object.h"
#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

enum HBN_ASR_EVENT {
  HBN_ASR_EVENT_START = 0,
  HBN_ASR_EVENT_RESULT = 1,
  HBN_ASR_EVENT_STOP = 2,
};

// The room event the delegate receives for every report.
constexpr int kRoomEventRealTimeASR = 407;

class HASRPollCallback : public AVMainThreadObject {
 public:
  HASRPollCallback() = default;
  ~HASRPollCallback() override = default;

  // Replaces the delegate; reports already queued go to the new one.
  void SetDelegate(IAVCoreRoomMultiDelegate* delegate);
  bool HasDelegate();

  // Queues the report for a later Poll; dropped when no main-thread schedule exists.
  void HAudioASROnfinishCallback(int event, int code, const std::string& result, const std::string& info);
  void HAudioASROnfinishCallbackInner(int event, int code, std::string result, std::string info);

  // The JSON text a report becomes (styled writer).
  static std::string MakeEventText(int event, int code, const std::string& result, const std::string& info);

 private:
  CXPLock m_lock;
  AVScopePtr<IAVCoreRoomMultiDelegate> m_delegate KYZ_GUARDED_BY(m_lock);
};

KYZ_AC_CLASS(HASRPollCallback);
KYZ_AC_RECORD(HASRPollCallback, HAudioASROnfinishCallbackInner);

}  // namespace av
}  // namespace nskyz
