// The enter road: state checks and parking, the application-server request, the session and the
// room object made on the worker task, the enter request, the barrier behind the engine start and
// the completion on the main thread with the room calls held back until then.
#include <cinttypes>
#include <cstring>

#include "config/host_manager.h"
#include "context/av_context_engine.h"
#include "context/av_context_enter_room.h"
#include "context/av_context_hops.h"
#include "context/av_context_impl.h"
#include "context/av_context_nodes.h"
#include "context/av_context_session.h"
#include "foundation/context/av_context_info.h"
#include "foundation/error/error_base.h"
#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_time.h"
#include "foundation/version/version_help.h"
#include "report/av_node_report.h"
#include "report/dwk_quality_statistics.h"
#include "report/kyz_net_diagnose_helper.h"
#include "report/report_instance.h"
#include "room/multi/av_room_operator_manager.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kPathEnter = 10000;
constexpr int kNodeEnterAccepted = 10000;
constexpr int kNodeAppAnswer = 10200;
constexpr int kNodeCoreStart = 10300;
constexpr int kNodesRoomReady[] = {10400, 10500, 10600, 10700, 10800};
constexpr int kNodeEnterEnd = 19999;
constexpr uint32_t kQualityEnterTime = 11;  // connection field: seconds at the entry's completion
// Entry failures that ask for a network diagnosis: the room connection timed out, the request failed.
constexpr int kErrEnterConnectTimeout = 7001;
constexpr int kErrEnterNetRequest = 7004;
constexpr int kResetPathSubVideo = AVNodeRecord::kPathSubVideo;
constexpr int kResetPathsOfRoom = AVNodeRecord::kResetRoomPaths;

// What an application-server error reaches the host as.
int MapAppServerError(int code) {
  AVScopePtr<ErrorBase> errors = InstanceOf<ErrorBase>();
  return errors ? errors->ToAVErrorImpl(static_cast<AppMultiCsReturnCode>(code)) : AV_ERR_UNKNOWN;
}

void ReportPart(AVNodeReport::tagReportPart part) {
  if (AVScopePtr<AVNodeReport> report = InstanceOf<AVNodeReport>()) report->Report(part);
}

}  // namespace

