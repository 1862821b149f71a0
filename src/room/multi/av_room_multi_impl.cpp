/*
 * Builds and tears down the room object and takes it through enter and exit. EnterRoom sends the
 * request through the session; the reply comes back through the request adapter to
 * OnRoomRequestCallback, which updates the room record, closes the session on failure and reports
 * through CompleteEnter. ExitRoom closes the session and reports at once through ExitRoomInternal.
 * The session is held weakly, so methods look it up when they need it, and Destroy drops the
 * delegate, so it is tested before use. Ticks of the object's timers come in through
 * AVTimer_OnTimer.
 */
#include "room/multi/av_room_multi_impl.h"

#include <cstdlib>
#include <ctime>

#include "codecs/fdk_aac_plugin.h"
#include "foundation/adapter/av_timer_call_back_on_main_thread.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/error/error_base.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/version/version_help.h"
#include "platform/sysinfo/client_info.h"
#include "session/base/av_context_services.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kNodeEnterSent = 10900;
constexpr int kNodeEnterReply = 11000;
constexpr int kNodeExitStart = 40100;
constexpr int kNodeExitDone = 40200;
constexpr int kRoomStateNone = 0;
constexpr int kRoomStateExiting = 3;
constexpr uint32_t kConnectFailed = 3;
constexpr uint32_t kConnectTimedOut = 4;

// An advanced parameter of the context, passed on only when it reads as a non-zero number.
int NumberParam(const std::string& text) { return std::atoi(text.c_str()); }

const char* ReplyText(const tagCsCmdDataReply& reply) {
  return reply.strErrMsg.data != nullptr ? reply.strErrMsg.data : "";
}

bool IsAacCodec(int codec) { return codec == 4106 || codec == 4107 || codec == 4108; }

}  // namespace

bool AVCoreRoomMulti::CreateInstance(AVRoomMultiInfo* roomInfo, AVMultiAppLogic* appLogic,
                                     IDWKSession* session, IAVCoreRoomMultiDelegate* delegate,
                                     AVCoreRoomMulti** out) {
  if (out == nullptr) return false;
  *out = new AVRoomMultiImpl(roomInfo, appLogic, session, delegate);
  return true;
}

// Wires the adapters that carry callbacks back to this object, registers for session
// notifications, then configures and opens the session. Without a CDWKSession it stops after the
// registration, and EnterRoom later answers AV_ERR_ROOM_NOT_EXIST.
AVRoomMultiImpl::AVRoomMultiImpl(AVRoomMultiInfo* roomInfo, AVMultiAppLogic* appLogic, IDWKSession* session,
                                 IAVCoreRoomMultiDelegate* delegate) {
  m_roomRequestAdapter.Attach(new CDWKRoomRequestCallback<AVRoomMultiImpl>(nullptr));
  m_sinkAdapter.Attach(new CDWKSessionSinkAdapter<AVRoomMultiImpl>());
  // A delegate or record already being destroyed is not taken.
  if (delegate != nullptr) {
    // AddRef returns the new count: 2 or more shows that someone else still holds the object, 1
    // that its last owner had already let go. Attach takes over the reference counted here without
    // adding another.
    if (delegate->AddRef() >= 2)
      m_delegate.Attach(delegate);
    else
      delegate->Release();
  }
  if (roomInfo != nullptr) {
    if (roomInfo->AddRef() >= 2)
      m_roomInfo.Attach(roomInfo);
    else
      roomInfo->Release();
  }
  // Held weakly, so this object does not keep the session alive; null or another session type
  // leaves it empty.
  if (auto* s = dynamic_cast<CDWKSession*>(session)) m_session = s->GetWeakPtr<CDWKSession>();
  if (appLogic != nullptr) m_appLogic = appLogic->GetWeakPtr<AVMultiAppLogic>();
  KYZ_LOGI("AVRoomMultiImpl::AVRoomMultiImpl");
  m_roomRequestAdapter.Attach(new CDWKRoomRequestCallback<AVRoomMultiImpl>(this));
  m_authorityAdapter.Attach(new AuthorityAdapter(this));
  m_abilityAdapter.Attach(new AbilityAdapter(this));
  m_roomTypeAdapter.Attach(new RoomTypeAdapter(this));
  m_sharingStartAdapter.Attach(new SharingStartAdapter(this));
  m_openIdAdapter.Attach(new OpenIDAdapter(this));
  m_qualityTipsCallback.Attach(new TimerAdapter(this));
  m_sharingStopAdapter.Attach(new SharingStopAdapter(this));
  MakeMoveAdapters();
  // The host is set before the sink is registered, since notifications may come from then on.
  m_sinkAdapter->SetAdapterHost(this);
  if (IAVRoomContextServices* context = GetAVRoomContextServices())
    context->AddSessionSink(m_sinkAdapter.get());
  AVScopePtr<CDWKSession> s;
  if (!Session(s)) return;
  if (m_roomInfo) s->SetRoomType(m_roomInfo->GetRoomType());
  if (GetAVContextServices() != nullptr) {
    // Empty or non-numeric text gives 0 and leaves the session's own value in place; "2" is passed
    // on as 2.
    if (int v = NumberParam(GetContextParameterStorage("RecvMixStreamCount"))) s->SetRecvMixStreamCount(v);
    if (int v = NumberParam(GetContextParameterStorage("SetSpeakerStreamType"))) s->SetSpeakerStreamType(v);
    if (int v = NumberParam(GetContextParameter("AudienceAudioCategory")))
      s->SetDefaultAudienceAudioCategory(v);
  }
  s->Open();
}

