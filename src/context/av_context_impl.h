// av_context_impl.h: the core context: one per process, made by the first GetInstance and kept
// until unload. It starts (reading the local system configuration, with the cloud role configuration
// and the client-configuration exchange in the background at the first start) and stops, owns the
// audio control while started and the device manager, fans the room session's sink out to its own
// adapter and the room object's, and answers its state and device queries. It installs itself for
// the lower layers when made: the foundation's context hooks, the session's context services and
// the open-id mapping's mode source.
// Threads: the host's main thread, except GetAVCoreRoomMulti(out) and the hooks (any thread; the
// state is atomic and m_lock guards the room object), the services (any thread; m_parameterLock
// guards the stored parameters; room events move to the main thread), IsStringOpenID (an atomic) and
// the vision pass-throughs (any thread, checked by AVVisionContext). The room information record and
// the session (m_roomInfo, m_session) are replaced on the main thread only, under m_lock; the main
// thread reads them without it, other threads through the locked getters.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "audioctrl/av_audio_device_mgr.h"
#include "config/av_core_cloud_tarn_engine_ctrl.h"
#include "config/av_log_config.h"
#include "config/av_report_config.h"
#include "context/av_callback_on_main_thread_delegate.h"
#include "context/av_context_age_audio_logic.h"
#include "context/av_context_room_services.h"
#include "context/av_context_start.h"
#include "context/av_core_context.h"
#include "context/context_room_delegate.h"
#include "context/dwk_session_sink_adapter.h"
#include "context/dwk_session_sink_adapter_mgr.h"
#include "context/enter_room_callback_adapter.h"
#include "context/start_delegate.h"
#include "foundation/adapter/av_multi_callback.h"
#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/task/xp_task_base.h"
#include "ids/open_id_manager.h"
#include "room/app/av_multi_app_logic.h"
#include "room/av_core_audio_ctrl.h"
#include "room/av_core_room_multi.h"
#include "room/info/av_room_multi_info.h"
#include "session/base/av_context_services.h"
#include "vision/av_vision_context.h"

namespace nskyz {
namespace av {

class AVContextImpl : public AVCoreContext, public IAVContextServices, public IOpenIDModeSource {
 public:
  // Retry status of a parked enter request.
  static constexpr uint32_t kRetryParked = 2;
  static constexpr uint32_t kRetryResumedAfterStart = 1;
  static constexpr uint32_t kRetryCancelledByExit = 4;
  static constexpr uint32_t kRetryResumedAfterExit = 5;
  static constexpr const char* kVirtualDeviceName = "VIMB Audio Device";
  static constexpr int kRoomNone = 0;
  static constexpr int kRoomEntering = 1;
  static constexpr int kRoomEntered = 2;
  static constexpr int kRoomExiting = 3;
  static constexpr const char* kRepetitiveOperation = "repetitive operation";
  static constexpr const char* kJustInTheState = "just in the state";
  static constexpr const char* kAlreadyInOtherRoom = "already in other room";

  struct EnterRoomRetry {
    bool pending = false;
    AVCoreRoomMulti::EnterParam param;
    AVScopePtr<IAVCoreRoomMultiDelegate> delegate;
    uint32_t retryStatus = 0;
  };

  static AVContextImpl* GetInstance();

  AVCoreAudioCtrl* GetAVCoreAudioCtrl() override;
  AVAudioDeviceMgr* GetAVAudioDeviceMgr() override;
  AVCoreRoomMulti* GetAVCoreRoomMulti() override;
  bool GetAVCoreRoomMulti(AVCoreRoomMulti** out) override;
  AVRoomMultiInfo* GetAVRoomMultiInfo() override;
  int InitSpatializer(const std::string& modelPath) override;
  int Start(const AVContext::StartParam& param, AVCallback* callback) override;
  int Stop() override;
  int Poll() override;
  AVContext::State GetState() override;
  int GetRoomID(std::string& out) override;
  void SetState(AVContext::State state) override;
  void EnterRoom(IAVCoreRoomMultiDelegate* delegate, AVCoreRoomMulti::EnterParam param) override;
  void SetAppVersion(std::string version) override;
  int GetRoomState() override;
  void SetRoomState(int state) override;
  bool GetSession(IDWKSession** out) override;
  bool GetRoomLogic(IDWKRoomLogic** out) override;
  bool GetAudioLogic(IDWKAudioLogic** out) override;
  void AddSessionSink(IDWKSessionSink* sink) override;
  void RemoveSessionSink(IDWKSessionSink* sink) override;
  int SetLogLevel(int fileLevel, int consoleLevel) override;
  int SetLogDir(std::string dir) override;
  std::string GetLogDir() override;
  int AsynStartAudioEngine(bool speakerOn) override;
  int AsynStopAudioEngine() override;
  bool IsStringOpenID() override;

