// The room object's room switch (the host's request, the target room's servers from the application
// server, the session's switch and its outcome), the IP redirect the room server pushes, and the
// connection check that leaves servers carrying the OC flag.
#include <string>
#include <vector>

#include "foundation/adapter/av_timer_call_back_on_main_thread.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/mainthread/main_thread_help.h"
#include "foundation/result/av_result_codes.h"
#include "room/av_core_audio_ctrl.h"
#include "room/multi/av_room_multi_impl.h"
#include "signalling/network/multi_room_network_impl.h"

namespace nskyz {
namespace av {

namespace {
constexpr int kEventRedirectConnected = 1001;
constexpr int kEventSwitchResult = 1002;
constexpr int kRoomTypeEntered = 1;
constexpr uint8_t kAccTypeOC = 1;

bool OnMainThread() { return MainThreadHelp::GetInstance()->IsMainThread(); }

// The last connection's transport: true over TCP.
bool LastConnectionOverTcp() {
  bool connected = false;
  bool overTcp = false;
  uint8_t failedTcp = 0;
  uint8_t failedUdp = 0;
  multi::room::NetworkImpl::GetConnRes(connected, overTcp, failedTcp, failedUdp);
  return overTcp;
}

void ForceSyncMicState() {
  AVScopePtr<AVCoreAudioCtrl> audio;
  audio.Attach(util::AcquireAVCoreAudioCtrl());
  if (audio) audio->ForceSyncMicState();
}

tag_bi_buf Bytes(const char* data, size_t length) {
  tag_bi_buf buffer;
  if (data != nullptr && length > 0)
    buffer.assign(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length));
  return buffer;
}
}  // namespace

std::vector<tagRoomSvrInfo> AVRoomMultiImpl::SessionServers(bool matchTransport) const {
  const bool overTcp = LastConnectionOverTcp();
  std::vector<tagRoomSvrInfo> servers;
  const std::vector<RoomServerInfo>* entries = m_roomInfo ? m_roomInfo->GetServerInfoList() : nullptr;
  if (entries == nullptr) return servers;
  for (const RoomServerInfo& entry : *entries) {
    if (matchTransport && (entry.isTcp != 0) != overTcp) continue;
    tagRoomSvrInfo server;
    server.dwIp = entry.ip;
    server.wPort = entry.port;
    server.bTcp = entry.isTcp;
    servers.push_back(server);
  }
  return servers;
}

void AVRoomMultiImpl::MakeMoveAdapters() {
  m_redirectAdapter.Attach(new RedirectAdapter(this));
  m_switchAdapter.Attach(new SwitchAdapter(this));
  m_connectionCheckCallback.Attach(new TimerAdapter(this));
}

// ---- room switch

int AVRoomMultiImpl::SwitchRoom(const char* roomId, const char* authBuffer, int authLength,
                                bool audioSendEnabled) {
  if (roomId == nullptr || authLength < 0 || (authBuffer == nullptr && authLength > 0)) {
    KYZ_LOGE("Switch Room return AV_ERR_INVALID_ARGUMENT. roomID or auth buffer missing");
    return AV_ERR_INVALID_ARGUMENT;
  }
  const std::string target(roomId);
  if (m_roomInfo && target == m_roomInfo->GetRelationId()) {
    KYZ_LOGE("Switch Room return AV_ERR_EXCLUSIVE_OPERATION. new roomID == current roomID");
    return AV_ERR_EXCLUSIVE_OPERATION;
  }
  if (target == switchRoomNewRelationID_) {
    KYZ_LOGE("Switch Room return AV_ERR_EXCLUSIVE_OPERATION. new roomID == switchRoomNewRelationID_");
    return AV_ERR_EXCLUSIVE_OPERATION;
  }
  KYZ_LOGI("******SwitchRoom. relation id = %s, buffLen=%d", roomId, authLength);
  AVScopePtr<CDWKSession> s;
  // Without a session no switch would ever start, and its flag would stay set.
  if (!Session(s)) {
    KYZ_LOGE("Switch Room return AV_ERR_EXCLUSIVE_OPERATION. session == NULL");
    return AV_ERR_EXCLUSIVE_OPERATION;
  }
  if (!s->QuitRoomBeforeRoomSwitch()) {
    KYZ_LOGE("Switch Room return AV_ERR_EXCLUSIVE_OPERATION. session QuitRoomBeforeRoomSwitch return false");
    return AV_ERR_EXCLUSIVE_OPERATION;
  }
  m_switching = true;
  switchRoomNewRelationID_ = target;
  m_switchAuthBuffer.assign(authBuffer != nullptr ? authBuffer : "", static_cast<size_t>(authLength));
  m_switchMicFlag = audioSendEnabled;
  return 0;
}

void AVRoomMultiImpl::SwitchEvent(int subType, const std::string& text) {
  m_switchEventText = text;
  if (MainThreadDelegate())
    MainThreadDelegate()->OnRoomEvent(kEventSwitchResult, subType,
                                      const_cast<char*>(m_switchEventText.c_str()));
}

void AVRoomMultiImpl::EndSwitch() {
  switchRoomNewRelationID_.clear();
  m_switchAuthBuffer.clear();
  m_switching = false;
  AVScopePtr<CDWKSession> s;
  if (Session(s)) s->ResetInterceptReceiveDataState();
  KYZ_LOGI("Room Switch ResetInterceptReceiveDataState");
}

void AVRoomMultiImpl::RoomLogic_OnRoomSwitchStart() {
  if (!OnMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_AVRoomMultiImplRoomLogic_OnRoomSwitchStart>(this, "RoomLogic_OnRoomSwitchStart"));
    return;
  }
  // A switch that already ended (a failure reported before the session got ready) asks for nothing.
  if (!m_switching) {
    KYZ_LOGE("Room Switch start ignored. no switch in progress");
    return;
  }
  AVScopePtr<AVMultiAppLogic> app;
  if (!m_appLogic.GetScopePtr(app)) {
    SwitchEvent(-1, "multi app logic is null");
    KYZ_LOGE("Room Switch failed.  multiApplogic == null");
    // The session intercepts received audio since the switch began: give it back.
    EndSwitch();
    return;
  }
  tag_bi_buf auth = Bytes(m_switchAuthBuffer.data(), m_switchAuthBuffer.size());
  if (!app->SwitchRoom(auth, switchRoomNewRelationID_, m_switchMicFlag, m_switchAdapter.get())) {
    KYZ_LOGE("Room Switch failed. multiApplogic SwitchRoom return false");
    SwitchEvent(AV_ERR_REQUEST_FAIL, "multi app logic switch room return error");
    EndSwitch();
  }
}