// Timers stop first, so that no new tick starts work while the members go. The sink is removed
// here too, because Destroy may not have run or may have returned early.
AVRoomMultiImpl::~AVRoomMultiImpl() {
  m_inited = false;
  if (m_qualityTipsTimer) m_qualityTipsTimer->Stop();
  StopConnectionCheck();
  KYZ_LOGI("AVRoomMultiImpl::~AVRoomMultiImpl");
  if (IAVRoomContextServices* context = GetAVRoomContextServices())
    context->RemoveSessionSink(m_sinkAdapter.get());
}

// Detaches the object from the host without deleting it; the open-id cache of the context is
// emptied as well. Does nothing when the room module is not initialised.
void AVRoomMultiImpl::Destroy() {
  KYZ_LOGI("Uninit Start.");
  if (!util::IsAVCoreRoomMultiInit()) {
    KYZ_LOGE("AV_ERR_ROOM_NOT_INITED.");
    return;
  }
  m_endpoints.clear();
  StopConnectionCheck();
  IAVRoomContextServices* context = GetAVRoomContextServices();
  if (context != nullptr) context->ClearOpenIDs();
  m_waitingLookups.clear();
  if (context != nullptr) context->RemoveSessionSink(m_sinkAdapter.get());
  {
    CXPLockGuard hold(m_delegateLock);
    m_delegate.reset();
  }
  m_inited = false;
  KYZ_LOGI("Uninit End.");
}

// Empty when there is no session or no logic. Attach takes over the reference that GetRoomLogic
// hands out, so it is released at the end of the caller's scope.
AVScopePtr<CDWKRoomLogic> AVRoomMultiImpl::RoomLogic() const {
  AVScopePtr<CDWKRoomLogic> logic;
  AVScopePtr<CDWKSession> s;
  CDWKRoomLogic* raw = nullptr;
  if (Session(s) && s->GetRoomLogic(&raw)) logic.Attach(raw);
  return logic;
}

void AVRoomMultiImpl::CompleteEnter(int result, const std::string& text) {
  if (MainThreadDelegate())
    MainThreadDelegate()->OnEnterRoomComplete(result, text);
  else
    KYZ_LOGE("room_multi_delegate_ is NULL");
}

