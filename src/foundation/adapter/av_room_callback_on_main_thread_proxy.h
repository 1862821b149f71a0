// av_room_callback_on_main_thread_proxy.h: a room delegate in front of another. The enter completion
// is delivered to the target on the main thread; every other event goes to the target at once, on the
// calling thread.
// Threads: every entry point may be called on any thread. With the switch flag set (the default) the
// enter completion always runs in a later poll; with it clear it runs at once on the main thread and
// is queued from other threads.
#pragma once

#include <string>
#include <vector>

#include "foundation/adapter/av_thread_safe_proxy.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/call/asyn_call.h"
#include "foundation/sched/av_main_thread_task_schedule.h"
#include "foundation/sched/av_multi_thread_object.h"

namespace nskyz {
namespace av {

class AVRoomCallbackOnMainThreadProxy : public AVThreadSafeProxy<IAVCoreRoomMultiDelegate>,
                                        public AVMultiThreadObject<AVMainThreadTaskSchedule>,
                                        public CAsynCall {
 public:
  explicit AVRoomCallbackOnMainThreadProxy(IAVCoreRoomMultiDelegate* target);

  void OnEnterRoomComplete(int result, const std::string& message) override;
  void OnEnterRoomCompleteSafe(IAVCoreRoomMultiDelegate* delegate, int result, const std::string& message);

  void OnExitRoomComplete() override;
  void OnRoomDisconnect(int result, const std::string& message) override;
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override;
  void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) override;
  void OnRoomEvent(int type, int subType, void* data) override;
  void OnDisableAudioIssue() override;

 protected:
  ~AVRoomCallbackOnMainThreadProxy() override = default;
};

KYZ_AC_CLASS(AVRoomCallbackOnMainThreadProxy);
KYZ_AC_RECORD(AVRoomCallbackOnMainThreadProxy, OnEnterRoomCompleteSafe);

}  // namespace av
}  // namespace nskyz
