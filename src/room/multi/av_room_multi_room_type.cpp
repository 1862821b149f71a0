// The room object's room-type change, the role change that follows a granted or pushed room type,
// and the IP redirect to the room's servers.
#include <vector>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/version/version_help.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kEventRoomType = 400;
constexpr int kRoomTypeEntered = 1;
constexpr int kRoomTypePushed = 2;
constexpr int kRoomTypeChanged = 3;
constexpr int kEventRedirectStarted = 1000;
constexpr uint8_t kAccTypeOC = 1;
const char* const kUnknownError = "unknown error";
}  // namespace

// A null callback is accepted, so callers can pass on a pending slot that has already been
// answered and emptied.
void AVRoomMultiImpl::Complete(AVCallback* cb, int code, const std::string& text) {
  if (cb != nullptr) cb->OnComplete(code, text);
}

uint32_t AVRoomMultiImpl::GetRoleType() {
  AVScopePtr<CDWKSession> s;
  return Session(s) ? s->GetTarnRoleType() : 0;
}

int AVRoomMultiImpl::GetRoomType() {
  AVScopePtr<CDWKSession> s;
  return Session(s) ? s->GetRoomType() : 0;
}

// One change runs at a time: m_pendingRoomTypeChange both marks it as running and holds the
// callback until ChangeRoomTypeCallback_OnCallback or a redirect answers it.
void AVRoomMultiImpl::ChangeRoomType(uint32_t roomType, AVCallback* callback) {
  KYZ_LOGI("roomType =%d", static_cast<int>(roomType));
  AVScopePtr<AVCallback> cb(callback);
  // The checks run in turn and the last that fails is the one reported.
  std::string text;
  int code = util::IsOnMainThreadNow(text);
  if (!util::IsAVCoreRoomMultiConnected()) {
    code = AV_ERR_ROOM_NOT_EXIST;
    text = AV_ERR_ROOM_NOT_EXIST_INFO;
  }
  if (m_pendingRoomTypeChange) {
    code = AV_ERR_REPETITIVE_OPERATION;
    text = "repetitive operation";
  }
  AVScopePtr<CDWKSession> s;
  // A missing session is reported ahead of the code gathered above. A refusal on this or the next
  // line leaves m_pendingRoomTypeChange alone, so the running change keeps its callback.
  if (!Session(s)) return Complete(callback, AV_ERR_ROOM_NOT_EXIST, AV_ERR_ROOM_NOT_EXIST_INFO);
  if (code != 0) return Complete(callback, code, text);
  // Stored before the request goes out, so a reply arriving during the call finds it.
  m_pendingRoomTypeChange = cb;
  // 0 is what goes out when there is no context or the role has no udt_flag entry.
  int udtFlag = 0;
  if (IAVRoomContextServices* context = GetAVRoomContextServices()) {
    const std::map<std::string, int> role = context->GetRoleInfoByRoomType(static_cast<int>(roomType));
    auto it = role.find("udt_flag");
    if (it != role.end()) udtFlag = it->second;
  }
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  if (logic && logic->ChangeRoomType(static_cast<int>(roomType), udtFlag, m_roomTypeAdapter.get())) return;
  // Emptied before the answer, so the host can start another change from inside its callback.
  m_pendingRoomTypeChange.reset();
  Complete(callback, AV_ERR_UNKNOWN, kUnknownError);
}

void AVRoomMultiImpl::ChangeRoomTypeCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply*) {
  int code = 0;
  std::string text;
  if (result == EDWKCALLBACK_TIMEOUT) {
    code = AV_ERR_TIMEOUT;
    text = "waiting timeout, please check your network";
  } else if (result == EDWKCALLBACK_FAIL) {
    code = AV_ERR_SERVER_FAIL;
    text = "server response error";
  }
  // The slot is emptied before the host is called, so a new change can start from the callback. If
  // a redirect has already answered this change, cb is empty and nothing is sent twice.
  AVScopePtr<AVCallback> cb = std::move(m_pendingRoomTypeChange);
  Complete(cb.get(), code, text);
}

void AVRoomMultiImpl::ChangeRoleByRoomType(int roomType, AVCallback* cb) {
  KYZ_LOGI("nRoomType %d", roomType);
  if (!util::IsAVCoreRoomMultiConnected())
    return Complete(cb, AV_ERR_ROOM_NOT_EXIST, AV_ERR_ROOM_NOT_EXIST_INFO);
  // The refused caller is answered at once, and the change already running keeps its own callback.
  if (m_pendingRoleChange) return Complete(cb, AV_ERR_REPETITIVE_OPERATION, "repetitive operation");
  if (IAVRoomContextServices* context = GetAVRoomContextServices()) context->FillAVAbility(roomType);
  CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  if (const xp::strutf8* version = VersionHelp::GetVersionText())
    option->generalLimit.strClientVersion = *version;
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  if (logic && logic->ChangeAVAbility(option.Get(), roomType, m_abilityAdapter.get())) {
    m_pendingRoleChange = AVScopePtr<AVCallback>(cb);
    return;
  }
  Complete(cb, AV_ERR_UNKNOWN, kUnknownError);
}

void AVRoomMultiImpl::ChangeAVAbility_ByRoomType_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply*) {
  AVScopePtr<AVCallback> cb = std::move(m_pendingRoleChange);
  // A timeout and a failure both become code 1 with no text;
  // ChangeAuthority_By_RoomTypeChanged_OnCompelete puts "unknown error" in place of an empty text
  // when it fails an enter.
  Complete(cb.get(), result != EDWKCALLBACK_SUCCESS ? 1 : 0, "");
}