void AVContextImpl::EnterRoom(IAVCoreRoomMultiDelegate* delegate, AVCoreRoomMulti::EnterParam param) {
  AVScopePtr<IAVCoreRoomMultiDelegate> held(delegate);
  KYZ_LOGE_ROUTINE("SDK Version = %s(%u).", VersionHelp::GetVersionText()->c_str(),
                   VersionHelp::GetVersion());
  KYZ_LOGE_ROUTINE("Server Environment Type = %s.",
                   HostManager::GetInstance()->isTestEnv() ? "Test Env" : "Publish Env");
  std::string text;
  int preliminary = util::IsOnMainThreadNow(text);
  if (preliminary == 0) preliminary = AVContextEnterRoom::CheckContextState(GetState(), text);

  // Held back while a start is pending or a room is being left; a second request is refused.
  if (GetRoomState() == kRoomExiting || (GetState() == AVContext::kStarting && m_startCallbacks)) {
    if (!m_enterRoomRetry.pending) {
      m_enterRoomRetry.pending = true;
      m_enterRoomRetry.param = param;
      m_enterRoomRetry.delegate = delegate;
      m_enterRoomRetry.retryStatus = kRetryParked;
      KYZ_LOGE_ROUTINE("******EnterRoom exiting state and return.");
      return;
    }
    if (delegate) {
      delegate->OnEnterRoomComplete(AV_ERR_REPETITIVE_OPERATION, kRepetitiveOperation);
      return;
    }
  }
  m_enterResult = 0;
  m_enterMessage.clear();

  int code = 0;
  if (GetRoomState() == kRoomEntering) {
    code = AV_ERR_REPETITIVE_OPERATION;
    text = kRepetitiveOperation;
  } else if (GetRoomState() == kRoomEntered) {
    // Under the lock: this answer comes before the main-thread check takes effect.
    AVScopePtr<AVRoomMultiInfo> info;
    {
      nskyz::av::CXPLockGuard guard(m_lock);
      info = m_roomInfo;
    }
    const bool same =
        info && info->GetRelationId() == param.relationId && info->GetRoomType() == param.roomType;
    code = same ? AV_ERR_HAS_IN_THE_STATE : AV_ERR_ALREADY_IN_OTHER_ROOM;
    text = same ? kJustInTheState : kAlreadyInOtherRoom;
  } else if (GetRoomState() == kRoomNone) {
    code = preliminary;
  }
  if (code != 0 || GetRoomState() != kRoomNone) {
    if (!delegate) {
      KYZ_LOGE("room_multi_delegate is NULL");
      return;
    }
    delegate->OnEnterRoomComplete(code, text);
    return;
  }

  // The attempt starts.
  ReportPart(AVNodeReport::kRoomBackup);
  ResetRoomInfoRecord();
  SetRoomInRecord(true);
  ResetNodes(kResetPathSubVideo);
  ResetNodes(kResetPathsOfRoom);
  RecordNode(kPathEnter, kNodeEnterAccepted, 0);
  ResetQualityRecords();
  m_memberCounters[0] = m_memberCounters[1] = 0;

  AVRoomMultiInfo* info = nullptr;
  AVRoomMultiInfo::CreateInstance(param, &info);
  AVScopePtr<AVRoomMultiInfo> infoHeld;
  infoHeld.Attach(info);
  SetRoomMultiInfo(info);
  AVMultiAppLogic* logic = nullptr;
  AVMultiAppLogic::CreateInstance(info, &logic);
  m_appLogic.Attach(logic);
  // The auth buffer is a credential: its length only.
  KYZ_LOGE_ROUTINE("EnterRoom. relationId = %s, authBits = %" PRIu64
                   ", authBufferLen = %zu, roomType = %d, teamId = %d, "
                   "rangeMode = %d.",
                   param.relationId.c_str(), param.authBits, param.authBuffer.size(), param.roomType,
                   m_teamId, m_rangeAudioMode);

  SetRoomState(kRoomEntering);
  m_roomDelegate = delegate;
  InitDWKQualityStatisticsAppInfo();
  m_heldRoomCalls.clear();
  m_enterComplete = false;
  ++m_enterSequence;
  AsynStartAudioEngine(false);

  if (!m_enterCallback) {
    m_enterCallback.Attach(new multi::app::CEnterRoomCallback<AVContextImpl>());
    m_enterCallback->SetAdapterHost(this);
  }
  if (!m_appLogic || !m_appLogic->EnterRoom(m_enterCallback.get())) {
    KYZ_LOGE("******ERROR. EnterRoom failed. AV_ERR_UNKNOWN.");
    // Undone at once, so a retry is a fresh attempt rather than a repeated one.
    RollBackEnter(AV_ERR_APP_SERVER_REQUEST_FAIL, "send request failed");
  }
}

void AVContextImpl::RollBackEnter(int result, const std::string& text) {
  m_appLogic.reset();
  UninitULMKITCore();
  SetRoomMultiInfo(nullptr);
  SetRoomState(kRoomNone);
  RecordNode(kPathEnter, kNodeEnterEnd, result);
  AVScopePtr<IAVCoreRoomMultiDelegate> delegate = std::move(m_roomDelegate);
  m_heldRoomCalls.clear();
  m_enterComplete = true;
  if (delegate) delegate->OnEnterRoomComplete(result, text);
}

void AVContextImpl::EnterRoom_OnSuccess(int result, tag_bi_buf* roomKey, RoomServerInfo* servers,
                                        unsigned int count) {
  // The arguments live only for the call: copied before the hop.
  std::string key;
  if (roomKey && roomKey->data && roomKey->len > 0)
    key.assign(reinterpret_cast<const char*>(roomKey->data), roomKey->len);
  std::vector<RoomServerInfo> list;
  if (servers && count > 0) list.assign(servers, servers + count);
  if (HopToMain<tag_ac_AVContextImplEnterRoom_OnSuccessOnMain>(this, "EnterRoom_OnSuccessOnMain", result, key,
                                                               list)) {
    return;
  }
  EnterRoom_OnSuccessOnMain(result, std::move(key), std::move(list));
}

