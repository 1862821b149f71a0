// What the context hands the host while in a room: member updates (counted, held until the enter
// completion), room events, device notices and the audio-issue notice, all on the main thread; the
// range-audio settings and the team-id change result; the microphone checks.
#include <json/json.h>

#include "context/av_context_hops.h"
#include "context/av_context_impl.h"
#include "context/av_context_session.h"
#include "foundation/context/av_context_info.h"
#include "foundation/log/log_writer.h"
#include "report/av_quality_report.h"

namespace nskyz {
namespace av {

namespace {

constexpr const char* kMicDeviceName = "\\audio\\mic";
constexpr int kDeviceKindMic = 1;
constexpr int kDeviceKindOther = 2;
constexpr int kEventTeamId = 452;
constexpr int kErrNetRequest = 7004;
constexpr int kCheckMicNeverStarted = 5;
constexpr int kCheckMicNoPermission = 2;

void SetQualityUserState(int userEvent, bool on) {
  const auto event = static_cast<AVQualityReport::tagReportUserEvent>(userEvent);
  AVQualityReport::GetInstance()->SetUserState(event, on);
}

}  // namespace

// When HopToMain returns true, this pass ends and the counters below are not touched. The rest
// changes plain members without a lock and relies on running on the main thread.
void AVContextImpl::OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) {
  if (HopToMain<tag_ac_AVContextImplOnEndpointsUpdateInfo>(this, "OnEndpointsUpdateInfo", eventId, ids))
    return;
  for (const std::string& id : ids)
    KYZ_LOGI("OnEndpointsUpdateInfo. eventid = %d, identifier = %s", eventId, id.c_str());
  // Updates outside the entering and entered states are dropped before any counting, so late ones
  // cannot shift the counters.
  if (GetRoomState() != kRoomEntering && GetRoomState() != kRoomEntered) {
    KYZ_LOGE_ROUTINE("roomState_ != AVRoomMulti::STATE_ENTER_OK and return,  roomState_=%d", GetRoomState());
    return;
  }
  const std::string& self = AVContextInfo::selfIdentifier();
  for (const std::string& id : ids) {
    // The user's own id switches its own report states, on for 3 and 5, off for 4 and 6, and never
    // reaches the member counters.
    if (id == self) {
      if (eventId == 3 || eventId == 4) SetQualityUserState(1, eventId == 3);
      if (eventId == 5 || eventId == 6) SetQualityUserState(0, eventId == 5);
      continue;
    }
    // Events 3 and 4 move the first counter, 5 and 6 the second. Event 3 with two other members
    // takes the first from 0 to 2; event 4 for one of them leaves 1, so report state 3 stays on
    // until the other goes too.
    if (eventId == 3) ++m_memberCounters[0];
    if (eventId == 4) --m_memberCounters[0];
    if (eventId == 5) ++m_memberCounters[1];
    if (eventId == 6) --m_memberCounters[1];
  }
  SetQualityUserState(3, m_memberCounters[0] > 0);
  SetQualityUserState(2, m_memberCounters[1] > 0);
  AVCoreRoomMulti* room = nullptr;
  if (GetState() != AVContext::kStarted || !GetAVCoreRoomMulti(&room)) {
    KYZ_LOGE("!roomMulti and return");
    return;
  }
  // The room was fetched only to learn that it exists, so the reference is given back at once.
  room->Release();
  // The counting above has already been done when the call is held. The test is on the completion
  // alone, so updates are held in the entered state too, while OnRoomEvent holds only during
  // entering.
  if (!m_enterComplete) {
    HeldRoomCall call;
    call.endpoints = true;
    call.eventId = eventId;
    call.ids = ids;
    m_heldRoomCalls.push_back(std::move(call));
    return;
  }
  if (m_roomDelegate) m_roomDelegate->OnEndpointsUpdateInfo(eventId, ids);
}

void AVContextImpl::OnRoomEvent(int eventId, int code, void* data) {
  if (HopToMain<tag_ac_AVContextImplOnRoomEvent>(this, "OnRoomEvent", eventId, code, data)) return;
  if (!m_roomDelegate) return;
  if (GetRoomState() == kRoomEntering && !m_enterComplete) {
    // Behind the enter completion, which is held behind the engine's start.
    HeldRoomCall call;
    call.eventId = eventId;
    call.subEvent = code;
    call.data = data;
    m_heldRoomCalls.push_back(std::move(call));
    return;
  }
  // Outside the hold case the event goes straight to the delegate, whatever the room state; there
  // is no state filter as in OnEndpointsUpdateInfo.
  m_roomDelegate->OnRoomEvent(eventId, code, data);
}

void AVContextImpl::OnRoomEventInCall(int eventId, int subType, ::Json::Value* data) {
  // The data dies with the call: a hop to the main thread would carry a dangling pointer.
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("OnRoomEventInCall: room event %d off the main thread dropped", eventId);
    return;
  }
  if (!m_roomDelegate) return;
  if (GetRoomState() == kRoomEntering && !m_enterComplete) {
    HeldRoomCall call;
    call.eventId = eventId;
    call.subEvent = subType;
    if (data) {
      // The held call needs its own copy because the caller's value is gone by the time it is
      // replayed. The copy sits behind a shared pointer, so moving the call into the list does not
      // change its address and `data` stays valid.
      call.ownData = std::make_shared<::Json::Value>(*data);
      call.data = call.ownData.get();
    }
    m_heldRoomCalls.push_back(std::move(call));
    return;
  }
  m_roomDelegate->OnRoomEvent(eventId, subType, data);
}

