// The room object's audio black list (kept by the audio logic, which stops playing the listed
// members) and its server audio route: whom the room server sends the local user's audio to and
// whose audio it sends the local user, one request at a time, re-sent after each heartbeat when
// the room logic asks for a re-sync, until the server takes it or the re-sends run out.
#include <json/json.h>
#include <cinttypes>

#include <cstdio>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/str/xp_number_text.h"
#include "room/av_core_audio_ctrl.h"
#include "room/multi/av_room_multi_impl.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kEventAudioRoute = 403;
constexpr int kAccTypeOC = 1;
constexpr size_t kErrorTextChars = 99;

bool ParseTinyId(const std::string& text, uint64_t& out) {
  // The parser takes an unsigned long long, a different type from uint64_t on some platforms,
  // hence the local. out is written even when parsing fails, so callers must go by the return
  // value.
  unsigned long long value = 0;
  const bool ok = xp_str2uint64(text.c_str(), &value);
  out = value;
  return ok;
}

// Type 1 or 2 applies to every member ("all" = the type, no list); 3 or 4 to the listed members
// (flag = type - 2, every id with that flag).
void FillRouteSide(int type, const std::list<std::string>& ids, const char* logName, uint32_t& all,
                   uint32_t& flag, std::vector<tagAudioUserInfo>& entries) {
  // Type 4 with two ids gives all = 0, flag = 2 and two entries of value 2; type 1 gives all = 1
  // and adds no entries; type 0 gives 0 for both and adds none either.
  all = type <= 2 ? static_cast<uint32_t>(type) : 0;
  flag = type <= 2 ? 0 : static_cast<uint32_t>(type - 2);
  if (flag == 0) return;
  for (const std::string& text : ids) {
    tagAudioUserInfo entry;
    // The facade hands decimal texts; anything else would name a stranger.
    if (!ParseTinyId(text, entry.u64Uin)) {
      // One bad id does not stop the request: "5", "x", "9" still sends entries for 5 and 9.
      KYZ_LOGE("audio route %s: %s is not a tiny id, left out", logName, text.c_str());
      continue;
    }
    entry.dwValue = flag;
    KYZ_LOGI("audio route %s : %s = %d", logName, text.c_str(), static_cast<int>(flag));
    entries.push_back(entry);
  }
}
}  // namespace

// out is emptied first, so a failure cannot leave an older logic in it; on success Attach takes
// over the reference the session handed out.
bool AVRoomMultiImpl::QueryCoreAudioLogic(AVScopePtr<ICoreAudioLogic>& out) const {
  out.reset();
  AVScopePtr<CDWKSession> s;
  ICoreAudioLogic* raw = nullptr;
  if (!Session(s) || !s->QueryCoreAudioLogic(&raw)) return false;
  out.Attach(raw);
  return true;
}

// ---- Black list ----

AVScopePtr<ICoreAudioLogic> AVRoomMultiImpl::BlackListLogic(const char* name) const {
  // Gate shared by the black-list methods: an empty pointer stands for a missing room, session or
  // audio logic alike, and they answer it with AV_ERR_ROOM_NOT_EXIST.
  AVScopePtr<ICoreAudioLogic> logic;
  if (!util::IsAVCoreRoomMultiInit()) {
    KYZ_LOGE("AV_ASSERT_MESSAGE %s", "ERROR. AV_ERR_ROOM_NOT_EXIST.");
    return logic;
  }
  AVScopePtr<CDWKSession> s;
  if (!Session(s)) return logic;
  if (!QueryCoreAudioLogic(logic)) KYZ_LOGE("%s: ERROR. AV_ERR_ROOM_NOT_EXIST. logic == NULL.", name);
  return logic;
}

int AVRoomMultiImpl::AddAudioBlackList(const std::string& tinyIdText) {
  AVScopePtr<ICoreAudioLogic> logic = BlackListLogic("AddAudioBlackList");
  if (!logic) return AV_ERR_ROOM_NOT_EXIST;
  uint64_t tinyId = 0;
  if (!ParseTinyId(tinyIdText, tinyId)) {
    KYZ_LOGE("AddAudioBlackList: %s is not a tiny id", tinyIdText.c_str());
    return AV_ERR_INVALID_ARGUMENT;
  }
  logic->Blacklist_Add(tinyId);
  return AV_OK;
}