// Returns no result: refusals found here come back through CompleteEnter during the call, the
// server's answer later through OnRoomRequestCallback.
void AVRoomMultiImpl::EnterRoom() {
  KYZ_LOGI("AVRoomMultiImpl EnterRoom. ");
  AVScopePtr<CDWKSession> s;
  if (!util::IsAVCoreRoomMultiInit()) {
    KYZ_LOGE("ERROR. EnterRoom failed. AV_ERR_UNKNOWN. IS_ROOM_MULTI_INITED == false.");
    return CompleteEnter(AV_ERR_ROOM_NOT_EXIST, AV_ERR_ROOM_NOT_EXIST_INFO);
  }
  if (!Session(s) || !m_roomInfo) return CompleteEnter(AV_ERR_ROOM_NOT_EXIST, AV_ERR_ROOM_NOT_EXIST_INFO);
  if (AVScopePtr<CDWKRoomLogic> logic = RoomLogic()) {
    // A request goes out only when none is pending and no room is held or being left; each case
    // has its own code for the host.
    switch (logic->GetRoomState()) {
      case EDWKROOM_QUITTING:
        KYZ_LOGE("ERROR. EnterRoom failed. AV_ERR_EXCLUSIVE_OPERATION.");
        return CompleteEnter(AV_ERR_EXCLUSIVE_OPERATION, "exclusive operation");
      case EDWKROOM_IN_ROOM:
        KYZ_LOGE("ERROR. EnterRoom failed. AV_ERR_HAS_IN_THE_STATE.");
        return CompleteEnter(AV_ERR_HAS_IN_THE_STATE, "just in the state");
      case EDWKROOM_REQUESTING:
        KYZ_LOGE("ERROR. EnterRoom failed. AV_ERR_REPETITIVE_OPERATION.");
        return CompleteEnter(AV_ERR_REPETITIVE_OPERATION, "repetitive operation");
      default:
        break;
    }
  }
  m_roomInfo->SetEnterRoomTime(static_cast<uint32_t>(time(nullptr)));
  AVReportHook::SetNode(kNodePathApp, kNodeEnterSent, 0);

  CScopePtr<tagDWKAbilityOption> option = EnterAbilityOption();
  std::vector<tagRoomSvrInfo> servers;
  if (const std::vector<RoomServerInfo>* list = m_roomInfo->GetServerInfoList()) {
    for (const RoomServerInfo& entry : *list) {
      tagRoomSvrInfo server;
      server.dwIp = entry.ip;
      server.wPort = entry.port;
      server.bTcp = entry.isTcp;
      servers.push_back(server);
    }
  }
  const tag_bi_buf* key = m_roomInfo->GetRoomKey();
  // m_roomRequestAdapter is where the reply arrives, and RoomRequest_OnCallback accepts no other
  // callback object.
  const bool sent = s->Request(0, servers.data(), static_cast<uint32_t>(servers.size()), option.Get(),
                               key ? key->data : nullptr, key ? key->len : 0, m_roomRequestAdapter.get(),
                               m_roomInfo->GetRoomType());
  if (!sent) CompleteEnter(AV_ERR_REQUEST_FAIL, "send request failed");
}

CScopePtr<tagDWKAbilityOption> AVRoomMultiImpl::EnterAbilityOption() {
  CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  option->dwMask |= tagDWKAbilityOption::kMaskPeer;
  option->generalLimit.cPeer = static_cast<uint8_t>(ClientInfo::GetInstance()->getNetworkInfo().type);
  if (const xp::strutf8* version = VersionHelp::GetVersionText())
    option->generalLimit.strClientVersion = *version;
  return option;
}

void AVRoomMultiImpl::RoomRequest_OnCallback(IDWKRoomRequestCallback* cb, EDWKCALLBACK_RESULT result,
                                             tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom,
                                             uint32_t exSdkRoomId, int roomType) {
  if (cb != m_roomRequestAdapter.get()) {
    KYZ_LOGE("RoomRequest_OnCallback from an unknown callback");
    return;
  }
  OnRoomRequestCallback(result, reply, roomId, newRoom, exSdkRoomId, roomType);
}

