// The C bridge's top-level and context functions, and the registration of the host's ten room
// callbacks.
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "api/av_speaking_volume_tracker.h"
#include "api/bridge/av_room_multi_delegate_csharp.h"
#include "api/bridge/dirude_room_delegate_table.h"
#include "api/host_text.h"
#include "api/zkw_context_imp.h"
#include "context/av_context_proxy.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_c_bridge.h"

using nskyz::av::AVContextProxy;
using nskyz::av::AVRoomMultiDelegateCSharp;
using nskyz::av::AVSpeakingVolumeTracker;
using nskyz::av::CheckHostTexts;
using nskyz::av::HostText;

namespace {
constexpr int kMaxRecvMixStreamCount = 20;

AVContextProxy* Facade() { return AVContextProxy::CreateInstance(); }

bool SameVersion(const char* headerVersion) {
  const size_t length = std::strlen(DIVUVA_VERSION);
  return strnlen(headerVersion, length + 1) == length &&
         std::memcmp(headerVersion, DIVUVA_VERSION, length) == 0;
}

// The speaking-volume reports, as event 1020.
void UpdateSpeakingMemberVolume(const char* json) {
  if (!g_RoomDelegate.onEventCallback) {
    KYZ_LOGE("onEventCallback is null");
    return;
  }
  KYZ_LOGI("UpdateSpeakingMemberVolume: %s", json ? json : "");
  g_RoomDelegate.onEventCallback(IZKW_EVENTID_USER_VOLUMES, 0, json);
}

}  // namespace