  // ---- Enter parameters from the role configuration (av_context_role.cpp) ----
  // Hands the role's records to the session and its audio logic: before a room is requested and
  // whenever the capture or the room type changes. Nothing without a session or an audio logic.
  void PrepareEncParam();
  // The role type of a room type for the local user (speaker while the capture is on).
  int GetTarnRoleTypeFromRoomType(int roomType);
  std::map<std::string, int> GetRoleInfoByAVControlRole(std::string roleName) override;
  std::string GetRoleNameByRoomType(int roomType) override;
  std::map<std::string, int> GetRoleInfoByRoomType(int roomType) override;
  int GetCodecTypeFromRoomType(int roomType) override;
  // The role configuration the records are drawn from (null before the first start).
  AVCloudTarnEngineCtrl* GetRoleConfig() { return m_cloudEngine.get(); }

  // Ends a start: called by the start delegate (and by Start itself for a later start).
  void Start_OnComplete(int result, const std::string& text);
  // The first start's configuration requests, in the poll after the start.
  void FirstStartRequests(const AVContext::StartParam& param);

  // ---- Advanced parameters (av_context_parameters.cpp) ----
  int SetParameter(const std::string& key, const std::string& value) override;
  // Also the context services of the lower layers; read under the parameter lock.
  std::string GetParameter(const std::string& key) override;
  std::string GetParameterStorage(const std::string& key) override;
  // The hot-word list: comma-separated "word|weight" entries, weights 1 to 10.
  bool CheckHotWorldParam(const std::string& list);
  // Back to the initial stored texts and switches, for tests: nothing in the library resets them.
  void ResetParametersForTest();
  // Moves to the main thread and hands the event to the room delegate, when there is one.
  void OnRoomEvent(int eventId, int code, void* data) override;
  // A room event whose data lives only for the call (the room object's and the room-operator
  // manager's, a Json::Value* or null): handed to the room delegate within the call on the main
  // thread; held behind the enter completion as a copy; dropped off the main thread.
  void OnRoomEventInCall(int eventId, int subType, ::Json::Value* data);

  // A whole signed 32-bit number (blanks around, "+" or "-", decimal or "0x" hexadecimal); `value`
  // is left alone otherwise.
  bool IsIntNumberic(const std::string& text, int& value);
  // The texts the parameter getters answer with: the room's servers, its counts (empty unless a room
  // is entered) and the voice-message output device.
  std::string GetRoomSvrInfo();
  std::string GetRoomNumberofAudioStreams();
  std::string GetRoomAllUserNum();
  std::string GetRoomAccUserNum();
  std::string GetRoomProxyUserNum();
  std::string GetPlayVoiceMessageDeviceType();
  bool IsSpatializerInited() const { return m_spatializerInited; }
  const std::string& GetSpatializerPath() const { return m_spatializerPath; }

  // The room session and the room's info of the current room (set by the enter road; null clears).
  void SetSession(IDWKSession* session);
  // The session with a reference, under the lock (any thread).
  AVScopePtr<IDWKSession> SessionRef();
  void SetRoomMultiInfo(AVRoomMultiInfo* info);

  // The sink the room session is created with.
  IDWKSessionSink* GetSessionSinkMgr() { return m_sinkMgr.get(); }
  // The string-open-id switch, set by its advanced parameter.
  void SetStringOpenID(bool on) { m_isStringOpenID.store(on, std::memory_order_release); }
  // The parked enter request (read by the enter road and by tests).
  EnterRoomRetry& GetEnterRoomRetry() { return m_enterRoomRetry; }
  bool IsStartedFlag() const { return m_startedFlag; }
  // True once a start passed its checks in this process (later starts complete inside the call).
  bool HasStartSequencer() const { return static_cast<bool>(m_contextStart); }
  // Made already: the one-time work of the construction is behind.
  static bool Exists();

