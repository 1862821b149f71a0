// The room object's chorus: the agreement between inviter and partner carried as peer data, the
// inviter's server audio route while the chorus lasts, the once-a-second status and silence check,
// and room event 406 for every step the host must know of.
#include <json/json.h>
#include <cinttypes>

#include <list>

#include "foundation/adapter/av_timer_call_back_on_main_thread.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/context/i_open_id_manager.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/str/xp_number_text.h"
#include "room/av_room_types.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kErrRepetitive = AV_ERR_REPETITIVE_OPERATION;
constexpr int kErrChorusPartner = AV_ERR_CHORUS_NOT_PARTNER;
constexpr int kErrChorusStatus = AV_ERR_CHORUS_WRONG_STATUS;
constexpr int kPeerDataChorus = 0;
constexpr int kSendTypeToList = 4;
constexpr int kRecvTypeNone = 2;
constexpr const char* kOpenRouteFailed = "set audioroute failed";
constexpr const char* kCloseRouteFailed = "recever audioRoute failed";

// Event sub-types.
constexpr int kEventSilence = 1;
constexpr int kEventResumed = 2;
// Also reports a start that failed on the audio route; ErrorCode in the event data is 0 only for a
// real acceptance.
constexpr int kEventAccepted = 3;
constexpr int kEventClosed = 6;
constexpr int kEventInvited = 7;
constexpr int kEventDeclined = 9;
constexpr int kEventStoppedByInviter = 10;
constexpr int kEventOwnStop = 11;
constexpr int kEventPartnerStopped = 12;

using C = ChorusInfoStruct;

bool ParseTinyId(const std::string& text, uint64_t& out) {
  unsigned long long id = 0;
  if (text.empty() || !xp_str2uint64(text.c_str(), &id)) return false;
  out = id;
  return true;
}

}  // namespace

// Text that is no number is kept as it stands with the number 0, and 0 switches off the sender
// check in HandleChorusC2CData.
void ChorusInfoStruct::updataAccompanierOpenid(const std::string& text) {
  accompanierOpenid = text;
  uint64_t id = 0;
  accompanierOpeniduint64 = ParseTinyId(text, id) ? id : 0;
}

uint64_t AVRoomMultiImpl::ChorusNow() const {
  return m_chorusClock.fn ? m_chorusClock.Now() : util::GetCurTimeTick();
}

void AVRoomMultiImpl::RestChorusStatus() {
  KYZ_LOGI("RestChorusStatus");
  m_chorus.Reset();
}

void AVRoomMultiImpl::StartChorusTimer() {
  m_chorusTimerRunning = true;
  RunChorusTimer(true);
}

void AVRoomMultiImpl::StopChorusTimer() {
  // The flag matters as much as the stop itself: a tick still on its way to the main thread finds
  // it down and must not resend or end a chorus that is over.
  m_chorusTimerRunning = false;
  RunChorusTimer(false);
}

// Makes the timer at the first start and keeps it for later ones. Ticks go through
// CAVTimerCallBackOnMainThread, since the chorus record has no lock, and arrive in
// AVTimer_OnTimer, which knows them by m_chorusTimerCallback. If creation fails, the next start
// tries again.
void AVRoomMultiImpl::RunChorusTimer(bool run) {
  if (!run) {
    if (m_chorusTimer.timer) m_chorusTimer.timer->Stop();
    return;
  }
  if (!m_chorusTimer.timer) {
    m_chorusTimerCallback.Attach(new TimerAdapter(this));
    AVScopePtr<CAVTimerCallBackOnMainThread> onMain;
    onMain.Attach(new CAVTimerCallBackOnMainThread());
    onMain->SetSink(m_chorusTimerCallback.get());
    AVTimer* timer = nullptr;
    if (!AVTimer::CreateAVTimer(&timer, onMain.get()) || timer == nullptr) {
      KYZ_LOGE("chorus timer could not be made");
      return;
    }
    m_chorusTimer.timer.Attach(timer);
  }
  m_chorusTimer.timer->Start(kChorusTimerMs, false);
}

