// zkw_context_imp.h: the context interface object the game host obtains from
// IZKWContextGetInstanceInner. It owns the room, room-manager, audio, effect and voice-message objects,
// forwards every context call to the context facade, and, as the facade's room delegate, turns room
// results and room events into host events.
// Threads: the host's main thread; the room callbacks reach it there (the facade moves them).
#pragma once

#include <string>
#include <vector>

#include "api/zkw_audio_ctrl_imp.h"
#include "api/zkw_audio_effect_ctrl_imp.h"
#include "api/zkw_ptt_imp.h"
#include "api/zkw_room_manager_imp.h"
#include "api/zkw_room_multi_imp.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "kyz/izkw_context.h"

class ZKWContextImp;

// Exported: a host may read the version or set DIVUVA_DEBUG before the first factory call.
extern "C" {
// The library's version text, compared with the host header's.
KYZ_EXPORT extern const char DIVUVA_VERSION[];
// Set before the first factory call, any header version is accepted.
KYZ_EXPORT extern bool DIVUVA_DEBUG;
// Cleared for good by a failed version check.
KYZ_EXPORT extern bool sdk_match;
KYZ_EXPORT extern ZKWContextImp* g_av_context;
}

class ZKWContextImp : public IZKWContext, public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  static constexpr const char* kDefaultASRLanguage = "cmn-Hans-CN";
  static constexpr int kMaxCheckMic = 5;
  static constexpr int kMaxCheckMicPermission = 2;
  static constexpr int kDisableAudioReason = 65536;

  ZKWContextImp() = default;
  ~ZKWContextImp() override;

  int Poll() override;
  int Pause() override;
  int Resume() override;
  int SetLogLevel(IZKW_LOG_LEVEL levelWrite, IZKW_LOG_LEVEL levelPrint) override;
  int SetLogPath(const char* logDir) override;
  const char* GetLogPath() override;
  void SetZKWDelegate(IZKWDelegate* delegate) override;
  const char* GetSDKVersion() override;
  void SetAppVersion(const char* appVersion) override;
  int SetRegion(const char* region) override;
  void SetHost(const char* chatHost, const char* pttHost) override;
  int Init(const char* appId, const char* openId) override;
  int Uninit() override;
  int EnterRoom(const char* roomId, IZKW_ROOM_TYPE roomType, const char* authBuffer, int bufferLen) override;
  int ExitRoom() override;
  bool IsRoomEntered() override;
  IZKWRoom* GetRoom() override { return &m_room; }
  IZKWRoomManager* GetRoomManager() override { return &m_roomManager; }
  IZKWAudioCtrl* GetAudioCtrl() override { return &m_audioCtrl; }
  IZKWAudioEffectCtrl* GetAudioEffectCtrl() override { return &m_audioEffectCtrl; }
  IZKWPTT* GetPTT() override { return &m_ptt; }
  int SetRecvMixStreamCount(int count) override;
  int SetRangeAudioMode(IZKW_RANGE_AUDIO_MODE rangeAudioMode) override;
  int SetRangeAudioTeamID(int teamId) override;
  int SetAudioRole(IZKW_AUDIO_MEMBER_ROLE role) override;
  int SetAdvanceParams(const char* key, const char* value) override;
  const char* GetAdvanceParams(const char* key) override;
  int StartRealTimeASR() override;
  int StartRealTimeASR(const char* language) override;
  int StopRealTimeASR() override;
  int EnableAgeDectection(bool enable) override;
  int InitAgeDectection(const char* modelPath1, const char* modelPath2) override;
  int CheckMic() override;
  int CheckMicPermission() override;
  IZKWFaceTracker* CreateFaceTracker(const char* modelDir, const char* licensePath) override;
  IZKWFaceRenderer* CreateFaceRenderer(const char* modelDir, const char* licensePath) override;
  IZKWPoseTracker* CreatePoseTracker(const char* path1, const char* path2, const char* path3,
                                     const char* path4, const char* path5, const char* path6) override;

  // The room delegate side; these also occupy the slots after the context's own.
  void OnEnterRoomComplete(int result, const std::string& message) override;
  void OnExitRoomComplete() override;
  void OnRoomDisconnect(int result, const std::string& message) override;
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids) override;
  void OnDeviceStateChangedEvent(int type, const std::string& id, bool on) override;
  void OnRoomEvent(int type, int subType, void* data) override;
  void OnDisableAudioIssue() override;

 private:
  ZKWRoomMultiImp m_room;
  ZKWRoomManagerImp m_roomManager;
  ZKWAudioCtrlImp m_audioCtrl;
  ZKWAudioEffectCtrlImp m_audioEffectCtrl;
  ZKWPTTImp m_ptt;
};