void AVRoomMultiImpl::SwitchRoomRedirect_OnSuccess(int err, tag_bi_buf* key, RoomServerInfo* servers,
                                                   unsigned int count) {
  if (err != 0) {
    SwitchEvent(err, "switch room redirect callback error");
    KYZ_LOGE("ERROR. 0x01 redirect_room failed errCode=%d", err);
    EndSwitch();
    return;
  }
  if (count == 0 || servers == nullptr) {
    KYZ_LOGE("ERROR. 0x01 switch_room_redirect.int_server_list.size == 0.");
    // The answer carries no code of its own: the failure is told as a refused request.
    SwitchEvent(AV_ERR_REQUEST_FAIL, "ERROR. 0x01 switch_room_redirect.int_server_list.size == 0");
    EndSwitch();
    return;
  }
  KYZ_LOGI("0x01 redirect_room success");
  if (m_roomInfo) {
    m_roomInfo->SetServerInfoList(servers, count);
    m_roomInfo->SetRoomKey(key);
  }
  SwitchRoomInternal();
}

void AVRoomMultiImpl::SwitchRoomRedirect_OnError(int code, const std::string& message) {
  KYZ_LOGE("ERROR. 0x01 switch_room_redirect failed %d, %s", code, message.c_str());
  SwitchEvent(code, message);
  // Back to the current room's servers, which the session left for the switch.
  AVRoomIPRedirectInternal(false);
  EndSwitch();
}

void AVRoomMultiImpl::SwitchRoomInternal() {
  if (!OnMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(
        MakeAsynCall<tag_ac_AVRoomMultiImplSwitchRoomInternal>(this, "SwitchRoomInternal"));
    return;
  }
  AVScopePtr<CDWKSession> s;
  if (!Session(s) || !m_roomInfo) {
    KYZ_LOGE("Room Switch failed. session == NULL");
    EndSwitch();
    return;
  }
  // The target's servers of the transport that carried the current room; possibly none.
  std::vector<tagRoomSvrInfo> list = SessionServers(true);
  CScopePtr<tagDWKAbilityOption> option = EnterAbilityOption();
  KYZ_LOGI("ability->limitGeneral.cPeer = %d.", option->generalLimit.cPeer);
  const tag_bi_buf* key = m_roomInfo->GetRoomKey();
  if (!s->RoomSwitch(0, list.data(), static_cast<uint32_t>(list.size()), option.Get(),
                     key ? key->data : nullptr, key ? key->len : 0)) {
    SwitchEvent(1, "session room switch return error");
    EndSwitch();
  }
}