void AVContextImpl::AudioLogic_OnDeviceStart(std::string name, int code) {
  if (HopToMain<tag_ac_AVContextImplAudioLogic_OnDeviceStart>(this, "AudioLogic_OnDeviceStart", name, code))
    return;
  // `code` travels through the hop but is not passed on; the delegate learns only the name and
  // whether the device started.
  DeliverDeviceState(name, true);
}

void AVContextImpl::AudioLogic_OnDeviceStop(std::string name, int code) {
  if (HopToMain<tag_ac_AVContextImplAudioLogic_OnDeviceStop>(this, "AudioLogic_OnDeviceStop", name, code))
    return;
  DeliverDeviceState(name, false);
}

void AVContextImpl::DeliverDeviceState(const std::string& name, bool started) {
  if (!m_roomDelegate) return;
  // The name must match the microphone's exactly to be reported as kind 1; any other name is kind
  // 2.
  m_roomDelegate->OnDeviceStateChangedEvent(name == kMicDeviceName ? kDeviceKindMic : kDeviceKindOther, name,
                                            started);
}

void AVContextImpl::OnDisableAudioIssue() {
  if (HopToMain<tag_ac_AVContextImplOnDisableAudioIssue>(this, "OnDisableAudioIssue")) return;
  KYZ_LOGE("AVContextImpl::OnDisableAudioIssue");
  if (m_roomDelegate) m_roomDelegate->OnDisableAudioIssue();
}

// Outside a room the id is only stored. In a room it becomes a request, and 0 then means that it
// was sent, not that it was accepted: the outcome arrives later through
// AVContextChangeTeamID_OnCallback.
int AVContextImpl::SetRangeAudioTeamID(int teamId) {
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_IN_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  if (GetRoomState() != kRoomEntered) {
    m_teamId = teamId;
    // Both ids are set because no answer will come for this change. After entering, asking for the
    // same id again is then refused as already in force.
    m_confirmedTeamId = teamId;
    return 0;
  }
  if (teamId == m_confirmedTeamId) {
    KYZ_LOGE("current teamid  is equal to teamID %ld ", static_cast<long>(teamId));
    return AV_ERR_INVALID_ARGUMENT;
  }
  // The callback object is made on the first request and reused for later ones. Its host must be
  // set before it is handed to the session below, since the answer comes back through that host.
  if (!m_teamIdCallback) {
    m_teamIdCallback.Attach(new AVContextChangeTeamID<AVContextImpl>());
    m_teamIdCallback->SetAdapterHost(this);
  }
  const int sent = ChangeSessionTeamID(m_session.get(), teamId, m_teamIdCallback.get());
  if (sent < 0) return AV_ERR_ROOM_NOT_EXIST;
  if (sent == 0) return AV_ERR_SERVER_FAIL;
  // Reached only for a positive result, so a request that was not sent leaves the old id in place.
  // The confirmed id waits for the answer.
  m_teamId = teamId;
  return 0;
}