// Sorts the reply into accepted, refused by the server, failed or timed out and collects code and
// text; the failures then share one place further down that closes the session and reports.
void AVRoomMultiImpl::OnRoomRequestCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                                            uint32_t roomId, bool, uint32_t, int roomType) {
  KYZ_LOGI("OnRoomRequestCallback 0x109 callback dwRoomType=%d", roomType);
  IAVRoomContextServices* context = GetAVRoomContextServices();
  const int contextState = context ? context->GetRoomState() : kRoomStateNone;
  // The exit under way does its own reporting, so a late reply must neither mark the room
  // connected nor complete the enter.
  if (contextState == kRoomStateExiting) {
    KYZ_LOGI("OnRoomRequestCallback  0x109 callback exiting room return");
    return;
  }
  if (contextState == kRoomStateNone || !m_roomInfo) return;
  const std::string relation = m_roomInfo->GetRelationId();
  std::string text;
  int code = 0;
  int node = 0;
  int closeReason = 0;
  bool mapReply = false;
  // A delivered request is not enough: a reply with a non-zero dwResult is a refusal. Success
  // without a reply counts as accepted.
  if (result == EDWKCALLBACK_SUCCESS && (reply == nullptr || reply->dwResult == 0)) {
    m_roomInfo->SetIsConnected(true);
    m_roomInfo->SetConnectErrorCode(0);
    KYZ_LOGI("OnRequestCallback: OK! relation_id = %s, eResult = %d, room_id = %u", relation.c_str(),
             static_cast<int>(result), roomId);
    AVScopePtr<CDWKSession> s;
    if (!Session(s)) return;
    m_roomInfo->SetRoomId(roomId);
    IDWKAudioLogic* audio = nullptr;
    if (s->GetAudioLogic(&audio)) {
      audio->SetCheckTimer(400, 3);
      // GetAudioLogic hands out a counted reference, held here in a raw pointer, so it is released
      // by hand.
      audio->Release();
    }
    if (AVScopePtr<CDWKRoomLogic> logic = RoomLogic()) logic->SetFetchAllUserInfoTimer(20000, 3);
  } else if (result == EDWKCALLBACK_SUCCESS) {
    m_roomInfo->SetIsConnected(false);
    m_roomInfo->SetConnectErrorCode(kConnectFailed);
    KYZ_LOGE("OnRequestCallback: ERROR! relation_id = %s, eResult = %d, nRetCode = %d, strRetMsg = %s",
             relation.c_str(), static_cast<int>(result), static_cast<int>(reply->dwResult),
             ReplyText(*reply));
    code = AV_ERR_REQUEST_FAIL;
    closeReason = 3;
    mapReply = true;
  } else if (result == EDWKCALLBACK_FAIL) {
    m_roomInfo->SetIsConnected(false);
    m_roomInfo->SetConnectErrorCode(kConnectFailed);
    KYZ_LOGE("OnRequestCallback: ERROR! EDWKCALLBACK_FAIL.");
    code = AV_ERR_REQUEST_FAIL;
    closeReason = 3;
    if (reply == nullptr) {
      text = "connect room server response error, mostly arguments wrong.";
      node = AV_ERR_REQUEST_FAIL;
    } else {
      KYZ_LOGE("OnRequestCallback: ERROR! relation_id = %s, eResult = %d, nRetCode = %d, strRetMsg = %s",
               relation.c_str(), static_cast<int>(result), static_cast<int>(reply->dwResult),
               ReplyText(*reply));
      mapReply = true;
    }
  } else {
    m_roomInfo->SetIsConnected(false);
    m_roomInfo->SetConnectErrorCode(kConnectTimedOut);
    KYZ_LOGE("OnRequestCallback: ERROR! AV_ERR_TIMEOUT.");
    text = "request timeout";
    code = AV_ERR_TIMEOUT;
    node = AV_ERR_TIMEOUT;
    closeReason = 2;
  }
  // Set only where a reply exists, as it is read below without a null test. The host's code stays
  // AV_ERR_REQUEST_FAIL; the error mapped from dwResult goes only to the report node.
  if (mapReply) {
    ErrorBase* errors = nullptr;
    node = result == EDWKCALLBACK_SUCCESS ? 0 : AV_ERR_REQUEST_FAIL;
    if (ErrorBase::GetInstance(&errors) && errors != nullptr) {
      const auto rc = static_cast<InterMuLtiCsReturnCode>(static_cast<int32_t>(reply->dwResult));
      const std::string message =
          reply->strErrMsg.len == 0 ? std::string("unknown error") : std::string(ReplyText(*reply));
      errors->ToAVErrorwithStrImpl(rc, "(0x109_0x10A)", message, text);
      node = errors->ToAVErrorImpl(rc);
      errors->Release();
    }
  }
  AVReportHook::SetNode(kNodePathApp, kNodeEnterReply, node);
  if (code != 0) {
    AVScopePtr<CDWKSession> s;
    // Closed before the host is told, with reason 2 for a timeout and 3 for the other failures.
    if (Session(s)) s->Close(closeReason, nullptr);
    return CompleteEnter(code, text);
  }
  StartQualityTipsTimer();
  // An AAC room needs the codec plugin. Without context services the room type's codec cannot be
  // asked for, and the check is skipped.
  if (context != nullptr && IsAacCodec(context->GetCodecTypeFromRoomType(roomType)) && !KYZFDKAAC_CanCreate())
    return CompleteEnter(AV_ERR_PLUGIN_NOT_AVAILABLE,
                         "fail to use AAC Codec due to libkyzfdkaac library load failure");
  // The reply names another room type, say 2 where 1 was asked for: the record is updated, and the
  // role must change before the host is told. Completion is left to the authority callback, with
  // m_deferredEnter marking that it is still owed. A type of 0 changes nothing.
  if (roomType != 0 && roomType != m_roomInfo->GetRoomType()) {
    KYZ_LOGI("OnRoomRequestCallback ChangeRoleByRoomType, dwRoomType=%d", roomType);
    m_deferredEnter = true;
    m_roomInfo->SetRoomType(roomType);
    ChangeRoleByRoomType(roomType, m_authorityAdapter.get());
    return;
  }
  CompleteEnter(0, "");
}

