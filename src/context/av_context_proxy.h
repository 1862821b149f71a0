// av_context_proxy.h: the process-wide facade of the core context on the host's main thread. Every
// context call of the host's interface and of the C bridge comes through it: it checks the
// arguments, builds the context's parameters, owns the room and audio-control facades and the
// speech-recognition channel, and brings the room callbacks of the context to the main thread,
// where it does its own part and hands them to the host's room delegate.
// Threads: the host's main thread (the first CreateInstance fixes it). Room callbacks may come from
// any thread; each is queued to the main thread (the exit completion always to a later poll). The
// vision pass-throughs forward on the calling thread without a check of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audioctrl/av_audio_ctrl_proxy.h"
#include "context/av_core_context.h"
#include "context/av_core_room_multi_delegate.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/sched/av_main_thread_object.h"
#include "room/proxy/av_room_proxy.h"
#include "vision/av_vision_operations.h"
#include "voicemsg/av_asr_channel.h"

namespace nskyz {
namespace av {

class AVContextProxy : public AVMainThreadObject, public IAVVisionOperations {
 public:
  static constexpr int kMaxOpenIdChars = 127;
  static constexpr int kMaxAuthBufferBytes = 511;
  static constexpr uint32_t kEnterBussType = 7;
  static constexpr uint32_t kEnterRelationType = 6;
  static constexpr uint64_t kAllAuthBits = ~0ull;
  static constexpr int kChorusEvent = 406;
  static constexpr int kPollLogEvery = 300;

  // The facade, made at the first call (logs "context create.").
  static AVContextProxy* CreateInstance();
  // Logs "context destroy.", forgets the facade and deletes it.
  static void DestroyInstance();
  // Null before the facade exists.
  static AVCoreContext* GetContext();

  AVRoomProxy* GetRoom() { return m_roomProxy.get(); }
  AVAudioCtrlProxy* GetAudioCtrl() { return &m_audioCtrlProxy; }

  // AV_ERR_INVALID_ARGUMENT for a null or 0 / 128+ character open id or a null app id; else the context's
  // result.
  int Start(const char* appId, const char* openId);
  int Stop();
  int Resume();
  int Poll();
  // Always 0: bad arguments are reported through the delegate in a later poll.
  int EnterRoom(const char* roomId, int roomType, const char* authBuffer, int bufferLen,
                IAVCoreRoomMultiDelegate* delegate);
  // Closes the speech-recognition channel, then the context's ExitRoom result.
  int ExitRoom();
  int SetRangeAudioMode(int mode);
  // Recorded in the interface-usage report with its success.
  int SetRangeAudioTeamID(int teamId);
  int CheckMic();
  int CheckMicPermission();
  // 1004 with a log line for a host that carries a scheme ("https://..."); else 0. Hosts set before
  // the start are kept by it; set after it, the start's log upload check asks them again.
  int SetHost(const char* chatHost, const char* pttHost);
  // The host's print level "none" prints nothing (the host's levels are the writer's, but for 0).
  static constexpr int kHostLogLevelNone = 0;
  static int WriterPrintLevel(int hostLevelPrint) {
    return hostLevelPrint == kHostLogLevelNone ? -1 : hostLevelPrint;
  }
  // Before the facade exists: the writer takes the host's levels at once, so the lines written
  // while the facade is made obey them too.
  static void SetLogLevelBeforeFacade(int levelWrite, int levelPrint);
  void SetAppVersion(const char* version);
  int SetLogLevel(int levelWrite, int levelPrint);
  int SetLogDir(const char* dir);
  const char* GetLogDir();
  int StartAudioEngine(bool isSpeakerOn);
  int StopAudioEngine();
  int StartRealTimeASR(const char* language);
  int StopRealTimeASR();
  void SetASRAuthBuff(const char* buffer, int length);
  void SetASRRoomID(const char* roomId);
  int GetState();
  const char* GetVersion();
  void startListening(bool) {}

  // ---- Speaker age detection and the vision pass-throughs (av_context_proxy_vision.cpp) ----
  // The context's results.
  int InitAgeDectection(const std::string& path1, const std::string& path2);
  int EnableAgeDectection(bool enable);
  KYZ_AV_VISION_OPERATIONS_OVERRIDE

  // ---- Advanced parameters and pausing (av_context_proxy_parameters.cpp) ----
  // Always 0: pauses the audio, stops a voice-message playback and ends a voice-message recording
  // (normally with "StopRecordingWhenPause" "1", else cancelled).
  int Pause();
  // AV_ERR_INVALID_ARGUMENT for a null key or value; else the context's result.
  int SetParameter(const char* key, const char* value);
  // Empty for a null key; the text stays valid until the next call.
  const char* GetParameter(const char* key);
  // "EndPoint" with the region ("DEFAULT" for an empty or null one).
  int SetRegion(const char* region);

  // The room callbacks on the main thread.
  void OnEnterRoomComplete(int code, const std::string& info);
  void OnExitRoomComplete();
  void OnExitRoomCompleteOnMain();
  // An enter called on another thread, refused on the main thread through the enter's completion.
  void RefuseEnterOffMain(AVScopePtr<IAVCoreRoomMultiDelegate> delegate);
  void OnRoomDisconnect(int code, const std::string& info);
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& openIds);
  void OnDeviceStateChangedEvent(int type, const std::string& name, bool flag);
  void OnRoomEvent(int eventId, int subType, void* data);
  void OnDisableAudioIssue();

  AVASRChannel* GetASRChannel() { return m_asrChannel; }
  // The start's log upload check, of the hosts in force when it runs.
  void StartLogCheck();

 protected:
  AVContextProxy();
  ~AVContextProxy() override;

 private:
  // True on the main thread; otherwise queues the call there (or to a later poll) and returns false.
  template <class Record, class... A>
  bool OnMainOrQueue(bool alwaysLater, const char* name, A&&... args);

  AVScopePtr<IAVCoreRoomMultiDelegate> m_hostDelegate;
  AVASRChannel* m_asrChannel;  // one reference
  AVScopePtr<AVCoreRoomMultiDelegate<AVContextProxy>> m_callbackHolder;
  AVScopePtr<AVRoomProxy> m_roomProxy;
  AVAudioCtrlProxy m_audioCtrlProxy;
  AVCoreContext* m_context;
  uint64_t m_pollCount = 0;
  std::string m_logDirText;
  std::string m_versionText;
  std::string m_parameterText;
  // The last start's account for its log upload check; main thread only.
  std::string m_startAppId;
  std::string m_startTinyId;
  bool m_startLogCheckDone = false;

  static AVContextProxy* s_contextInstance;
};

KYZ_AC_CLASS(AVContextProxy);
KYZ_AC_RECORD(AVContextProxy, OnEnterRoomComplete);
KYZ_AC_RECORD(AVContextProxy, OnExitRoomCompleteOnMain);
KYZ_AC_RECORD(AVContextProxy, RefuseEnterOffMain);
KYZ_AC_RECORD(AVContextProxy, OnRoomDisconnect);
KYZ_AC_RECORD(AVContextProxy, OnEndpointsUpdateInfo);
KYZ_AC_RECORD(AVContextProxy, OnDeviceStateChangedEvent);
KYZ_AC_RECORD(AVContextProxy, OnRoomEvent);
KYZ_AC_RECORD(AVContextProxy, OnDisableAudioIssue);
KYZ_AC_RECORD(AVContextProxy, StartLogCheck);

}  // namespace av
}  // namespace nskyz