  // With a reference for the caller, under the lock; only while started.
  AVCoreAudioCtrl* AcquireAudioCtrl();
  AVRoomMultiInfo* AcquireRoomMultiInfo();

  int InitAudioDevice();
  int UninitAudioDevice();
  int UninitVoiceChanger();
  void CheckAudioVirtualDeviceStateForMac();
  void SetNodeRecordBasicInfo();
  // Stores the description of the current room and its connection for the node report
  // (av_context_room_record.cpp).
  void SetNodeRecordRoomInfo();
  void InitDWKQualityStatisticsAppInfo();

  // ---- Entering and leaving a room, and what happens while in one (av_context_enter.cpp,
  // av_context_exit.cpp, av_context_room_events.cpp) ----
  static constexpr uint64_t kStopExitWaitMs = 5000;
  int ExitRoom() override;
  // The application server's answer: moved to the main thread before anything is touched.
  void EnterRoom_OnSuccess(int result, tag_bi_buf* roomKey, RoomServerInfo* servers, unsigned int count);
  void EnterRoom_OnError(int code, const std::string& text);
  void OnEnterRoomComplete(int result, const std::string& text);
  void OnInitPyxoComplete(int sequence, const std::string& text);
  void OnEnterRoomCompleteInternal(int result, const std::string& text);
  void OnExitRoomComplete();
  void OnExitRoomCompleteInternal(int code, const std::string& text);
  void FillAVAbility(int roomType);
  void SetRelationType(uint16_t type) { m_relationType = type; }
  void SetBussType(uint32_t type) { m_bussType = type; }
  void SetExtraData(std::string data) { m_extraData = std::move(data); }
  int GetEnterErrorCode() { return m_enterResult; }
  std::string GetEnterRetMessesage() { return m_enterMessage; }
  void OnEndpointsUpdateInfo(int eventId, const std::vector<std::string>& ids);
  void AudioLogic_OnDeviceStart(std::string name, int code);
  void AudioLogic_OnDeviceStop(std::string name, int code);
  void OnDisableAudioIssue();
  int SetRangeAudioMode(int mode) override;
  int SetRangeAudioTeamID(int teamId) override;
  void AVContextChangeTeamID_OnCallback(EDWKCALLBACK_RESULT result, int32_t code, const std::string& text,
                                        int64_t teamId);
  int CheckMic() override;
  int CheckMicPermission() override;

  // ---- Speaker age detection and the vision pass-throughs (av_context_age_vision.cpp) ----
  int EnableAgeDectection(bool enable) override;
  int InitAgeDectection(const std::string& modelPath1, const std::string& modelPath2) override;
  std::string WOCommonGetVersion() override;
  // The detector's verdict, on the main thread: room event 408 to the room delegate.
  void AVAgeDectionDelegate_OnCallback(int result, int age);
  KYZ_AV_VISION_OPERATIONS_OVERRIDE

  // The clock Stop's wait for the exit is measured on (the system's by default).
  void SetTickSource(TickSource clock) { m_clock = clock; }
  int GetMemberCounter(int which) const { return m_memberCounters[which]; }
  int GetRangeAudioTeamID() const { return m_teamId; }
  // The number of the latest attempt, which the engine barrier's completion must carry.
  int GetEnterSequence() const { return m_enterSequence.load(); }
  // Steps of the road that hop between threads (called by the road itself).
  void EnterRoom_OnSuccessOnMain(int result, std::string roomKey, std::vector<RoomServerInfo> servers);
  void AsynInitULMKITCore(AVRoomMultiInfo* info, AVMultiAppLogic* logic, int attempt);
  // The room object's enter and exit answers, for the attempt it was made for: dropped on the main
  // thread when a newer attempt has begun.
  void OnRoomEnterAnswer(int attempt, int result, const std::string& text);
  void OnRoomExitAnswer(int attempt, int code, const std::string& text);
  void OnApplyEnterRoomCallbackInternal(IDWKSession* session, AVCoreRoomMulti* room, int attempt);
  void AsyncExitRoomInternal(int attempt);