int AVRoomMultiImpl::RemoveAudioBlackList(const std::string& tinyIdText) {
  AVScopePtr<ICoreAudioLogic> logic = BlackListLogic("RemoveAudioBlackList");
  if (!logic) return AV_ERR_ROOM_NOT_EXIST;
  uint64_t tinyId = 0;
  if (!ParseTinyId(tinyIdText, tinyId)) {
    KYZ_LOGE("RemoveAudioBlackList: %s is not a tiny id", tinyIdText.c_str());
    return AV_ERR_INVALID_ARGUMENT;
  }
  logic->Blacklist_Remove(tinyId);
  return AV_OK;
}

// AV_ERR_ROOM_NOT_EXIST both without a room and for a member not on the list: callers read only 0 as
// "listed".
int AVRoomMultiImpl::IsOpenIdInAudioBlackList(const std::string& tinyIdText) {
  AVScopePtr<ICoreAudioLogic> logic = BlackListLogic("IsOpenIdInAudioBlackList");
  if (!logic) return AV_ERR_ROOM_NOT_EXIST;
  uint64_t tinyId = 0;
  // Text that is not a number counts as not listed here, where adding and removing return
  // AV_ERR_INVALID_ARGUMENT.
  if (ParseTinyId(tinyIdText, tinyId) && logic->Blacklist_Exist(tinyId)) {
    KYZ_LOGI("tinyID:%s Blacklist_Exist return true", tinyIdText.c_str());
    return AV_OK;
  }
  KYZ_LOGI("tinyID:%s Blacklist_Exist return false", tinyIdText.c_str());
  return AV_ERR_ROOM_NOT_EXIST;
}

// ---- Server audio route ----

int AVRoomMultiImpl::SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType,
                                         std::list<std::string>& sendList,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType,
                                         std::list<std::string>& recvList, int subEvent) {
  // The two chorus sub-events pass while a chorus is under way, because they carry the chorus's
  // own route changes; other requests are refused until it is over.
  if (subEvent != kRouteSubEventChorusStart && subEvent != kRouteSubEventChorusEnd && IsChorusUnderWay()) {
    KYZ_LOGE("SetServerAudioRoute refused: a chorus is under way");
    return AV_ERR_EXCLUSIVE_OPERATION;
  }
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  // Without a room logic the request goes on: SetServerAudioRouteInner finds it missing and
  // reports that through RouteRequestDone, though this method returns AV_OK.
  if (logic && logic->GetAccType() == kAccTypeOC) {
    KYZ_LOGE("SetServerAudioRoute refused on this access connection");
    return AV_ERR_SERVER_NO_PERMISSION;
  }
  // A re-sync blocks new requests as well, because its re-sends are built from m_requestedRoute. A
  // refusal up to here leaves the caller's lists as they were.
  if (m_routeInFlight.load() || m_routeResync.load()) {
    KYZ_LOGE("audio route is requesting");
    return AV_ERR_HAS_IN_THE_STATE;
  }
  // Raised before the send, since the completion may clear it before SetServerAudioRouteInner
  // returns.
  m_routeInFlight.store(true);
  m_routeResync.store(false);
  m_requestedRoute.sendType = sendType;
  m_requestedRoute.recvType = recvType;
  m_requestedRoute.sendList.clear();
  // splice moves the entries without copying them, so an accepted call leaves the caller's
  // sendList and recvList empty.
  m_requestedRoute.sendList.splice(m_requestedRoute.sendList.end(), sendList);
  m_requestedRoute.recvList.clear();
  m_requestedRoute.recvList.splice(m_requestedRoute.recvList.end(), recvList);
  SetServerAudioRouteInner(subEvent);
  return AV_OK;
}

// Gives the confirmed route, not one still being requested; after ResetServerAudioRoutes it is a
// default AudioRoute.
int AVRoomMultiImpl::GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE& sendType,
                                         std::list<std::string>& sendList,
                                         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE& recvType,
                                         std::list<std::string>& recvList) {
  sendType = m_confirmedRoute.sendType;
  sendList = m_confirmedRoute.sendList;
  recvType = m_confirmedRoute.recvType;
  recvList = m_confirmedRoute.recvList;
  return AV_OK;
}