void AVRoomMultiImpl::ChangeAuthority_By_RoomTypeChanged_OnCompelete(int result,
                                                                     const std::string& errorInfo) {
  AVScopePtr<CDWKSession> s;
  const bool haveSession = Session(s);
  bool accessOC = false;
  bool redirecting = false;
  if (haveSession) {
    AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
    accessOC = logic && logic->GetAccType() == kAccTypeOC;
    redirecting = s->IsRoomRedirecting();
  }
  KYZ_LOGI(
      "ChangeAuthority_By_RoomTypeChanged_OnCompelete result = %d, error_info = %s, currentOC = %d "
      "roomRedirecting = %d",
      result, errorInfo.c_str(), accessOC ? 1 : 0, redirecting ? 1 : 0);
  const int roomType = m_roomInfo ? m_roomInfo->GetRoomType() : 0;
  // The new type takes effect when the role change succeeded, or when it failed on an OC
  // connection that is not redirecting: result 1 with access type 1 applies, the same result
  // during a redirect does not.
  const bool apply = result == 0 || (accessOC && !redirecting);
  if (apply) {
    if (IAVRoomContextServices* context = GetAVRoomContextServices()) context->FillAVAbility(roomType);
    if (haveSession) {
      s->SetRoomType(roomType);
      ICoreAudioLogic* audio = nullptr;
      // The query hands out a reference that this method then owns, hence the Release once the
      // scene is set.
      if (s->QueryCoreAudioLogic(&audio)) {
        audio->AsyncSetScene(s->GetAudioCategory());
        audio->Release();
      }
    }
  }
  // An enter held back for this role change is finished here. The flag drops first so that it is
  // answered once, and the type event follows the enter's own answer.
  if (m_deferredEnter) {
    m_deferredEnter = false;
    // An enter whose role change failed without the new type taking effect did not succeed.
    if (apply)
      CompleteEnter(0, "");
    else
      CompleteEnter(result, errorInfo.empty() ? std::string(kUnknownError) : errorInfo);
    RoomTypeEvent(kRoomTypeEntered, roomType);
    return;
  }
  KYZ_LOGI("OnRoomEvent Complete");
  RoomTypeEvent(kRoomTypeChanged, roomType);
}

void AVRoomMultiImpl::RoomTypeEvent(int subType, int roomType) {
  // Kept in a member because the delegate gets its address; the next room-type event overwrites
  // it.
  m_roomTypeEvent = roomType;
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventRoomType, subType, &m_roomTypeEvent);
}

void AVRoomMultiImpl::RoomLogic_OnRoomTypeChanged(int oldType, int newType) {
  KYZ_LOGI("OnRoomTypeChanged old:%d, new:%d", oldType, newType);
  if (newType == 0) return;
  // Stored before the role change is asked for, since its completion reads the type back from
  // m_roomInfo.
  if (m_roomInfo) m_roomInfo->SetRoomType(newType);
  RoomTypeEvent(kRoomTypePushed, newType);
  ChangeRoleByRoomType(newType, m_authorityAdapter.get());
}

void AVRoomMultiImpl::RoomLogic_OnConnectBreakup() {
  KYZ_LOGE("ERROR. AV_ERR_TIMEOUT. Redirecting");
  // A break during a switch starts no redirect.
  if (!m_switching) AVRoomIPRedirectInternal(true);
}

void AVRoomMultiImpl::RoomLogic_OnServerKickOut(uint8_t) {
  KYZ_LOGE("ERROR. AV_ERR_SERVER_NO_PERMISSION.");
  if (IAVRoomContextServices* context = GetAVRoomContextServices()) context->SetRoomState(3);
  ExitRoom(10003);
}

void AVRoomMultiImpl::AVRoomIPRedirectInternal(bool matchTransport) {
  // Off the main thread the call posts itself there and returns, so the pending callbacks and room
  // info below are touched by this method on the main thread only.
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVRoomMultiImplAVRoomIPRedirectInternal>(
        this, "AVRoomIPRedirectInternal", matchTransport));
    return;
  }
  AVScopePtr<CDWKSession> s;
  if (!Session(s) || !m_roomInfo) return;
  std::vector<tagRoomSvrInfo> servers = SessionServers(matchTransport);
  CScopePtr<tagDWKAbilityOption> option = EnterAbilityOption();
  KYZ_LOGI("ability->limitGeneral.cPeer = %d.", option->generalLimit.cPeer);
  const tag_bi_buf* key = m_roomInfo->GetRoomKey();
  const bool accepted =
      s->AVRoomIPRedirect(m_roomInfo->GetRoomId(), servers.data(), static_cast<uint32_t>(servers.size()),
                          option.Get(), key ? key->data : nullptr, key ? key->len : 0);
  // The changes in flight are answered now: the reconnected room will not complete them.
  AVScopePtr<AVCallback> role = std::move(m_pendingRoleChange);
  // Both slots are emptied before either callback runs, so a new change begun inside the first is
  // not answered as failed by the second. They are answered whether or not the session accepted
  // the redirect.
  AVScopePtr<AVCallback> roomType = std::move(m_pendingRoomTypeChange);
  Complete(role.get(), AV_ERR_UNKNOWN, kUnknownError);
  Complete(roomType.get(), AV_ERR_UNKNOWN, kUnknownError);
  if (accepted && MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventRedirectStarted, 0, nullptr);
}

}  // namespace av
}  // namespace nskyz