// Sends the own status with the chorus id, for instance chorusStatus 8 after an acceptance. Both
// come from the record, so callers set the new status first and reset the record only afterwards.
void AVRoomMultiImpl::SendChorusC2Cdata() {
  uint64_t partner = 0;
  if (!ParseTinyId(m_chorus.accompanierOpenid, partner) || partner == 0) {
    // Without a partner there is nobody to tell.
    KYZ_LOGI("SendC2CData for chorus: no partner, status %d not sent", m_chorus.selfStatus);
    return;
  }
  Json::Value message(Json::objectValue);
  message["chorusStatus"] = m_chorus.selfStatus;
  message["UUID"] = Json::UInt64(m_chorus.chorusId);
  const std::string text = Json::StyledWriter().write(message);
  KYZ_LOGI("SendC2CData for chorus content:%s chorusID:%" PRIu64, text.c_str(), m_chorus.chorusId);
  std::list<uint64_t> receivers{partner};
  SendC2CData(kPeerDataChorus, KYZ_AV_C2C_DATA_TO_RECEIVERS, receivers, text);
}

// Sets up the inviter's side and asks for the audio route. The partner is told nothing yet: the
// first message goes out when OnChorusAudioRouteEvent gets a successful kChorusRouteStart, so a
// return of 0 means only that the request was taken.
int AVRoomMultiImpl::StartChorus(const std::string& partner) {
  if (!m_chorus.accompanierOpenid.empty() && m_chorus.selfStatus == C::kInviterStarted) {
    KYZ_LOGE("StartChorus AV_ERR_REPETITIVE_OPERATION");
    return kErrRepetitive;
  }
  if (m_chorus.selfStatus != C::kNone) {
    KYZ_LOGE("StartChorus AV_ERR_CHORUS_WRONG_STATUS");
    return kErrChorusStatus;
  }
  uint64_t partnerId = 0;
  if (!ParseTinyId(partner, partnerId) || partnerId == 0) {
    KYZ_LOGE("StartChorus: partner \"%s\" is not a member id", partner.c_str());
    return AV_ERR_INVALID_ARGUMENT;
  }
  // Even at kNone the record may hold a message tick left by a stray message, so it is cleared
  // before the new chorus fills it.
  RestChorusStatus();
  StopChorusTimer();
  m_chorus.updataAccompanierOpenid(partner);
  // The start time doubles as the id that both sides put into their messages, which keeps late
  // messages of an earlier chorus from being taken for this one.
  m_chorus.chorusId = ChorusNow();
  // Set before the route request, because a start result is ignored unless the status is
  // kInviterStarted.
  m_chorus.selfStatus = C::kInviterStarted;
  std::list<std::string> sendList{partner};
  std::list<std::string> recvList;
  const int code = SetServerAudioRoute(
      static_cast<IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE>(kSendTypeToList), sendList,
      static_cast<IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE>(kRecvTypeNone), recvList, kChorusRouteStart);
  if (code != 0) {
    // No route result will follow: the chorus never started.
    KYZ_LOGE("StartChorus: route request refused: %d", code);
    RestChorusStatus();
    return code;
  }
  KYZ_LOGI("StartChorus With OpenID :%s UUID:%" PRIu64, partner.c_str(), m_chorus.chorusId);
  return 0;
}

// Compares text, not numbers: the invitee's stored partner was made with std::to_string, so "0042"
// does not match "42". An empty partner with no chorus passes the first test and is refused by the
// status test.
int AVRoomMultiImpl::CheckAcceptChorus(const std::string& partner) {
  if (partner != m_chorus.accompanierOpenid) return kErrChorusPartner;
  if (m_chorus.selfStatus != C::kInviteeInvited) return kErrChorusStatus;
  return 0;
}