// Builds the whole record from m_requestedRoute each time, so a re-send repeats what was last
// asked for.
void AVRoomMultiImpl::SetServerAudioRouteInner(int subType) {
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  if (!logic) {
    KYZ_LOGE("audio route request failed room not exist");
    RouteRequestDone(m_routeSubEvent.load(), AV_ERR_ROOM_LOGIC_NOT_EXIST, AV_ERR_ROOM_NOT_EXIST_INFO);
    return;
  }
  tagBlackListAction action;
  action.uint64_src_account = AVContextInfo::selfTinyId();
  FillRouteSide(m_requestedRoute.recvType, m_requestedRoute.recvList, "recv_list", action.uint32_opr_all,
                action.cover_flag, action.recvList);
  FillRouteSide(m_requestedRoute.sendType, m_requestedRoute.sendList, "send_list",
                action.uint32_send_all_flag, action.uint32_send_flag, action.sendList);
  KYZ_LOGI("SetServerAudioRouteInner uint64_src_account %" PRIu64
           "  cover_flag :%u  uint32_opr_all:%u recv_list size %zu",
           action.uint64_src_account, action.cover_flag, action.uint32_opr_all, action.recvList.size());
  KYZ_LOGI("SetServerAudioRouteInner uint32_send_flag :%u  uint32_send_all_flag:%u recv_list size %zu",
           action.uint32_send_flag, action.uint32_send_all_flag, action.sendList.size());
  if (!m_routeAdapter) m_routeAdapter.Attach(new AudioRouteAdapter(this));
  // The sub-event is in place before the send because the completion reads it; the old one is kept
  // to put back if the send is refused.
  const int previous = m_routeSubEvent.exchange(subType);
  // Set before the send: the completion may come before ChangeBlackList returns.
  const bool resend = m_routeResync.load();
  if (resend) m_routeResendOutstanding.store(true);
  if (logic->ChangeBlackList(&action, m_routeAdapter.get())) {
    KYZ_LOGI("audio route request Send Success");
    return;
  }
  KYZ_LOGE("RequestAudioBanAll return false");
  m_routeSubEvent.store(previous);
  if (resend) m_routeResendOutstanding.store(false);
  // A re-send carries the stored sub-event, so its refusal reads as repetitive and counts as a
  // failed attempt of the re-sync; a request of another kind than the last reads as exclusive.
  RouteRequestDone(previous, subType == previous ? AV_ERR_REPETITIVE_OPERATION : AV_ERR_EXCLUSIVE_OPERATION,
                   "audio route is updating .");
}

void AVRoomMultiImpl::CDWKChangeAudioBlackListCallback_OnCallback(EDWKCALLBACK_RESULT result,
                                                                  tagCsCmdDataReply* reply) {
  KYZ_LOGI("Audio Route Callback result : %d %d", static_cast<int>(result),
           reply ? static_cast<int>(reply->dwResult) : -1000);
  int code = AV_OK;
  std::string text;
  // Success needs all three: result 0, a reply, and 0 in it. Result 0 with a reply code of 7
  // becomes AV_ERR_SERVER_FAIL and the text "Server's response error code is 7".
  if (result == 0 && reply && reply->dwResult == 0) {
    KYZ_LOGI("OnCallback Audio Route request succeed");
  } else {
    KYZ_LOGE("OnCallback Audio Route request failed");
    if (result == -2) {
      code = AV_ERR_TIMEOUT;
      text = "Audio Route request timeout,the Server audio route state is unknown";
    } else if (result == -1) {
      code = AV_ERR_SERVER_FAIL;
      text = "Server's response is empty";
    } else if (result != 0 || !reply) {
      code = AV_ERR_UNKNOWN;
    } else {
      code = AV_ERR_SERVER_FAIL;
      char buffer[kErrorTextChars + 1];
      std::snprintf(buffer, sizeof(buffer), "Server's response error code is %d",
                    static_cast<int>(reply->dwResult));
      text = buffer;
    }
  }
  // Dropped before the result is weighed, so the next CheckAudioRouteState can send again if the
  // re-sync goes on.
  m_routeResendOutstanding.store(false);
  RouteRequestDone(m_routeSubEvent.load(), code, text);
}

