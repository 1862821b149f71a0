// dwk_room_logic_proxy.h: CDWKRoomLogicProxy, which stands between the room session and its room
// logics. It holds up to three: the origin (the room the session is in or entering), a redirect
// logic (the same room on other servers) and a switch logic (another room). It routes the
// session's calls to the current logics, passes their events to the session's sink after
// filtering those of the redirect and switch logics, runs the redirect and room-switch sequences
// on one-shot timers and swaps the new logic into the origin slot when a move succeeds, turns other
// members' offsets into 3D directions for the audio logic, and paces custom stream data.
//
// The address text of a redirect push is only passed to the session's sink, which has the new
// servers fetched from the application server; the proxy never connects to it.
//
// Threads: the proxy belongs to the shared worker task "sdk_task_default", where its timers fire,
// the requests of its redirect and switch logics start and it is deleted. The session calls the
// other operations from its threads; room logics raise their events on theirs, and the proxy
// passes them on synchronously. Request and quit completions, and the callbacks the proxy answers
// itself, run on the host's main thread. m_logicLock guards the three slots and m_sinkLock the
// session's sink, each held only to read or replace a pointer; neither is held while a room logic
// or the sink runs. m_stateLock guards the redirect and switch status and the saved option and
// callback, m_poseLock the self pose. The pacing fields belong to the media engine's sending thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "roomlogic/proxy/dwk_room_callbacks.h"
#include "roomlogic/proxy/dwk_room_sink_delegate.h"
#include "roomlogic/proxy/i_room_logic_proxy.h"
#include "transport/command/scope_ptr.h"

class CDWKRoomLogicProxy : public IRoomLogicProxy, public nskyz::av::CAsynCall, public nskyz::av::CXPTimer {
 public:
  // One-shot timers of the redirect and switch sequences.
  static constexpr uint32_t kTimerRedirectSuccess = 1;
  static constexpr uint32_t kTimerRedirectError = 2;
  static constexpr uint32_t kTimerQuitOrigin = 3;
  static constexpr uint32_t kTimerSwitchStart = 4;
  static constexpr uint32_t kTimerSwitchStatus = 5;
  static constexpr uint32_t kRedirectWaitMs = 100;
  static constexpr uint32_t kSwitchStartWaitMs = 200;
  // The member list of the logic that became the origin is fetched every 20 s, cleared after three
  // failures.
  static constexpr uint32_t kFetchAllIntervalMs = 20000;
  static constexpr uint32_t kFetchAllMaxTimeOut = 3;
  // The audio logic's speaking check after a move.
  static constexpr uint32_t kCheckTimerPeriodMs = 400;
  static constexpr uint32_t kCheckTimerCount = 3;
  // Custom stream data: at most 2048 bytes, 1 to 60 packets a second (25 otherwise).
  static constexpr uint32_t kMaxCustomStreamBytes = 2048;
  static constexpr uint32_t kCustomStreamTooLong = 0x10000;
  static constexpr uint32_t kDefaultCustomStreamFps = 25;
  static constexpr uint32_t kMaxCustomStreamFps = 60;
  static constexpr uint8_t kMediaCustomStream = 9;
  // Redirect status bit: a redirect is under way.
  static constexpr uint32_t kRedirectRunning = 1;
  // The redirect and switch errors.
  static constexpr int kErrorFailed = 2;
  static constexpr int kErrorTimeOut = 3;

  CDWKRoomLogicProxy();

  // The clock of the pacing and of every room logic the proxy creates; set before Create. Left
  // alone it is the system's tick count.
  void SetTickSource(nskyz::av::TickSource clock) { m_clock = clock; }