// Once made, the timer is kept, so entering again starts no second one. A failure to create it
// does not fail the enter.
void AVRoomMultiImpl::StartQualityTipsTimer() {
  if (m_qualityTipsTimer) return;
  AVScopePtr<CAVTimerCallBackOnMainThread> onMain;
  onMain.Attach(new CAVTimerCallBackOnMainThread());
  onMain->SetSink(m_qualityTipsCallback.get());
  AVTimer* timer = nullptr;
  if (!AVTimer::CreateAVTimer(&timer, onMain.get()) || timer == nullptr) return;
  m_qualityTipsTimer.Attach(timer);
  m_qualityTipsTimer->Start(kQualityTipsMs, false);
}

// The timers share this handler and are told apart by their callback object. The chorus callback
// exists only after the first chorus start, so without the null test a null `which` would match
// it.
void AVRoomMultiImpl::AVTimer_OnTimer(AVTimerCallBack* which) {
  if (which == m_qualityTipsCallback.get()) GetQualityTips();
  if (which != nullptr && which == m_chorusTimerCallback.get()) OnChorusTimerOnMainThread(nullptr);
  if (which != nullptr && which == m_connectionCheckCallback.get()) OnConnectionCheck();
}

// Serves both a wanted exit (reason 0) and a lost room, and raises the report before it returns.
int AVRoomMultiImpl::ExitRoom(int reason) {
  KYZ_LOGI("ExitRoom. reason = %d.", reason);
  AVScopePtr<CDWKSession> s;
  if (!Session(s)) return AV_ERR_ROOM_NOT_EXIST;
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  const EDWKROOM_STATE state = logic ? logic->GetRoomState() : EDWKROOM_NONE;
  if (state == EDWKROOM_QUITTING) {
    KYZ_LOGE("ERROR. ExitRoom failed. AV_ERR_REPEATED_OPERATION.");
    return AV_ERR_REPETITIVE_OPERATION;
  }
  // These two states are only logged and the exit goes on, so the session is closed and the host
  // gets its event even if no room was reached.
  if (state == EDWKROOM_REQUESTING) KYZ_LOGE("ERROR. ExitRoom failed. AV_ERR_EXCLUSIVE_OPERATION.");
  if (state == EDWKROOM_NONE) KYZ_LOGE("ERROR. ExitRoom failed. state = EDWKROOM_NONE.");
  AVReportHook::SetNode(kNodePathQuit, kNodeExitStart, 0);
  m_exitReason = reason;
  const bool lost =
      reason == AV_ERR_TIMEOUT || reason == AV_ERR_SERVER_NO_PERMISSION || reason == AV_ERR_ROOM_OVERUSE;
  if (m_roomInfo) {
    // A timeout is recorded as 1, a refusal or overuse as 2, any other reason as 0. The session is
    // closed with 2 in the first two cases and with 0 otherwise.
    m_roomInfo->SetExitResult(reason == AV_ERR_TIMEOUT ? 1 : (lost ? 2 : 0));
    m_roomInfo->SetExitRoomTime(static_cast<uint32_t>(time(nullptr)));
  }
  s->Close(lost ? 2 : 0, nullptr);
  m_exiting = true;
  const char* text = "unknown error";
  if (reason == AV_ERR_TIMEOUT) text = "waiting timeout, please check your network";
  if (reason == AV_ERR_SERVER_NO_PERMISSION) text = "server response error";
  if (reason == AV_ERR_ROOM_OVERUSE) text = "room dissolved because of overuse";
  ExitRoomInternal(reason, text);
  return 0;
}

// Relies on m_exitReason as ExitRoom set it: 0 leads to OnExitRoomComplete, anything else to
// OnRoomDisconnect with that reason. Clearing m_deferredEnter drops an enter completion still owed
// by a role change.
int AVRoomMultiImpl::ExitRoomInternal(int code, const std::string& errorInfo) {
  m_exiting = false;
  m_deferredEnter = false;
  KYZ_LOGI("ExitRoomInternal. reason = %d.", code);
  AVReportHook::SetNode(kNodePathQuit, kNodeExitDone, 0);
  if (IAVRoomContextServices* context = GetAVRoomContextServices()) context->ClearOpenIDs();
  if (!MainThreadDelegate()) return 0;
  if (m_exitReason != 0)
    MainThreadDelegate()->OnRoomDisconnect(m_exitReason, errorInfo);
  else
    MainThreadDelegate()->OnExitRoomComplete();
  return 0;
}

uint32_t AVRoomMultiImpl::GetRoomId() { return m_roomInfo ? m_roomInfo->GetRoomId() : 0; }

}  // namespace av
}  // namespace nskyz