void AVRoomMultiImpl::RoomLogic_OnRoomSwitchStatus(int err, uint32_t newRoomId, int newRoomType) {
  if (!OnMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVRoomMultiImplRoomLogic_OnRoomSwitchStatus>(
        this, "RoomLogic_OnRoomSwitchStatus", err, newRoomId, newRoomType));
    return;
  }
  KYZ_LOGI("Room Switch Status err[%d]", err);
  if (err != 0) {
    AVRoomIPRedirectInternal(false);
    SwitchEvent(err, "on room switch status callback error");
    KYZ_LOGE("Room Switch failed");
  } else {
    if (m_roomInfo) {
      m_roomInfo->SetRoomId(newRoomId);
      m_roomInfo->SetRelationId(switchRoomNewRelationID_);
      m_roomInfo->SetAuthBuffer(m_switchAuthBuffer);
      m_roomInfo->SetRoomType(newRoomType);
    }
    const int roomType = m_roomInfo ? m_roomInfo->GetRoomType() : newRoomType;
    IAVRoomContextServices* context = GetAVRoomContextServices();
    if (context != nullptr) {
      context->StopRealTimeASR();
      context->SetASRAuthBuff(m_switchAuthBuffer.data(), static_cast<int>(m_switchAuthBuffer.size()));
      context->SetASRRoomID(switchRoomNewRelationID_.c_str());
      context->FillAVAbility(roomType);
    }
    AVScopePtr<CDWKSession> s;
    if (Session(s) && RoomLogic()) {
      s->SetRoomType(roomType);
      ICoreAudioLogic* audio = nullptr;
      if (s->QueryCoreAudioLogic(&audio)) {
        audio->ClearCheckMap();
        audio->AsyncSetScene(s->GetAudioCategory());
        audio->Release();
      }
    }
    ForceSyncMicState();
    SwitchEvent(0, "");
    RoomTypeEvent(kRoomTypeEntered, roomType);
    // The routes the old room's server held do not follow the user.
    ResetServerAudioRoutes();
    KYZ_LOGI("Room Switch success");
  }
  EndSwitch();
}

// ---- IP redirect

void AVRoomMultiImpl::RoomLogic_OnIpRedirect(xp::strutf8 signature, uint32_t redirectType,
                                             uint32_t reserved) {
  if (!OnMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVRoomMultiImplRoomLogic_OnIpRedirect>(
        this, "RoomLogic_OnIpRedirect", signature, redirectType, reserved));
    return;
  }
  KYZ_LOGI("IpRedirect push uRedirectType = %d", static_cast<int>(redirectType));
  tag_bi_buf buffer = Bytes(signature.data(), signature.length());
  AVScopePtr<AVMultiAppLogic> app;
  if (m_appLogic.GetScopePtr(app)) app->Redirect(buffer, m_redirectAdapter.get());
}

void AVRoomMultiImpl::RedirectRoom_OnSuccess(int err, tag_bi_buf* key, RoomServerInfo* servers,
                                             unsigned int count) {
  if (err != 0) {
    KYZ_LOGE("ERROR. 0x01 redirect_room failed errCode=%d", err);
    return;
  }
  if (count == 0 || servers == nullptr) {
    KYZ_LOGE("ERROR. 0x01 redirect_room.int_server_list.size == 0.");
    return;
  }
  KYZ_LOGI("0x01 redirect_room success");
  if (m_roomInfo) {
    m_roomInfo->SetServerInfoList(servers, count);
    m_roomInfo->SetRoomKey(key);
  }
  m_redirectNeeded = false;
  AVRoomIPRedirectInternal(false);
}

void AVRoomMultiImpl::RedirectRoom_OnError(int code, const std::string& message) {
  KYZ_LOGE("ERROR. 0x01 redirect_room failed %d, %s", code, message.c_str());
}