void AVContextImpl::EnterRoom_OnSuccessOnMain(int result, std::string roomKey,
                                              std::vector<RoomServerInfo> servers) {
  m_enterResult = result;
  m_enterMessage.clear();
  AVScopePtr<AVRoomMultiInfo> info;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    info = m_roomInfo;
  }
  if (servers.empty() || !info) {
    CompleteWithoutServers(result);
    return;
  }
  RecordNode(kPathEnter, kNodeAppAnswer, 0);
  info->SetServerInfoList(servers.data(), static_cast<uint32_t>(servers.size()));
  tag_bi_buf key(reinterpret_cast<const unsigned char*>(roomKey.data()), static_cast<int>(roomKey.size()));
  info->SetRoomKey(&key);
  if (GetRoomState() != kRoomEntering) {
    KYZ_LOGE("EnterRoom_OnSuccess: the attempt was left, roomState_ = %d.", GetRoomState());
    return;
  }
  SetSession(nullptr);
  SetRoomMulti(nullptr);
  RecordNode(kPathEnter, kNodeCoreStart, 0);
  AsynInitULMKITCore(info.get(), m_appLogic.get(), m_enterSequence.load());
}

void AVContextImpl::CompleteWithoutServers(int result) {
  RecordNode(kPathEnter, kNodeAppAnswer, result);
  if (result == AV_ERR_TIMEOUT) {
    KYZ_LOGE("ERROR. AV_ERR_TIMEOUT. ret_code = %d.", result);
    OnEnterRoomComplete(AV_ERR_APP_SERVER_REQUEST_FAIL, "request timeout");
  } else {
    KYZ_LOGE("ERROR. ROVKT_ERROR. ret_code = %d.", result);
    OnEnterRoomComplete(AV_ERR_APP_SERVER_REQUEST_FAIL, "request room server address failed");
  }
}

void AVContextImpl::EnterRoom_OnError(int code, const std::string& text) {
  if (HopToMain<tag_ac_AVContextImplEnterRoom_OnError>(this, "EnterRoom_OnError", code, text)) return;
  KYZ_LOGE("EnterRoom_OnError,errCode = %d,errinfo=%s", code, text.c_str());
  m_enterResult = code;
  m_enterMessage = text;
  // The application-server logic ends a series that timed out, or whose answers listed no servers
  // (code 0), as an error: those are the answers without servers, never a success.
  if (code == AV_ERR_TIMEOUT || code == 0) {
    CompleteWithoutServers(code);
    return;
  }
  RecordNode(kPathEnter, kNodeAppAnswer, code);
  OnEnterRoomComplete(MapAppServerError(code), text.empty() ? "server response error" : text);
}

void AVContextImpl::AsynInitULMKITCore(AVRoomMultiInfo* info, AVMultiAppLogic* logic, int attempt) {
  if (HopToWorker<tag_ac_AVContextImplAsynInitULMKITCore>(this, m_workTask, "AsynInitULMKITCore", info, logic,
                                                          attempt)) {
    return;
  }
  KYZ_LOGE_ROUTINE("InitULMKITCore");
  IDWKSession* session = nullptr;
  CreateContextSession(m_sinkMgr.get(), &session);
  AVScopePtr<IDWKSession> sessionHeld;
  sessionHeld.Attach(session);
  AVScopePtr<ContextRoomDelegate<AVContextImpl>> delegate;
  delegate.Attach(new ContextRoomDelegate<AVContextImpl>(attempt));
  delegate->SetAdapterHost(this);
  AVScopePtr<AVCoreRoomMulti> room;
  if (session) {
    nskyz::av::CXPLockGuard guard(m_lock);
    AVCoreRoomMulti* made = nullptr;
    if (AVCoreRoomMulti::CreateInstance(info, logic, session, delegate.get(), &made)) room.Attach(made);
  }
  OnApplyEnterRoomCallbackInternal(session, room.get(), attempt);
}

void AVContextImpl::OnApplyEnterRoomCallbackInternal(IDWKSession* session, AVCoreRoomMulti* room,
                                                     int attempt) {
  if (HopToMain<tag_ac_AVContextImplOnApplyEnterRoomCallbackInternal>(
          this, "OnApplyEnterRoomCallbackInternal", session, room, attempt)) {
    return;
  }
  KYZ_LOGE_ROUTINE("OnApplyEnterRoomCallbackInternal, roomState_ = %d.", GetRoomState());
  // A core made for an attempt that is over (left, or overtaken by a newer one) goes.
  if (GetRoomState() != kRoomEntering || attempt != m_enterSequence.load()) {
    // Left meanwhile: what was made for the attempt goes.
    CloseContextSession(session);
    if (room) room->Destroy();
    return;
  }
  SetSession(session);
  SetRoomMulti(room);
  if (!room) {
    KYZ_LOGE("ERROR. Init failed.");
    RecordNode(kPathEnter, kNodesRoomReady[0], AV_ERR_UNKNOWN);
    OnEnterRoomComplete(AV_ERR_UNKNOWN, "InitULMKITCore failed");
    return;
  }
  for (int node : kNodesRoomReady) RecordNode(kPathEnter, node, 0);
  RequestToEnterRoom();
}