 protected:
  AVContextImpl();
  ~AVContextImpl() override;

 private:
  // Room events held while the enter completion is held, replayed after it in arrival order.
  struct HeldRoomCall {
    bool endpoints = false;
    int eventId = 0;
    int subEvent = 0;
    void* data = nullptr;
    std::vector<std::string> ids;
    // The copy `data` points at, for an event whose own data dies with its call.
    std::shared_ptr<::Json::Value> ownData;
  };
  void RequestToEnterRoom(bool waitForRoleConfig = true);
  // The role configuration update of the start has ended; a request held for it goes on.
  void OnRoleConfigReady(int result, const std::string& text);
  // The application server answered without room servers.
  void CompleteWithoutServers(int result);
  // Undoes an attempt that failed before the room was entered.
  void RollBackEnter(int result, const std::string& text);
  int RequestToExitRoom(int reason);
  void UninitULMKITCore();
  void ResumeParkedEnterAfterExit();
  // Stop's part: the room left first, waiting at most kStopExitWaitMs on m_clock.
  void ExitRoomBeforeStop();
  void DeliverDeviceState(const std::string& name, bool started);
  void ReplayHeldRoomCalls();
  void SetRoomMulti(AVCoreRoomMulti* room);
  void LogStartBanner();
  void StartWorkerTask();
  void SetUpReports();
  // The first start of the process: the background requests and the local configuration read.
  void FirstStart(const AVContext::StartParam& param);
  // The first start's requests were not sent: it was stopped before its poll. Main thread only.
  bool m_startRequestsPending = false;
  void ResumeParkedEnterRequest(int result, const std::string& text);
  void DropStartCallbacks();
  // The stored parameter texts and their initial values; read and replaced under the parameter lock.
  static std::map<std::string, std::string> DefaultParameters();
  std::string StoredParameter(const std::string& key);
  void StoreParameter(const std::string& key, const std::string& value);
  // The keys SetParameter hands to a component of their own, each with its handler (defined beside
  // SetParameter, where the handlers reach the context's switches).
  struct ParameterHandler;
  static const ParameterHandler kParameterHandlers[];
  // A room count as text while a room is entered and its room object exists; empty otherwise.
  std::string RoomCountText(int (*count)(AVCoreRoomMulti*));

  AVScopePtr<AVMultiCallback> m_startCallbacks;
  AVScopePtr<AVContextStart> m_contextStart;
  StartDelegate<AVContextImpl>* m_startDelegate;  // owned: one reference
  AVScopePtr<AVCallback> m_pyxoInitCallback KYZ_GUARDED_BY(m_lock);
  std::atomic<uint32_t> m_state{AVContext::kStopped};
  std::atomic<uint32_t> m_destroying{0};
  AVScopePtr<AVCoreAudioCtrl> m_audioCtrl KYZ_GUARDED_BY(m_lock);
  AVScopePtr<AVAudioDeviceMgr> m_audioDeviceMgr;
  AVScopePtr<IDWKSession> m_session;
  AVScopePtr<CDWKSessionSinkAdapterMgr> m_sinkMgr;
  AVScopePtr<CDWKSessionSinkAdapter<AVContextImpl>> m_sinkAdapter;
  // Guards m_roomMulti, m_audioCtrl and m_pyxoInitCallback. m_roomInfo and m_session are replaced
  // under it too, on the main thread only: the main thread reads them without it, any other thread
  // only under it (SessionRef, GetAVRoomMultiInfo, AcquireRoomMultiInfo), so they are not marked.
  nskyz::av::CXPLock m_lock;
  AVScopePtr<AVCoreRoomMulti> m_roomMulti KYZ_GUARDED_BY(m_lock);
  AVScopePtr<IAVCoreRoomMultiDelegate> m_roomDelegate;
  AVScopePtr<AVRoomMultiInfo> m_roomInfo;
  AVLogConfig m_logConfig;
  AVReportConfig m_reportConfig;
  AVScopePtr<AVCoreCloudTarnEngineCtrl> m_cloudEngine;
  AVScopePtr<AVConfigExtension> m_configExtension;
  CXPTaskBase* m_workTask = nullptr;  // one reference once fetched
  EnterRoomRetry m_enterRoomRetry;
  std::atomic<int> m_roomState{0};
  bool m_startedFlag = false;
  bool m_inPoll = false;  // main thread only
  bool m_spatializerInited = false;
  std::string m_spatializerPath;
  std::string m_appVersion;
  std::atomic<bool> m_isStringOpenID{false};
  nskyz::av::CXPLock m_parameterLock;  // guards m_parameters
  std::map<std::string, std::string> m_parameters KYZ_GUARDED_BY(m_parameterLock) = DefaultParameters();
  std::atomic<bool> m_stopRecordingWhenPause{false};
  std::atomic<bool> m_lowLatencyOption{false};