// Outside a re-sync the result ends the request and reaches the host. A re-sync ends on the first
// success without a word, or after its last failed re-send with that failure reported.
void AVRoomMultiImpl::RouteRequestDone(int subEvent, int code, const std::string& text) {
  if (!m_routeResync.load()) {
    // Cleared before the event, so a host told on the main thread can ask for another route from
    // inside its handler.
    m_routeInFlight.store(false);
    OnAudioRouteEvent(nullptr, subEvent, code, text);
    return;
  }
  if (code == AV_OK) {
    m_routeResyncFailures.store(0);
    m_routeResync.store(false);
    m_routeInFlight.store(false);
    return;
  }
  // fetch_add returns the old count, so the + 1 includes this failure: with a limit of 3, the
  // first two return with the re-sync still on and the third gives up.
  if (m_routeResyncFailures.fetch_add(1) + 1 < kRouteResyncAttempts) return;
  KYZ_LOGE("audio route re-sync gave up after %d failed re-sends: %d %s", kRouteResyncAttempts, code,
           text.c_str());
  m_routeResyncFailures.store(0);
  m_routeResync.store(false);
  m_routeInFlight.store(false);
  OnAudioRouteEvent(nullptr, subEvent, code, text);
}

void AVRoomMultiImpl::OnAudioRouteEvent(AVObject* source, int subType, int errCode,
                                        const std::string& errorInfo) {
  // Off the main thread the event is posted there with its arguments, so this method writes
  // m_confirmedRoute on the main thread only.
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVRoomMultiImplOnAudioRouteEvent>(
        this, "OnAudioRouteEvent", source, subType, errCode, errorInfo));
    return;
  }
  KYZ_LOGI("OnAudioRouteEvent error_info: %s  errCode: %d", errorInfo.c_str(), errCode);
  // Chorus results go to OnChorusAudioRouteEvent and neither change m_confirmedRoute here nor
  // raise event 403.
  if (subType == kRouteSubEventChorusStart || subType == kRouteSubEventChorusEnd) {
    OnChorusAudioRouteEvent(subType, errCode, errorInfo);
    return;
  }
  // A failed request leaves m_confirmedRoute at the earlier route, though m_requestedRoute already
  // holds the new one.
  if (errCode == AV_OK) m_confirmedRoute = m_requestedRoute;
  Json::Value value(Json::objectValue);
  value["error_info"] = errorInfo;
  value["ErrorCode"] = errCode;
  // The payload is a local, so the pointer is good only during the call; a delegate that needs it
  // later has to copy it.
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventAudioRoute, subType, &value);
}

void AVRoomMultiImpl::RoomLogic_OnNeedSyncAudioBanRequest() {
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_AVRoomMultiImplRoomLogic_OnNeedSyncAudioBanRequest>(
            this, "RoomLogic_OnNeedSyncAudioBanRequest"));
    return;
  }
  KYZ_LOGI("RoomLogic_OnNeedSyncAudioBanRequest  reset retry count.");
  // Each new ask restores the full number of attempts, even in the middle of a re-sync.
  m_routeResyncFailures.store(0);
  // A request already out still completes: the first re-send waits for it.
  m_routeResendOutstanding.store(m_routeInFlight.exchange(true));
  // Raised last, when the failure count and the outstanding mark are already set, since
  // RouteRequestDone and CheckAudioRouteState act on it. Nothing is sent from here; the next check
  // does that.
  m_routeResync.store(true);
}

void AVRoomMultiImpl::CheckAudioRouteState() {
  if (!MainThreadHelp::GetInstance()->IsMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_AVRoomMultiImplCheckAudioRouteState>(this, "CheckAudioRouteState"));
    return;
  }
  AVScopePtr<AVCoreAudioCtrl> audio;
  audio.Attach(util::AcquireAVCoreAudioCtrl());
  if (audio) audio->CheckAudioMicState();
  // One check sends at most one re-send, and none while an earlier one, or the request that was
  // out when the re-sync began, is unanswered.
  if (m_routeResync.load() && !m_routeResendOutstanding.load())
    SetServerAudioRouteInner(m_routeSubEvent.load());
}

// Clears both routes without sending anything; the flags of a request under way stay as they are.
void AVRoomMultiImpl::ResetServerAudioRoutes() {
  m_requestedRoute = AudioRoute();
  m_confirmedRoute = AudioRoute();
}

}  // namespace av
}  // namespace nskyz