int AVRoomMultiImpl::StartChorusVocalAccompaniment(const std::string& partner) {
  KYZ_LOGI("StartChorusVocalAccompaniment :%s", partner.c_str());
  const int code = CheckAcceptChorus(partner);
  if (code != 0) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. CheckAcceptChorus Failed.");
    return code;
  }
  m_chorus.selfStatus = C::kInviteeAccepted;
  SendChorusC2Cdata();
  // -1 never counts down, so the status is repeated without limit. The tick is set to now so that
  // the silence limit runs from the acceptance, not from the invitation.
  m_chorus.resendBudget = -1;
  m_chorus.lastPeerMessageTick = ChorusNow();
  StartChorusTimer();
  return 0;
}

// The invitee's way out, before or after accepting. A return of 0 means that the stop has begun;
// the final event follows when the inviter answers with kInviterStopping or the resends run out.
int AVRoomMultiImpl::StopChorusVocalAccompaniment() {
  switch (m_chorus.selfStatus) {
    case C::kNone:
      KYZ_LOGE("StopChorusVocalAccompaniment AV_ERR_HAS_IN_THE_STATE");
      return AV_ERR_HAS_IN_THE_STATE;
    case C::kInviteeStopping:
      KYZ_LOGE("StopChorusVocalAccompaniment AV_ERR_REPETITIVE_OPERATION");
      return kErrRepetitive;
    case C::kInviteeAccepted:
    case C::kInviteeInvited:
    case C::kInviteeAcknowledgesStop:
      KYZ_LOGI("StopChorusVocalAccompaniment %d", m_chorus.selfStatus);
      // An acceptance has already started the timer, so only the budget changes: 2 gives two more
      // sends, and the third tick finishes. An invitation has no timer yet, so it is started here;
      // budget 1 gives one more send, and the second tick finishes.
      if (m_chorus.selfStatus == C::kInviteeAccepted) {
        m_chorus.selfStatus = C::kInviteeStopping;
        m_chorus.resendBudget = 2;
      } else {
        m_chorus.selfStatus = C::kInviteeDeclined;
        m_chorus.resendBudget = 1;
        StartChorusTimer();
      }
      SendChorusC2Cdata();
      return 0;
    default:
      KYZ_LOGE("StopChorusVocalAccompaniment AV_ERR_CHORUS_WRONG_STATUS");
      return kErrChorusStatus;
  }
}

int AVRoomMultiImpl::StopChorus() {
  if (m_chorus.accompanierOpenid.empty()) {
    KYZ_LOGE("StopChorus AV_ERR_HAS_IN_THE_STATE");
    return AV_ERR_HAS_IN_THE_STATE;
  }
  switch (m_chorus.selfStatus) {
    case C::kInviterStarted:
      m_chorus.selfStatus = C::kInviterStopping;
      m_chorus.resendBudget = 2;
      KYZ_LOGI("StopChorus SendChorusC2Cdata ");
      SendChorusC2Cdata();
      return 0;
    // The partner has been told already and only the route remains, so closing is tried again. A
    // new failure reaches the host as an event, not through the return value.
    case C::kInviterCloseFailed:
      KYZ_LOGI("StopChorus setAudiroute self:%d peer:%d", m_chorus.selfStatus, m_chorus.peerStatus);
      CloseChorusRoute();
      return 0;
    case C::kInviterStopping:
      KYZ_LOGE("StopChorus AV_ERR_REPETITIVE_OPERATION");
      return kErrRepetitive;
    default:
      KYZ_LOGE("StopChorus AV_ERR_CHORUS_WRONG_STATUS self:%d peer:%d", m_chorus.selfStatus,
               m_chorus.peerStatus);
      return kErrChorusStatus;
  }
}

// Requests the route that GetServerAudioRoute reports, marked kChorusRouteEnd; the mark leads the
// result to the closing branch of OnChorusAudioRouteEvent. The chorus record must stay until then.
void AVRoomMultiImpl::CloseChorusRoute() {
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType{};
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType{};
  std::list<std::string> sendList;
  std::list<std::string> recvList;
  GetServerAudioRoute(sendType, sendList, recvType, recvList);
  const int code = SetServerAudioRoute(sendType, sendList, recvType, recvList, kChorusRouteEnd);
  if (code == 0) return;
  // Refused at once: no result follows, so fail as a failed request does and let StopChorus retry.
  KYZ_LOGE("chorus closing route refused: %d", code);
  OnChorusAudioRouteEvent(kChorusRouteEnd, code, "");
}