void AVContextImpl::RequestToEnterRoom(bool waitForRoleConfig) {
  // The role configuration decides the codec the request asks for and the reply is checked
  // against; while its download is still on its way the built-in roles would answer instead.
  if (waitForRoleConfig && m_cloudEngine && !m_cloudEngine->IsAlreadyUpdateParam()) {
    KYZ_LOGI("RequestToEnterRoom waits for the role configuration update.");
    m_roleConfigAttempt = m_enterSequence.load();
    AVCallbackOnMainThreadProxy* proxy = m_roleConfigDelegate.GetProxy();
    proxy->m_switchThread.store(1, std::memory_order_release);  // never completes inside the call
    m_cloudEngine->TryUpdateParamOnlyOnce(proxy);
    proxy->m_switchThread.store(0, std::memory_order_release);
    return;
  }
  PrepareEncParam();
  KYZ_LOGE_ROUTINE("RequestToEnterRoom.");
  AVCoreRoomMulti* room = nullptr;
  if (!GetAVCoreRoomMulti(&room)) return;
  room->EnterRoom();
  room->Release();
  SetSessionRangeAudio(m_session.get(), true, m_rangeAudioMode, m_teamId);
}

void AVContextImpl::OnRoleConfigReady(int result, const std::string&) {
  const int attempt = m_roleConfigAttempt;
  m_roleConfigAttempt = 0;
  KYZ_LOGI("OnRoleConfigReady: result=%d, roomState_ = %d.", result, GetRoomState());
  // An attempt that is over (left, or overtaken by a newer one) has nothing to send.
  if (attempt == 0 || GetRoomState() != kRoomEntering || attempt != m_enterSequence.load()) return;
  // A failed download leaves the cache or the built-in roles in use; the enter goes on with them.
  RequestToEnterRoom(false);
}

void AVContextImpl::SetRoomMulti(AVCoreRoomMulti* room) {
  AVScopePtr<AVCoreRoomMulti> old;  // released outside the lock
  nskyz::av::CXPLockGuard guard(m_lock);
  old = std::move(m_roomMulti);
  m_roomMulti = room;
}

void AVContextImpl::OnEnterRoomComplete(int result, const std::string& text) {
  if (result != 0) {
    PostToMain<tag_ac_AVContextImplOnEnterRoomCompleteInternal>(this, "OnEnterRoomCompleteInternal", result,
                                                                text);
    return;
  }
  KYZ_LOGI("OnEnterRoomComplete: entered; the completion waits behind the engine's start.");
  AVScopePtr<AVCallback> barrier;
  barrier.Attach(new PyxoInitCallback<AVContextImpl>());
  static_cast<PyxoInitCallback<AVContextImpl>*>(barrier.get())->SetAdapterHost(this);
  int sequence = 0;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    m_pyxoInitCallback = barrier;
    sequence = m_enterSequence.load();
  }
  ContextCheckEngineInit(sequence, barrier.get());
}

void AVContextImpl::OnRoomEnterAnswer(int attempt, int result, const std::string& text) {
  if (HopToMain<tag_ac_AVContextImplOnRoomEnterAnswer>(this, "OnRoomEnterAnswer", attempt, result, text))
    return;
  if (attempt != m_enterSequence.load()) {
    KYZ_LOGE("OnRoomEnterAnswer: a room of attempt %d answered %d; attempt %d is current.", attempt, result,
             m_enterSequence.load());
    return;
  }
  OnEnterRoomComplete(result, text);
}

void AVContextImpl::OnInitPyxoComplete(int sequence, const std::string& text) {
  if (HopToMain<tag_ac_AVContextImplOnInitPyxoComplete>(this, "OnInitPyxoComplete", sequence, text)) return;
  if (sequence != m_enterSequence) {
    KYZ_LOGE("OnInitPyxoComplete: attempt %d is not the current %d.", sequence, m_enterSequence.load());
    return;
  }
  OnEnterRoomCompleteInternal(0, std::string());
}