  // The room road's members (main thread only, except where the room lock m_lock guards them).
  AVScopePtr<AVMultiAppLogic> m_appLogic;
  AVScopePtr<multi::app::CEnterRoomCallback<AVContextImpl>> m_enterCallback;
  AVScopePtr<AVContextChangeTeamID<AVContextImpl>> m_teamIdCallback;
  AVContextRoomServices m_roomServices{this};
  std::vector<HeldRoomCall> m_heldRoomCalls;
  bool m_enterComplete = false;
  std::atomic<int> m_enterSequence{0};  // read where the room answers
  // An enter request waits for the role configuration download of the start, so that it asks for
  // and checks the codec of the configuration the service gives, not the built-in one.
  AVCallbackOnMainThreadDelegate<AVContextImpl> m_roleConfigDelegate{this, &AVContextImpl::OnRoleConfigReady};
  int m_roleConfigAttempt = 0;  // the attempt held for it; 0 when none (main thread only)
  int m_enterResult = 0;
  std::string m_enterMessage;
  int m_memberCounters[2] = {0, 0};
  int m_rangeAudioMode = 0;
  int m_teamId = 0;
  int m_confirmedTeamId = 0;
  uint16_t m_relationType = 0;
  uint32_t m_bussType = 0;
  std::string m_extraData;
  TickSource m_clock;

  // Speaker age detection and the vision pass-throughs.
  AVScopePtr<AVAgeDectionDelegate<AVContextImpl>> m_ageDelegate;
  AVContextAgeAudioLogic m_ageAudioLogic{this};
  AVVisionContext m_vision;
};

KYZ_AC_CLASS(AVContextImpl);
KYZ_AC_RECORD(AVContextImpl, OnRoomEvent);
KYZ_AC_RECORD(AVContextImpl, FirstStartRequests);
KYZ_AC_RECORD(AVContextImpl, EnterRoom_OnSuccessOnMain);
KYZ_AC_RECORD(AVContextImpl, EnterRoom_OnError);
KYZ_AC_RECORD(AVContextImpl, AsynInitULMKITCore);
KYZ_AC_RECORD(AVContextImpl, OnApplyEnterRoomCallbackInternal);
KYZ_AC_RECORD(AVContextImpl, OnInitPyxoComplete);
KYZ_AC_RECORD(AVContextImpl, OnEnterRoomCompleteInternal);
KYZ_AC_RECORD(AVContextImpl, AsyncExitRoomInternal);
KYZ_AC_RECORD(AVContextImpl, OnRoomEnterAnswer);
KYZ_AC_RECORD(AVContextImpl, OnRoomExitAnswer);
KYZ_AC_RECORD(AVContextImpl, OnExitRoomCompleteInternal);
KYZ_AC_RECORD(AVContextImpl, OnEndpointsUpdateInfo);
KYZ_AC_RECORD(AVContextImpl, AudioLogic_OnDeviceStart);
KYZ_AC_RECORD(AVContextImpl, AudioLogic_OnDeviceStop);
KYZ_AC_RECORD(AVContextImpl, OnDisableAudioIssue);
KYZ_AC_RECORD(AVContextImpl, AVContextChangeTeamID_OnCallback);

}  // namespace av
}  // namespace nskyz