bool AVRoomMultiImpl::IsChorusUnderWay() const { return !m_chorus.accompanierOpenid.empty(); }

void AVRoomMultiImpl::OnChorusAudioRouteEvent(int subType, int errCode, const std::string&) {
  // A copy, because RestChorusStatus empties the record before the event is raised.
  const std::string partner = m_chorus.accompanierOpenid;
  if (subType == kChorusRouteStart) {
    KYZ_LOGI("ROOM_AV_SUB_EVENT_AUDIO_ROUTE_SEND_CHORUS_START errCode:%d", errCode);
    if (m_chorus.selfStatus != C::kInviterStarted) return;  // the chorus ended meanwhile
    if (errCode != 0) {
      RestChorusStatus();
      OnChorusEvent(nullptr, kEventAccepted, AV_ERR_SERVER_FAIL, kOpenRouteFailed, partner);
      return;
    }
    SendChorusC2Cdata();
    m_chorus.resendBudget = -1;
    m_chorus.lastPeerMessageTick = ChorusNow();
    StartChorusTimer();
    return;
  }
  if (subType != kChorusRouteEnd) return;
  KYZ_LOGI("ROOM_AV_SUB_EVENT_AUDIO_ROUTE_SEND_CHORUS_END errCode:%d Peer_ChorusC2CStatus:%d", errCode,
           m_chorus.peerStatus);
  if (partner.empty()) return;
  // The partner's last recorded status tells why the chorus ended: 9 gives sub-type 9, 11 gives
  // 12, anything else 6. A failed closing keeps peerStatus, so a later retry reports the same
  // sub-type.
  const int event = m_chorus.peerStatus == C::kInviteeDeclined   ? kEventDeclined
                    : m_chorus.peerStatus == C::kInviteeStopping ? kEventPartnerStopped
                                                                 : kEventClosed;
  if (errCode != 0) {
    m_chorus.selfStatus = C::kInviterCloseFailed;
    OnChorusEvent(nullptr, event, AV_ERR_SERVER_FAIL, kCloseRouteFailed, partner);
    return;
  }
  // Cleared before the event, so a host that starts a new chorus from its handler finds kNone and
  // keeps its new record.
  RestChorusStatus();
  OnChorusEvent(nullptr, event, 0, "", partner);
}

// The time stamp moves only with a recorded status. HandleChorusC2CData drops messages with an
// older stamp, while an equal one passes.
void AVRoomMultiImpl::RecordChorusPeer(int status, uint64_t serverTimeStamp) {
  m_chorus.peerStatus = status;
  m_chorus.peerStatusTime = serverTimeStamp;
}