void AVContextImpl::OnEnterRoomCompleteInternal(int result, const std::string& text) {
  if (HopToMain<tag_ac_AVContextImplOnEnterRoomCompleteInternal>(this, "OnEnterRoomCompleteInternal", result,
                                                                 text)) {
    return;
  }
  if (GetRoomState() != kRoomEntering) return;
  AVScopePtr<AVRoomMultiInfo> info;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    info = m_roomInfo;
  }
  // Also for a failed entry, before its room goes: the report then names the servers it tried.
  SetNodeRecordRoomInfo();
  if (result == 0) {
    AVCoreRoomMulti* room = nullptr;
    if (GetAVCoreRoomMulti(&room)) {
      IMManager::GetInstance()->SetServerRoomID(room->GetRoomId());
      room->Release();
    }
    IMManager::GetInstance()->EnterGroup(info ? info->GetRelationId() : std::string());
    SetRoomState(kRoomEntered);
    if (AVScopePtr<DWKQualityStatistics> stats = InstanceOf<DWKQualityStatistics>())
      stats->SetConnectInfo(kQualityEnterTime, static_cast<uint64_t>(xp_time()));
  } else {
    KYZ_LOGE("******ERROR. Enter Room Failed.");
    UninitULMKITCore();
    SetRoomMultiInfo(nullptr);
    SetRoomState(kRoomNone);
  }
  RecordNode(kPathEnter, kNodeEnterEnd, result);
  if (result != 0) ReportPart(AVNodeReport::kRoomCurrent);
  const std::string self = LogWriter::LogTrimUin(AVContextInfo::selfTinyId());
  if (result == 0) {
    KYZ_LOGE_ROUTINE("******EnterRoom OK. ret_code = %d, roomState_ = %d. Self tiny id = %s", result,
                     GetRoomState(), self.c_str());
    IDWKAudioLogic* audio = nullptr;
    if (m_session && m_session->QueryAudioLogic(&audio)) {
      audio->InitAudEngine();
      audio->Release();
    }
    InitSessionSpatializer(m_session.get(), m_spatializerInited, m_spatializerPath, AV_ERR_ROOM_NOT_EXIST);
  } else {
    KYZ_LOGE("******ERROR. ******EnterRoom failed. ret_code = %d, roomState_ = %d. Self tiny id = %s", result,
             GetRoomState(), self.c_str());
  }
  AVScopePtr<IAVCoreRoomMultiDelegate> delegate = m_roomDelegate;
  std::vector<HeldRoomCall> held = std::move(m_heldRoomCalls);
  m_heldRoomCalls.clear();
  m_enterComplete = true;
  if (result != 0) m_roomDelegate.reset();
  if (delegate) {
    delegate->OnEnterRoomComplete(result, text);
    for (const HeldRoomCall& call : held) {
      if (call.endpoints) {
        delegate->OnEndpointsUpdateInfo(call.eventId, call.ids);
      } else if (result == 0) {
        // The data of a room event lives with the room object, which a failed attempt has let go.
        delegate->OnRoomEvent(call.eventId, call.subEvent, call.data);
      }
    }
  }
  // A room that could not be reached is worth a look at the network; the diagnosis decides.
  KYZNetDiagnoseHelper::getInstance()->DoSSONetDiagnoseAsyn(result == kErrEnterConnectTimeout ||
                                                            result == kErrEnterNetRequest);
}

void AVContextImpl::FillAVAbility(int roomType) {
  AVScopePtr<AVRoomMultiInfo> info;
  {
    nskyz::av::CXPLockGuard guard(m_lock);
    info = m_roomInfo;
  }
  if (roomType != -1 && info) info->SetRoomType(roomType);
  PrepareEncParam();
  IDWKAudioLogic* audio = nullptr;
  if (!m_session || !m_session->QueryAudioLogic(&audio)) return;
  const bool capture = audio->IsRecDeviceEnabled();
  audio->Release();
  AVCoreRoomMulti* room = nullptr;
  if (!GetAVCoreRoomMulti(&room)) return;
  room->EnsureDC(capture);
  room->Release();
}

}  // namespace av
}  // namespace nskyz