  // IRoomLogicProxy
  bool Create(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, const uint8_t* sig, uint32_t sigLen,
              CSessionProxy* session, IDWKRoomSink* sink) override;
  void Destroy() override;
  bool Close(QUIT_REASON reason, IDWKRoomQuitCallback* callback) override;
  void removeRoomSink() override;
  bool GetRoomLogic(CDWKRoomLogic** out) override;
  bool IsRoomRedirecting() override;
  bool RoomRedirect(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, tagDWKAbilityOption* option,
                    const uint8_t* sig, uint32_t sigLen) override;
  bool QuitRoomBeforeRoomSwitch() override;
  bool SwitchRoom(tagRoomSvrInfo* servers, uint32_t count, tagDWKAbilityOption* option, const uint8_t* sig,
                  uint32_t sigLen) override;
  int SendCustomData(const char* data, int size, int repeatCount) override;
  void resetCustomSeqCache(uint64_t tinyId) override;
  int StopSendCustomData() override;
  // 0 when sent or dropped by the pacing, 0x10000 for more than 2048 bytes.
  uint32_t SendCustomStreamData(const uint8_t* data, uint32_t length) override;
  int SetCustomStreamDataFps(uint32_t fps) override;
  bool SaveDWKAbilityOption(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback) override;
  void StartHello() override;
  bool SendStream(const uint8_t* head, uint32_t headLen, const uint8_t* data, uint32_t length,
                  uint32_t timeStamp, uint8_t mediaType) override;
  EDWKROOM_STATE GetRoomState() override;
  void SetRoomState(EDWKROOM_STATE state) override;
  bool ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply) override;
  void SetSpecialInfo(EAVSPECIAL_INFO_TYPE type, void* info) override;

  // The slots, each with a reference for the caller; false when empty or `out` is null.
  bool GetOrginRoomLogic(CDWKRoomLogic** out);
  bool GetRedirectRoomLogic(CDWKRoomLogic** out);
  bool GetSwitchRoomLogic(CDWKRoomLogic** out);
  // Replace a slot (null empties it); a logic being destroyed is not stored.
  void SetOrginRoomLogic(CDWKRoomLogic* logic);
  void SetRedirectRoomLogic(CDWKRoomLogic* logic);
  void SetSwitchRoomLogic(CDWKRoomLogic* logic);
  bool IsRoomSwitching();
  uint32_t GetCustomStreamDataFps() const { return m_customStreamFps.load(); }

  // The proxy's own one-shot timers, on its task.
  void OnTimer(unsigned int id) override;
  // Deletes the proxy on its task (queued there from any other thread), its timers killed first.
  void DeleteObject() override;
  // Sets one-shot timer `id` on the proxy's task (queued there from any other thread).
  void AsynSetTimer(uint32_t elapseMs, uint32_t id);

  // The requests of the redirect and switch logics, on the proxy's task.
  void Request_AsyncFire(nskyz::av::CScopePtr<tagDWKAbilityOption> option, IDWKRoomRequestCallback* callback);
  void SwitchRoomRequest_AsyncFire(nskyz::av::CScopePtr<tagDWKAbilityOption> option,
                                   IDWKRoomRequestCallback* callback);
  // Completions the proxy answers itself, on the main thread (queued there). `holder` is the proxy:
  // the queued call keeps it, since the proxy is deleted on its task while the call may still wait.
  void RequestTimeout_SafeCallback(AVObject* holder, IDWKRoomRequestCallback* callback);
  void RoomQuitCallBack_AsyncFire(AVObject* holder, IDWKRoomQuitCallback* callback, int result);

  // The completions of the room logics' requests and quits (CDWKRoomRequestCallback,
  // CDWKRoomQuitCallback), on the main thread.
  void RoomRequest_OnCallback(IDWKRoomRequestCallback* callback, EDWKCALLBACK_RESULT result,
                              tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom, uint32_t exSdkRoomId,
                              int roomType);
  void RoomQuit_OnCallback(IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                           tagCsCmdDataReply* reply);

  // The events of the room logics (DWKRoomSinkDelegate).
  void RoomLogic_OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState, EDWKROOM_STATE newState);
  void RoomLogic_OnUserDelete(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnUserInfoUpdate(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnUserJoin(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnUserPosChanged(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnChangeAbilityOption(AVObject* sender, tagDWKAbilityOption* option);
  void RoomLogic_OnHelloBegin(AVObject* sender, tagHelloSend* send);
  void RoomLogic_OnHelloEnd(AVObject* sender, uint32_t rttMs, uint32_t lossRate);
  void RoomLogic_OnRecvQosPush(AVObject* sender, tagAudioControl* audio, tagVideoControl* video,
                               tagNetControl* net);
  void RoomLogic_OnUserNetStateNotify(AVObject* sender, nskyz::av::bi_array* states);
  void RoomLogic_OnSelfAudioBeSelected(AVObject* sender, uint8_t selected);
  void RoomLogic_OnRecvOtherScPush(AVObject* sender, tagScPushPacketRecv* push);
  void RoomLogic_OnRecvStream(AVObject* sender, tagStreamPacket* packet, int* audioDelay);
  void RoomLogic_OnServerRefused(AVObject* sender, uint16_t subCmd, EDWKCSRET_CODE code);
  void RoomLogic_OnConnectBreakup(AVObject* sender);
  void RoomLogic_OnConnectResume(AVObject* sender);
  void RoomLogic_OnServerKickOut(AVObject* sender, uint8_t clientType);
  void RoomLogic_OnRecvIpRedirectScPush(AVObject* sender, const nskyz::av::xp::strutf8& address,
                                        uint32_t value, uint32_t reserved);
  void RoomLogic_OnIpRedirectStatus(int, int) {}
  void RoomLogic_OnRoomSwitchStart() {}
  void RoomLogic_OnRoomSwitchStatus(int, uint32_t, int) {}
  void RoomLogic_OnNeedSyncAudioBanRequest() {}
  void RoomLogic_OnRoomEvent(AVObject* sender, int eventId, int result, void* data);
  void RoomLogic_OnRoomTypeChanged(AVObject* sender, int oldType, int newType);
  void RoomLogic_OnRoomUserUpdate(AVObject* sender, uint32_t allUsers, uint32_t accUsers,
                                  uint32_t proxyUsers);
  void RoomLogic_OnAudioStreamsNumUpdate(AVObject* sender);
  void RoomLogic_OnUinPositionChanged(uint64_t tinyId, float dx, float dy, float dz);
  void RoomLogic_OnSelfPositionChanged(const float position[3], const float forward[3], const float right[3],
                                       const float up[3], uint32_t range);

 protected:
  ~CDWKRoomLogicProxy() override;

 private:
  using Logic = AVScopePtr<CDWKRoomLogic>;
  using RequestCallback = CDWKRoomRequestCallback<CDWKRoomLogicProxy>;
  using QuitCallback = CDWKRoomQuitCallback<CDWKRoomLogicProxy>;

  Logic Origin();
  Logic Redirect();
  Logic Switch();
  // A slot is named by its member, so the slot itself is touched only under the logic lock.
  Logic Take(Logic CDWKRoomLogicProxy::*slot);
  void Store(Logic CDWKRoomLogicProxy::*slot, CDWKRoomLogic* logic);
  static bool Is(const Logic& logic, AVObject* sender) {
    return logic && static_cast<AVObject*>(logic.get()) == sender;
  }
  static bool InRoom(const Logic& logic) { return logic && logic->GetRoomState() == EDWKROOM_IN_ROOM; }
  AVScopePtr<IDWKRoomSink> SessionSink();
  AVScopePtr<IDWKAudioLogic> AudioLogic();
  // A new logic with the proxy's own sink; null (logged) when Create refuses.
  Logic NewLogic(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, const uint8_t* sig,
                 uint32_t sigLen);
  // Copies the saved text field into `option`; false when nothing was saved.
  bool GetDWKAbilityOption(tagDWKAbilityOption* option);
  bool RedirectRequest(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback);
  bool SwitchRoomRequest(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback);
  void FireRequest(const Logic& logic, bool redirect, tagDWKAbilityOption* option,
                   IDWKRoomRequestCallback* callback);
  // Quits `logic` when it is in the room (its fetch-all timer stopped) or sets it idle when it is
  // requesting; the state it had.
  EDWKROOM_STATE CloseLogic(const Logic& logic, QUIT_REASON reason, IDWKRoomQuitCallback* callback);
  void SetRedirectStatusBit();
  // Queues method Record to the main thread with a reference on the proxy as its holder; nothing
  // (logged) once the proxy is being deleted.
  template <class Record, class... A>
  void QueueOnMain(const char* name, A&&... args);

  void OnRoomRedirectRequestCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, uint32_t roomId,
                                     bool newRoom);
  void OnSwitchRoomRequestCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, uint32_t roomId,
                                   bool newRoom, int roomType);
  void RoomRedirectSuccess(uint32_t waitMs);
  void RoomRedirectError(int code);
  void RoomSwitchSuccess(uint32_t roomId, int roomType);
  void RoomSwitchError(int code);
  void RaiseIpRedirectStatus();
  void OnTimerRedirectSuccess();
  void OnTimerRedirectError();
  void OnTimerQuitOrigin();

  nskyz::av::CXPTaskShared m_task{nskyz::av::XPTaskManager::kDefault};
  nskyz::av::TickSource m_clock;
  AVScopePtr<DWKRoomSinkDelegate<CDWKRoomLogicProxy>> m_pOwnSink;
  AVScopePtr<RequestCallback> m_pRedirectRequestCallback;
  AVScopePtr<RequestCallback> m_pSwitchRequestCallback;
  AVScopePtr<QuitCallback> m_pMovedLogicQuitCallback;
  AVScopePtr<QuitCallback> m_pOriginQuitCallback;
  AVScopePtr<QuitCallback> m_pPreSwitchQuitCallback;

  nskyz::av::CXPLock m_sinkLock;  // guards m_pSessionSink
  AVScopePtr<IDWKRoomSink> m_pSessionSink KYZ_GUARDED_BY(m_sinkLock);
  AVScopePtr<CSessionProxy> m_pSession;  // set by Create

  nskyz::av::CXPLock m_logicLock;  // guards the three slots
  Logic m_pOrigin KYZ_GUARDED_BY(m_logicLock);
  Logic m_pRedirect KYZ_GUARDED_BY(m_logicLock);
  Logic m_pSwitch KYZ_GUARDED_BY(m_logicLock);

  nskyz::av::CXPLock m_stateLock;  // guards the fields up to m_switchRoomType
  bool m_bAbilitySaved KYZ_GUARDED_BY(m_stateLock) = false;
  nskyz::av::tag_bi_stru16 m_savedAbilityText
      KYZ_GUARDED_BY(m_stateLock);  // the option's text field when it had one
  bool m_bAbilityTextSaved KYZ_GUARDED_BY(m_stateLock) = false;
  AVScopePtr<IDWKRoomRequestCallback> m_pSavedRequestCallback KYZ_GUARDED_BY(m_stateLock);
  uint32_t m_redirectStatus KYZ_GUARDED_BY(m_stateLock) = 0;
  int32_t m_redirectError KYZ_GUARDED_BY(m_stateLock) = 0;
  int32_t m_switchResult KYZ_GUARDED_BY(m_stateLock) = -1;
  uint32_t m_switchRoomId KYZ_GUARDED_BY(m_stateLock) = 0;
  int32_t m_switchRoomType KYZ_GUARDED_BY(m_stateLock) = -1;

  // The self pose, written by the room logics' position events.
  nskyz::av::CXPLock m_poseLock;  // guards the pose
  float m_selfPosition[3] KYZ_GUARDED_BY(m_poseLock) = {};
  float m_selfForward[3] KYZ_GUARDED_BY(m_poseLock) = {};
  float m_selfRight[3] KYZ_GUARDED_BY(m_poseLock) = {};
  float m_selfUp[3] KYZ_GUARDED_BY(m_poseLock) = {};
  int32_t m_selfRange KYZ_GUARDED_BY(m_poseLock) = 0;

  // Custom stream pacing (the media engine's sending thread).
  std::atomic<uint32_t> m_customStreamFps{kDefaultCustomStreamFps};
  uint64_t m_lastCustomStreamSend = 0;
  uint64_t m_windowStart = 0;
  uint32_t m_windowFrames = 0;
  uint32_t m_customStreamCalls = 0;
};

KYZ_AC_CLASS(CDWKRoomLogicProxy);
KYZ_AC_RECORD(CDWKRoomLogicProxy, DeleteObject);
KYZ_AC_RECORD(CDWKRoomLogicProxy, AsynSetTimer);
KYZ_AC_RECORD(CDWKRoomLogicProxy, Request_AsyncFire);
KYZ_AC_RECORD(CDWKRoomLogicProxy, SwitchRoomRequest_AsyncFire);
KYZ_AC_RECORD(CDWKRoomLogicProxy, RequestTimeout_SafeCallback);
KYZ_AC_RECORD(CDWKRoomLogicProxy, RoomQuitCallBack_AsyncFire);