// Receives what SendChorusC2Cdata sends, on both sides. Format, age, chorus id and sender are
// checked first; then the message counts as a sign of life, and only a status that differs from
// the recorded one can change the state.
void AVRoomMultiImpl::HandleChorusC2CData(KYZ_C2CDATA& data, Json::Value& message) {
  if (data.data.empty()) {
    KYZ_LOGE("message's length is %d", 0);
    return;
  }
  const Json::Value& status = message["chorusStatus"];
  if (!status.isInt() || status.asInt() == 0) {
    KYZ_LOGE("chorusStatus is not a int");
    return;
  }
  const uint64_t serverTime = data.u64Value5;
  if (serverTime < m_chorus.peerStatusTime) {
    KYZ_LOGE("Accompanier_status_update_timestamp :%" PRIu64 ",server_timestamp :%" PRIu64,
             m_chorus.peerStatusTime, serverTime);
    return;
  }
  const Json::Value& uuid = message["UUID"];
  if (!uuid.isUInt64()) {
    KYZ_LOGE("UUID is not a int");
    return;
  }
  const uint64_t chorusId = uuid.asUInt64();
  // At kNone there is no id to compare yet; the invitation brings it.
  if (m_chorus.selfStatus != C::kNone && chorusId != m_chorus.chorusId) {
    KYZ_LOGE("UUID %" PRIu64 "  from UUID:%" PRIu64, m_chorus.chorusId, chorusId);
    return;
  }
  if (m_chorus.accompanierOpeniduint64 != 0 && data.u64SrcUin != m_chorus.accompanierOpeniduint64) {
    KYZ_LOGE("AccompanierOpeniduint64 :%" PRIu64 ",from uid :%" PRIu64, m_chorus.accompanierOpeniduint64,
             data.u64SrcUin);
    return;
  }
  const int self = m_chorus.selfStatus;
  const std::string partner = m_chorus.accompanierOpenid;
  // Tested before the tick is overwritten, as the tick itself is the mark that a silence was
  // reported.
  if (m_chorus.lastPeerMessageTick == C::kSilenceReported &&
      (self == C::kInviteeAccepted || self == C::kInviterStarted))
    OnChorusEvent(nullptr, kEventResumed, 0, "", partner);
  m_chorus.lastPeerMessageTick = ChorusNow();
  const int p = status.asInt();
  const int s = m_chorus.peerStatus;
  // A running chorus repeats its status on every tick, so an equal status is the normal case and
  // does no more than refresh the tick above.
  if (p == s) {
    KYZ_LOGI("Peer_ChorusC2CStatus is sampe :%d-%d", p, s);
    return;
  }
  KYZ_LOGI("HandleChorus peerChorusStatus:%d selfStatus:%d", p, self);
  switch (self) {
    case C::kNone:
      // Only status 3 opens an invitation. The inviter's id is adopted, since replies must carry
      // it to pass the inviter's check. No timer starts until the host answers.
      if (p == C::kInviterStarted && s == C::kNone) {
        m_chorus.updataAccompanierOpenid(std::to_string(static_cast<unsigned long long>(data.u64SrcUin)));
        RecordChorusPeer(p, serverTime);
        m_chorus.selfStatus = C::kInviteeInvited;
        m_chorus.chorusId = chorusId;
        OnChorusEvent(nullptr, kEventInvited, 0, "", m_chorus.accompanierOpenid);
      } else {
        // A stray message: there is no chorus to answer for, and nobody to answer.
        m_chorus.chorusId = chorusId;
        SendChorusC2Cdata();
        m_chorus.chorusId = 0;
      }
      return;
    case C::kInviterStarted:
      if (p == C::kInviteeAccepted && s == C::kNone) {
        RecordChorusPeer(p, serverTime);
        OnChorusEvent(nullptr, kEventAccepted, 0, "", partner);
      } else if (p == C::kInviteeDeclined || p == C::kInviteeStopping) {
        // Recorded before closing, because CloseChorusRoute may fail at once and the event's
        // sub-type is picked from peerStatus. The message sent carries kInviterStopping, which the
        // invitee waits for to finish its own side.
        RecordChorusPeer(p, serverTime);
        m_chorus.selfStatus = C::kInviterStopping;
        StopChorusTimer();
        SendChorusC2Cdata();
        CloseChorusRoute();
      }
      return;
    case C::kInviterStopping:
      // 11 is taken as well as 10, for the case that both sides stop at the same time. Once
      // recorded, repeats of the status end at the p == s test and do not close the route again.
      if (p == C::kInviteeAcknowledgesStop || p == C::kInviteeStopping) {
        RecordChorusPeer(p, serverTime);
        StopChorusTimer();
        CloseChorusRoute();
      }
      return;
    case C::kInviteeInvited:
      if (p == C::kInviterStopping && s == C::kInviterStarted) {
        StopChorusTimer();
        // The acknowledgement needs the partner and the id, so it goes out before the reset.
        m_chorus.selfStatus = C::kInviteeAcknowledgesStop;
        SendChorusC2Cdata();
        OnChorusEvent(nullptr, kEventStoppedByInviter, 0, "", partner);
        RestChorusStatus();
      }
      return;
    case C::kInviteeAccepted:
      if (s == C::kInviterStarted && (p == C::kInviteeDeclined || p == C::kInviterStopping)) {
        RecordChorusPeer(p, serverTime);
        StopChorusTimer();
        OnChorusEvent(nullptr, kEventStoppedByInviter, 0, "", partner);
        RestChorusStatus();
      }
      return;
    case C::kInviteeDeclined:
    case C::kInviteeStopping:
      // The inviter confirms with 4. The sub-type comes from `self`, read before the reset: 9 for
      // a declined invitation, 11 for the invitee's own stop.
      if (p == C::kInviterStopping && s == C::kInviterStarted) {
        StopChorusTimer();
        RestChorusStatus();
        OnChorusEvent(nullptr, self == C::kInviteeDeclined ? kEventDeclined : kEventOwnStop, 0, "", partner);
      }
      return;
    default:
      return;
  }
}