void AVRoomMultiImpl::RoomLogic_OnIpRedirectStatus(int err, int status) {
  if (!OnMainThread()) {
    MainThreadHelp::GetInstance()->PushTask(MakeAsynCall<tag_ac_AVRoomMultiImplRoomLogic_OnIpRedirectStatus>(
        this, "RoomLogic_OnIpRedirectStatus", err, status));
    return;
  }
  KYZ_LOGI("IpRedirect Status err[%d] status[%d]", err, status);
  if (err != 0) {
    KYZ_LOGE("Room Redirect IpRedirect failed");
    return;
  }
  ForceSyncMicState();
  if (MainThreadDelegate()) MainThreadDelegate()->OnRoomEvent(kEventRedirectConnected, 0, nullptr);
  KYZ_LOGI("Room Redirect IpRedirect success");
  m_redirectNeeded = false;
}

// ---- connection check

void AVRoomMultiImpl::EnsureDC(bool ensureDC) {
  KYZ_LOGI("EnsureDC. ensureDC = %d", ensureDC ? 1 : 0);
  if (!ensureDC) {
    StopConnectionCheck();
    return;
  }
  RemoveOCInterfaceFromList();
  EnsureConnectionInternal();
  if (m_connectionCheckTimer) return;
  AVScopePtr<CAVTimerCallBackOnMainThread> onMain;
  onMain.Attach(new CAVTimerCallBackOnMainThread());
  onMain->SetSink(m_connectionCheckCallback.get());
  AVTimer* timer = nullptr;
  if (!AVTimer::CreateAVTimer(&timer, onMain.get()) || timer == nullptr) return;
  m_connectionCheckTimer.Attach(timer);
  m_connectionCheckTimer->Start(kConnectionCheckMs, false);
}

void AVRoomMultiImpl::StopConnectionCheck() {
  if (!m_connectionCheckTimer) return;
  m_connectionCheckTimer->Stop();
  m_connectionCheckTimer.reset();
}

void AVRoomMultiImpl::OnConnectionCheck() {
  if (!EnsureConnectionInternal() && m_redirectNeeded) EnsureDCInternal();
}

void AVRoomMultiImpl::RemoveOCInterfaceFromList() {
  if (!m_roomInfo) return;
  std::vector<RoomServerInfo> kept;
  size_t removed = 0;
  if (const std::vector<RoomServerInfo>* list = m_roomInfo->GetServerInfoList()) {
    for (const RoomServerInfo& entry : *list) {
      if (entry.isOc != 0)
        ++removed;
      else
        kept.push_back(entry);
    }
  }
  if (removed == 0) return;
  KYZ_LOGI("EnsureDC RemoveOCInt Success May Cause 0x1");
  m_redirectNeeded = true;
  m_roomInfo->SetServerInfoList(kept.empty() ? nullptr : kept.data(), static_cast<uint32_t>(kept.size()));
}

bool AVRoomMultiImpl::EnsureConnectionInternal() {
  if (!util::IsAVCoreRoomMultiConnected() || !util::IsAVCoreRoomMultiEntered()) return false;
  uint32_t current = 0;
  tagRoomSvrInfo server;
  if (AVScopePtr<CDWKRoomLogic> logic = RoomLogic()) {
    if (logic->GetServerInfo(&server)) current = server.dwIp;
  }
  if (m_roomInfo) {
    if (const std::vector<RoomServerInfo>* list = m_roomInfo->GetServerInfoList()) {
      for (const RoomServerInfo& entry : *list)
        if (entry.ip == current) return true;
    }
  }
  KYZ_LOGI("EnsureDC Room Redirecting");
  AVRoomIPRedirectInternal(false);
  return false;
}

bool AVRoomMultiImpl::EnsureDCInternal() {
  if (!util::IsAVCoreRoomMultiConnected()) return false;
  AVScopePtr<CDWKSession> s;
  if (!Session(s)) return true;
  AVScopePtr<CDWKRoomLogic> logic = RoomLogic();
  if (!logic || logic->GetAccType() != kAccTypeOC) return true;
  KYZ_LOGI("EnsureDC sending 0x1");
  const std::string* auth = m_roomInfo ? m_roomInfo->GetAuthBuffer() : nullptr;
  tag_bi_buf buffer = auth ? Bytes(auth->data(), auth->size()) : tag_bi_buf();
  AVScopePtr<AVMultiAppLogic> app;
  if (m_appLogic.GetScopePtr(app)) app->Redirect(buffer, m_redirectAdapter.get());
  return false;
}

}  // namespace av
}  // namespace nskyz