extern "C" {

int DIRUDE_Poll(void) {
  AVContextProxy* facade = Facade();
  // The queue holds main-thread work: draining it elsewhere would run that work on the wrong thread.
  // The last thread found to be the main thread is remembered, so a poll per frame asks no more
  // than its own thread id; the main thread is fixed for the process.
  static std::atomic<pthread_t> s_lastMain{};
  const pthread_t self = pthread_self();
  if (!pthread_equal(self, s_lastMain.load(std::memory_order_relaxed))) {
    if (!nskyz::av::util::IsOnMainThreadNow()) {
      KYZ_LOGE("DIRUDE_Poll called off the main thread");
      return nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
    }
    s_lastMain.store(self, std::memory_order_relaxed);
  }
  return facade->Poll();
}

const char* DIRUDE_GetSDKVersion(void) { return Facade()->GetVersion(); }

int DIRUDE_SetAppVersion(const char* version) {
  AVContextProxy* facade = Facade();
  if (!version) {
    KYZ_LOGE("SetAppVersion: no version");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (const int ret = CheckHostTexts("SetAppVersion", {{"version", version, HostText::kId}})) return ret;
  facade->SetAppVersion(version);
  return 0;
}

int DIRUDE_AVContext_Start(const char* headerVersion, const char* appId, const char* openId) {
  AVContextProxy* facade = Facade();
  if (!headerVersion) {
    KYZ_LOGE("header version is null");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (const int ret =
          CheckHostTexts("Start", {{"appId", appId, HostText::kId}, {"openId", openId, HostText::kId}}))
    return ret;
  const bool match = DIVUVA_DEBUG || SameVersion(headerVersion);
  if (!match) {
    KYZ_LOGE("*****************************Critical Error*************************");
    KYZ_LOGE("header file do not match the bin file. h_version=%s, bin_version=%s", headerVersion,
             DIVUVA_VERSION);
    KYZ_LOGE("********************************************************************");
  }
  // The context starts either way; only this call's answer tells the mismatch.
  const int started = facade->Start(appId, openId);
  return match ? started : nskyz::av::AV_ERR_SDK_NOT_MATCH;
}

int DIRUDE_AVContext_Stop(void) {
  AVContextProxy* facade = Facade();
  // The volume tracking lives beside the facade; a stopped context reports no more volumes.
  AVSpeakingVolumeTracker::GetInstance()->StopTrackingVolume();
  return facade->Stop();
}

int DIRUDE_AVContext_Destroy(void) {
  g_RoomDelegate = DirudeRoomDelegateTable{};
  return 0;
}

void DIRUDE_AVContext_SetDelegate(DIRUDE_EnterRoomCompleteCallback enterRoomCompleteCallback,
                                  DIRUDE_ExitRoomCompleteCallback exitRoomCompleteCallback,
                                  DIRUDE_RoomDisconnectCallback roomDisconnectCallback,
                                  DIRUDE_EndpointsUpdateInfoCallback endpointsUpdateInfoCallback,
                                  DIRUDE_OnRoomEventCallback onRoomEvent,
                                  DIRUDE_DeviceStateChangedCallback onDeviceStateChangedEvent,
                                  DIRUDE_AudioEngineReadyCallback audioEngineReadyCallback,
                                  DIRUDE_RoomQualityCallback roomQualityCallback,
                                  DIRUDE_DisableAudioIssueCallback disableAudioIssueCallback,
                                  DIRUDE_OnEventCallback onEventCallback) {
  g_RoomDelegate = {enterRoomCompleteCallback,
                    exitRoomCompleteCallback,
                    roomDisconnectCallback,
                    endpointsUpdateInfoCallback,
                    onRoomEvent,
                    onDeviceStateChangedEvent,
                    audioEngineReadyCallback,
                    roomQualityCallback,
                    disableAudioIssueCallback,
                    onEventCallback};
}

bool DIRUDE_AVContext_IsContextStarted(void) {
  Facade();
  return nskyz::av::util::IsAVContextStartOK();
}

bool DIRUDE_AVContext_IsRoomEntered(void) {
  Facade();
  return nskyz::av::util::IsAVCoreRoomMultiEntered();
}

int DIRUDE_AVContext_EnterRoom(const char* roomId, const char* authBuffer, int authBufferLength,
                               int roomType) {
  AVContextProxy* facade = Facade();
  // An over-long room id is refused through the callback, as every other refusal of the enter.
  auto* delegate = new AVRoomMultiDelegateCSharp();
  facade->EnterRoom(roomId, roomType, authBuffer, authBufferLength, delegate);
  delegate->Release();  // the facade holds its own reference until the next enter
  return 0;
}

int DIRUDE_AVContext_ExitRoom(void) { return Facade()->ExitRoom(); }

int DIRUDE_AVContext_SetLogLevel(int levelWrite, int levelPrint) {
  AVContextProxy::SetLogLevelBeforeFacade(levelWrite, levelPrint);
  return Facade()->SetLogLevel(levelWrite, levelPrint);
}

int DIRUDE_AVContext_SetLogPath(const char* dir) {
  AVContextProxy* facade = Facade();
  if (const int ret = CheckHostTexts("SetLogPath", {{"dir", dir, HostText::kPath}})) return ret;
  return facade->SetLogDir(dir ? dir : "");
}

int DIRUDE_AVContext_SetRegion(const char* region) {
  AVContextProxy* facade = Facade();
  if (!region) {
    KYZ_LOGE("SetRegion: no region");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (const int ret = CheckHostTexts("SetRegion", {{"region", region, HostText::kId}})) return ret;
  return facade->SetRegion(region);
}

int DIRUDE_AVContext_SetHost(const char* chatHost, const char* pttHost) {
  AVContextProxy* facade = Facade();
  if (!chatHost || !pttHost) {
    KYZ_LOGE("SetHost: a host is null");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (const int ret = CheckHostTexts(
          "SetHost", {{"chatHost", chatHost, HostText::kHost}, {"pttHost", pttHost, HostText::kHost}}))
    return ret;
  return facade->SetHost(chatHost, pttHost);
}

int DIRUDE_AVContext_CheckMic(void) { return Facade()->CheckMic(); }

int DIRUDE_AVContext_CheckMicPermission(void) { return Facade()->CheckMicPermission(); }

int DIRUDE_AVContext_StartRealTimeASR(const char* language) {
  AVContextProxy* facade = Facade();
  if (const int ret = CheckHostTexts("StartRealTimeASR", {{"language", language, HostText::kLanguage}}))
    return ret;
  return facade->StartRealTimeASR(language);
}

int DIRUDE_AVContext_StopRealTimeASR(void) { return Facade()->StopRealTimeASR(); }

int DIRUDE_AVContext_Pause(void) { return Facade()->Pause(); }

int DIRUDE_AVContext_Resume(void) { return Facade()->Resume(); }

int DIRUDE_AVContext_InitAgeDectection(const char* firstModelPath, const char* secondModelPath) {
  AVContextProxy* facade = Facade();
  if (!firstModelPath || !secondModelPath) {
    KYZ_LOGE("age model path is null");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  if (const int ret =
          CheckHostTexts("InitAgeDectection", {{"firstModelPath", firstModelPath, HostText::kPath},
                                               {"secondModelPath", secondModelPath, HostText::kPath}}))
    return ret;
  return facade->InitAgeDectection(firstModelPath, secondModelPath);
}

int DIRUDE_AVContext_EnableAgeDectection(bool enable) { return Facade()->EnableAgeDectection(enable); }

int DIRUDE_AVContext_SetRecvMixStreamCount(int count) {
  AVContextProxy* facade = Facade();
  KYZ_LOGI("***API: nCount=%d.", count);
  if (count > kMaxRecvMixStreamCount) {
    KYZ_LOGE("nCount > 20 break!!!");
    return nskyz::av::AV_ERR_INVALID_ARGUMENT;
  }
  char text[12] = {};  // the whole of any int
  std::snprintf(text, sizeof text, "%d", count);
  const int ret = facade->SetParameter("RecvMixStreamCount", text);
  KYZ_LOGI("***API: ret=%d.", ret);
  return ret;
}

const char* DIRUDE_AVContext_GetAdvanceParams(const char* key) {
  AVContextProxy* facade = Facade();
  if (CheckHostTexts("GetAdvanceParams", {{"key", key, HostText::kId}}) != 0) return "";
  KYZ_LOGI("***API:key=%s", key ? key : "");
  return facade->GetParameter(key);
}

int DIRUDE_AVContext_SetAdvanceParams(const char* key, const char* value) {
  AVContextProxy* facade = Facade();
  if (const int ret = CheckHostTexts("SetAdvanceParams",
                                     {{"key", key, HostText::kId}, {"value", value, HostText::kJson}}))
    return ret;
  KYZ_LOGI("***API:key=%s, val=%s", key ? key : "", value ? value : "");
  const int ret = facade->SetParameter(key, value);
  KYZ_LOGI("***API: ret=%d.", ret);
  return ret;
}

int DIRUDE_AVContext_TrackingVolume(float intervalSeconds) {
  Facade();
  KYZ_LOGI("TrackingVolume %f", static_cast<double>(intervalSeconds));
  return AVSpeakingVolumeTracker::GetInstance()->TrackingVolume(intervalSeconds, &UpdateSpeakingMemberVolume);
}

int DIRUDE_AVContext_StopTrackingVolume(void) {
  Facade();
  KYZ_LOGI("StopTrackingVolume");
  return AVSpeakingVolumeTracker::GetInstance()->StopTrackingVolume();
}

int DIRUDE_AVContext_SetAudioRole(int role) { return Facade()->GetAudioCtrl()->SetAudioMemberRole(role); }

int DIRUDE_AVContext_SetRangeAudioMode(int mode) { return Facade()->SetRangeAudioMode(mode); }

int DIRUDE_AVContext_SetRangeAudioTeamID(int teamId) { return Facade()->SetRangeAudioTeamID(teamId); }

}  // extern "C"