// One tick: takes the final step when the budget is used up, otherwise checks for silence and
// repeats the status. With budget 2 the first two ticks send and leave 1 and 0; the third finds 0
// and finishes without the partner's answer.
void AVRoomMultiImpl::OnChorusTimerOnMainThread(AVObject*) {
  if (!m_chorusTimerRunning) return;  // a firing already on its way when the timer stopped
  const std::string partner = m_chorus.accompanierOpenid;
  const int self = m_chorus.selfStatus;
  if (m_chorus.resendBudget == 0) {
    StopChorusTimer();
    KYZ_LOGI("KillTimer self_status :%d", self);
    if (self == C::kInviteeStopping || self == C::kInviteeDeclined) {
      RestChorusStatus();
      OnChorusEvent(nullptr, self == C::kInviteeStopping ? kEventOwnStop : kEventDeclined, 0, "", partner);
    } else if (self == C::kInviterStopping) {
      CloseChorusRoute();
    }
    return;
  }
  if (m_chorus.resendBudget > 0) --m_chorus.resendBudget;
  if (self != C::kInviterStopping && self != C::kInviteeDeclined && self != C::kInviteeStopping) {
    const uint64_t now = ChorusNow();
    const uint64_t last = m_chorus.lastPeerMessageTick;
    // 0 and 1 are marks, not times. The now > last test guards the unsigned subtraction: if the
    // clock went back from 5000 to 4000, the difference would wrap to a huge number and report a
    // false silence.
    if (last >= 2 && now > last && now - last > kChorusSilenceMs) {
      m_chorus.lastPeerMessageTick = C::kSilenceReported;
      KYZ_LOGI("CHORUS_C2C_STATUS_HAS_NO_CMD_PACK self:%d, peer:%d", self, m_chorus.peerStatus);
      OnChorusEvent(nullptr, kEventSilence, 0, "", partner);
    }
  }
  SendChorusC2Cdata();
}

// Packs the result for the host, with the partner's tiny id translated to its open id, or empty
// without a manager or partner. `value` is a local, so the pointer is good only during the call.
void AVRoomMultiImpl::OnChorusEvent(AVObject*, int subType, int errCode, const std::string& errorInfo,
                                    const std::string& partner) {
  KYZ_LOGI("OnChorusEvent error_info: %s  errCode: %d", errorInfo.c_str(), errCode);
  Json::Value value(Json::objectValue);
  value["error_info"] = errorInfo;
  value["ErrorCode"] = errCode;
  IOpenIDManager* ids = util::GetOpenIDManager();
  value["Accompanier_Openid"] = ids != nullptr && !partner.empty() ? ids->GetOpenID(partner) : std::string();
  KYZ_LOGI("OnChorusEvent error_info: %s  errCode: %d AccompanierOpenid:%s ", errorInfo.c_str(), errCode,
           partner.empty() ? "Empty" : partner.c_str());
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kChorusEvent, subType, &value);
}

}  // namespace av
}  // namespace nskyz
