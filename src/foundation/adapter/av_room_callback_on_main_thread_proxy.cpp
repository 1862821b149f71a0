#include "foundation/adapter/av_room_callback_on_main_thread_proxy.h"

#include "foundation/adapter/main_schedule_ref.h"

namespace nskyz {
namespace av {

AVRoomCallbackOnMainThreadProxy::AVRoomCallbackOnMainThreadProxy(IAVCoreRoomMultiDelegate* target)
    : AVThreadSafeProxy(target) {}

void AVRoomCallbackOnMainThreadProxy::OnEnterRoomComplete(int result, const std::string& message) {
  if (!m_switchThread.load(std::memory_order_acquire)) {
    OnEnterRoomCompleteSafe(this, result, message);
    return;
  }
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  schedule->PostTask(this, MakeAsynCall<tag_ac_AVRoomCallbackOnMainThreadProxyOnEnterRoomCompleteSafe>(
                               this, "OnEnterRoomCompleteSafe", this, result, message));
}

void AVRoomCallbackOnMainThreadProxy::OnEnterRoomCompleteSafe(IAVCoreRoomMultiDelegate* delegate, int result,
                                                              const std::string& message) {
  AVScopePtr<AVMainThreadTaskSchedule> schedule = GetMainScheduleRef();
  if (!schedule) return;
  if (!schedule->IsScheduleThread()) {
    schedule->PushTask(this, MakeAsynCall<tag_ac_AVRoomCallbackOnMainThreadProxyOnEnterRoomCompleteSafe>(
                                 this, "OnEnterRoomCompleteSafe", delegate, result, message));
    return;
  }
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnEnterRoomComplete(result, message);
}

void AVRoomCallbackOnMainThreadProxy::OnExitRoomComplete() {
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnExitRoomComplete();
}

void AVRoomCallbackOnMainThreadProxy::OnRoomDisconnect(int result, const std::string& message) {
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnRoomDisconnect(result, message);
}

void AVRoomCallbackOnMainThreadProxy::OnEndpointsUpdateInfo(int eventId,
                                                            const std::vector<std::string>& ids) {
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnEndpointsUpdateInfo(eventId, ids);
}

void AVRoomCallbackOnMainThreadProxy::OnDeviceStateChangedEvent(int type, const std::string& id, bool on) {
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnDeviceStateChangedEvent(type, id, on);
}

void AVRoomCallbackOnMainThreadProxy::OnRoomEvent(int type, int subType, void* data) {
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnRoomEvent(type, subType, data);
}

void AVRoomCallbackOnMainThreadProxy::OnDisableAudioIssue() {
  if (IAVCoreRoomMultiDelegate* target = GetTarget()) target->OnDisableAudioIssue();
}

}  // namespace av
}  // namespace nskyz