int AVContextImpl::SetRangeAudioMode(int mode) {
  if (!util::IsOnMainThreadNow()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_NOT_IN_MAIN_THREAD.");
    return AV_ERR_NOT_ON_MAIN_THREAD;
  }
  // A repeated mode is not sent to the session again.
  if (mode == m_rangeAudioMode) return 0;
  m_rangeAudioMode = mode;
  // The team id passed along is the last one requested, which may still be awaiting its answer.
  SetSessionRangeAudio(m_session.get(), true, mode, m_teamId);
  return 0;
}

void AVContextImpl::AVContextChangeTeamID_OnCallback(EDWKCALLBACK_RESULT result, int32_t code,
                                                     const std::string& text, int64_t teamId) {
  // The room logic reports on its own thread; the event and its JSON are built on the main thread,
  // so the value handed on lives until the delegate has it.
  if (HopToMain<tag_ac_AVContextImplAVContextChangeTeamID_OnCallback>(
          this, "AVContextChangeTeamID_OnCallback", result, code, text, teamId)) {
    return;
  }
  std::string info;
  int errorCode = 0;
  // The change counts as confirmed unless a branch below clears this: a timeout, or a failure or a
  // success that carries a nonzero code. A success with code 12, for example, is reported as
  // "request failed error code is :12" with AV_ERR_SERVER_FAIL.
  bool confirmed = true;
  if (result == EDWKCALLBACK_FAIL && code == 0) {
    info = "success";
  } else if (result == EDWKCALLBACK_FAIL) {
    info = "net request failed";
    errorCode = kErrNetRequest;
    confirmed = false;
  } else if (result == EDWKCALLBACK_TIMEOUT) {
    info = "net request timeout";
    errorCode = AV_ERR_TIMEOUT;
    confirmed = false;
  } else if (result == EDWKCALLBACK_SUCCESS && code != 0) {
    info = "request failed error code is :" + std::to_string(code);
    errorCode = AV_ERR_SERVER_FAIL;
    confirmed = false;
  }
  // A failed change keeps the old confirmed id, which allows a retry: with 5 confirmed and a
  // request for 7 timed out, asking for 7 again is sent and not refused as equal.
  if (confirmed) m_confirmedTeamId = static_cast<int>(teamId);
  KYZ_LOGI("ChangeTeamID result = %d, code = %d, text = %s", static_cast<int>(result), code, text.c_str());
  if (!m_roomDelegate) return;
  Json::Value value(Json::objectValue);
  value["error_info"] = info;
  value["ErrorCode"] = errorCode;
  // The host is given the last requested id, not the `teamId` that came with the answer.
  value["teamid"] = m_teamId;
  // `value` is a local, so the pointer is good only until the delegate returns.
  m_roomDelegate->OnRoomEvent(kEventTeamId, kEventTeamId, &value);
}

int AVContextImpl::CheckMicPermission() {
  const int code = 0;
  KYZ_LOGI("CheckMicPermission retCode is: %d", code);
  return code;
}

// Until the started flag is set the result is 5 and the permission is not asked for, so "never
// started" takes precedence over "no permission".
int AVContextImpl::CheckMic() {
  int code = kCheckMicNeverStarted;
  if (m_startedFlag) code = CheckMicPermission() != 0 ? kCheckMicNoPermission : 0;
  KYZ_LOGI("CheckMic retCode is: %d", code);
  return code;
}

}  // namespace av
}  // namespace nskyz
