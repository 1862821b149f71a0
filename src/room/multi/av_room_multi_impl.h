// av_room_multi_impl.h: AVRoomMultiImpl, the room object of one entered room. The core context makes
// it on the worker task with the room information record, the application-server logic and the room
// session; it registers its session sink with the context, opens the session, asks the session for
// the room, reports the outcome and the exit to its room delegate, keeps the other members under
// their open ids and reports who entered, left or changed media.
// Threads:
// - worker task: made there; RoomLogic_OnHelloBegin and the heartbeat's quality report;
// - host main thread: every other operation and handler (the session relays its notifications
//   there); deleted there.
// Locks:
// - m_delegateLock: the room delegate, written on the main thread under it and read under it on the
//   worker task; the main thread, its only writer, reads it without (MainThreadDelegate).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "endpoint/av_endpoint_impl.h"
#include "foundation/cpu/ze_cpu_monitor.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/av_weak_ptr.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/av_timer.h"
#include "room/app/av_multi_app_logic.h"
#include "room/av_core_room_multi.h"
#include "room/info/av_room_multi_info.h"
#include "room/multi/av_room_context_services.h"
#include "room/multi/av_room_multi_chorus.h"
#include "room/multi/dwk_room_session_sink_adapter.h"
#include "room/multi/room_completion_adapters.h"
#include "room/multi/room_move_adapters.h"
#include "roomlogic/base/room_stat_param.h"
#include "roomlogic/proxy/dwk_room_callbacks.h"
#include "session/bridge/me_audio_stat.h"
#include "session/records/me_aud_param.h"
#include "session/session/dwk_session.h"
#include "signalling/commands/cs0x187_0x188.h"
#include "signalling/commands/cs0x199_0x200.h"
#include "signalling/commands/i_dwk_room_sharing_callback.h"
#include "signalling/records/kyz_c2c_data.h"

namespace Json {
class Value;
}

namespace nskyz {
namespace av {

class IAVCoreRoomMultiDelegate;

// A member's info with its tiny id: the change record of the member operations.
class EndpointInfoInternal : public AVEndpoint::Info {
 public:
  uint64_t tinyId = 0;
};

// The audio figures of the quality report, from the engine's statistics and audio parameters.
struct RoomAudioQuality {
  struct Decoder {
    uint32_t decodeType = 0;
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint64_t tinyId = 0;
  };
  void Fill(const tagMEAudioStatDef& stat, const tagMEAudParam& param);

  uint32_t statusH[4] = {};  // sample rate, channels, encode type, encode bit rate
  uint32_t vad = 0;
  uint32_t statusJ0 = 0;
  uint32_t jitter = 0;
  uint32_t sendBitRate = 0;
  uint32_t sendPacketBitRate = 0;
  std::vector<Decoder> decoders;
  uint32_t decoderCount = 0;
  uint32_t playDelay = 0;
  uint32_t recvLossPercent = 0;
  uint32_t recvBitRate = 0;
  uint32_t arq[10] = {};
  uint32_t netStatus = 0;
  uint32_t bandwidth = 0;
  uint32_t codecValue2 = 0;
  uint32_t codecValue3 = 0;
  uint32_t codecType = 0;
  uint32_t codecValue4 = 0;
  uint8_t aec = 0;
  uint8_t agc = 0;
  uint8_t ains = 0;
  uint32_t rsFecEnabled = 0;
  uint32_t packetSpan = 0;
  uint32_t rsFecValue1 = 0;
  uint32_t rsFecValue2 = 0;
  uint32_t mtu = 0;
  uint32_t jitterMode = 0;
  uint32_t jitterDelays[3] = {};
  uint8_t arqSwitch = 0;
  uint32_t audioCategory = 0;
};

class AVRoomMultiImpl : public AVCoreRoomMulti {
 public:
  // Waiting lists of members whose open id is not known yet.
  enum TINYID_LIST_TYPE : uint32_t { kListJoin = 1, kListUpdate = 2, kListSpeaking = 3 };
  // Parked member records kept per waiting list; older records are dropped beyond it.
  static constexpr uint32_t kMaxParkedRecords = 4096;
  // The data of room event 450.
  struct UserCount {
    uint32_t all = 0;
    uint32_t acc = 0;
    uint32_t proxy = 0;
  };

  // The data of room event 500.
  struct RoomQuality {
    uint32_t weight = 0;
    float loss = 0.0f;   // percent
    uint32_t delay = 0;  // ms
  };
  static constexpr int kQualityRecords = 8;

  // The heartbeat's CPU figures (hundredths of a percent) brought into range.
  static void ClampCpu(uint16_t& appCpu, uint16_t& systemCpu);

  AVRoomMultiImpl(AVRoomMultiInfo* roomInfo, AVMultiAppLogic* appLogic, IDWKSession* session,
                  IAVCoreRoomMultiDelegate* delegate);

  // ---- Life ----
  void Destroy() override;
  bool IsInited() override { return m_inited; }

  // ---- Entering and leaving ----
  void EnterRoom() override;
  int ExitRoom(int reason) override;
  void RoomRequest_OnCallback(IDWKRoomRequestCallback* cb, EDWKCALLBACK_RESULT result,
                              tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom, uint32_t exSdkRoomId,
                              int roomType);
  void OnRoomRequestCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, uint32_t roomId,
                             bool newRoom, uint32_t exSdkRoomId, int roomType);
  int ExitRoomInternal(int code, const std::string& errorInfo);

  // The room object's timers: the quality tips every 15 s once the room was entered (on the main
  // thread).
  void AVTimer_OnTimer(AVTimerCallBack* which);

  // ---- Members ----
  AVEndpoint* FindEndpoint(uint64_t tinyId) override;
  void EndpointsEnter(const std::list<EndpointInfoInternal>& infos, bool notifyExisting);
  void EndpointsExit(const std::list<EndpointInfoInternal>& infos);
  void EndpointsUpdate(const std::list<EndpointInfoInternal>& infos);
  void UpdateSpeakingEndpointList(std::vector<uint64_t> started, std::vector<uint64_t> stopped);
  void TinyId2OpenId(const std::vector<uint64_t>& tinyIds, bi_array* users, TINYID_LIST_TYPE type);
  // An open-id lookup answered (through the open-id adapter, on any thread).
  void OnOpenIDCallback(int result, uint32_t sequence, std::vector<OpenIDInfo>& infos, void* userData);
  void OnOpenIDCallbackInternal();

  // ---- Session notifications (through the session-sink adapter) ----
  void RoomLogic_OnStateChanged(EDWKROOM_STATE oldState, EDWKROOM_STATE newState);
  void RoomLogic_OnUserDelete(bi_array* users);
  void RoomLogic_OnUserInfoUpdate(bi_array* users);
  void RoomLogic_OnUserJoin(bi_array* users);
  void RoomLogic_OnUserDeleteInternal(AVScopePtr<bi_array> users);
  void RoomLogic_OnUserInfoUpdateInternal(AVScopePtr<bi_array> users);
  void RoomLogic_OnUserJoinInternal(AVScopePtr<bi_array> users);
  void RoomLogic_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu);
  void RoomLogic_OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code);
  void RoomLogic_OnConnectBreakup();
  void RoomLogic_OnConnectResume();
  void RoomLogic_OnServerKickOut(uint8_t clientType);
  void RoomLogic_OnSelfAudioBeSelected(bool selected);
  void RoomLogic_OnRoomEvent(int eventId, int result, void* data);
  void RoomLogic_OnRoomTypeChanged(int oldType, int newType);
  void RoomLogic_OnRoomUserUpdate(uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers);
  void RoomLogic_OnAudioStreamsNumUpdate();
  void AudioLogic_OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                               std::vector<uint64_t> third, std::vector<uint64_t> fourth);
  void AudioLogic_OnUserSwitchInternal(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                                       std::vector<uint64_t> third, std::vector<uint64_t> fourth);
  void AudioLogic_OnDetectAudioDataIssue(uint32_t kind);

  // ---- Queries ----
  uint32_t GetRoomId() override;
  int GetEndpointCount() override;
  int GetEndpointList(std::list<std::string>& openIds) override;
  int GetAudioEndpointList(std::list<std::string>& openIds) override;
  int GetNumberofAudioStreams() override;
  // The session's member counts of the last heartbeat reply; 0 outside a room or without a session.
  uint32_t GetAllUserNum() override;
  uint32_t GetAccUserNum() override;
  uint32_t GetProxyUserNum() override;
  AVEndpoint* GetEndpointByIndex(int index) override;
  AVEndpoint* GetEndpointById(const std::string& openId) override;
  int GetRoomType() override;
  // The role type of the session's room type.
  virtual uint32_t GetRoleType();

  // ---- Room type, role and redirect ----
  void ChangeRoomType(uint32_t roomType, AVCallback* callback) override;
  void ChangeRoleByRoomType(int roomType, AVCallback* cb);
  void ChangeAVAbility_ByRoomType_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply);
  void ChangeAuthority_By_RoomTypeChanged_OnCompelete(int result, const std::string& errorInfo);
  void ChangeRoomTypeCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply);
  // Asks the session to reconnect to the room's servers (with `matchTransport`, only those of the
  // last connection's transport); on the main thread.
  void AVRoomIPRedirectInternal(bool matchTransport);

  // ---- Range voice, positions, spatializer lists, sharing, custom data, statistics ----
  void EnableTeam3DVoice(bool enable) override;
  int UpdateAudioRecvRange(int range) override;
  int UpdateSpatializerRecvRange(int range) override;
  int UpdateSelfPosition(int* position, float* axisForward, float* axisRight, float* axisUp) override;
  int UpdateOtherPosition(uint64_t tinyId, int* position) override;
  int AddSameTeamSpatializer(const std::string& tinyIdText) override;
  int RemoveSameTeamSpatializer(const std::string& tinyIdText) override;
  int AddSpatializerBlacklist(const std::string& tinyIdText) override;
  int RemoveSpatializerBlacklist(const std::string& tinyIdText) override;
  int ClearSpatializerBlacklist() override;
  // AV_ERR_INVALID_ARGUMENT for a member id that is not a decimal number.
  int StartRoomSharing(const char* roomId, const char* tinyIdText, const char* authBuffer,
                       int authLength) override;
  int StopRoomSharing() override;
  void CGDWKRoomSharingStartCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply);
  void CGDWKRoomSharingStopCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply);
  int SendCustomData(const char* data, int length, int repeatCount) override;
  int SetCustomStreamDataCallback(CustomStreamDataCallback callback, void* userData) override;
  int StopSendCustomData() override;
  int SendCustomStreamData(const char* data, int length) override;
  bool GetStatisticsParam(StatisticsParam& param) override;

  // ---- Peer data ----
  int SendC2CData(int eventType, KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                  const std::string& data) override;
  void CDWKC2CDATACallback_OnCallback(int id, EDWKCALLBACK_RESULT result, int replyCode,
                                      const std::string& text);
  // Received peer data of the chorus (eventID 0) and of the room-operator messages (eventID 1).
  virtual void HandleChorusC2CData(KYZ_C2CDATA& data, Json::Value& message);
  virtual void HandleRoomManagerData(KYZ_C2CDATA& data, Json::Value& message);

  // ---- Operations of other parts of the room client, not available in this build ----
  void EnsureDC(bool ensureDC) override;
  int AddAudioBlackList(const std::string& tinyIdText) override;
  int RemoveAudioBlackList(const std::string& tinyIdText) override;
  int IsOpenIdInAudioBlackList(const std::string& tinyIdText) override;
  std::string GetQualityTips() override;
  int GetQualityParam(RoomStatParam* param) override;
  // The room logic's record, and with `audio` the engine's audio figures; on the main thread.
  bool GetQualityParam(RoomStatParam* out, RoomAudioQuality* audio);
  // The audio piece of the quality tips, without the engine's own text.
  static std::string AudioTips(const RoomStatParam& stat, const RoomAudioQuality& audio);
  // The room quality of the heartbeat being built (worker task): event 500.
  void UpdateRoomQuality();
  // Event 500's figures of the engine's statistics; over reliable UDP the loss after retransmission.
  static RoomQuality RoomQualityOf(const tagMEAudioStatDef& stat, bool reliableUdp);
  void ReportRoomQuality(const RoomQuality& quality);
  int SetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType, std::list<std::string>& sendList,
                          IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType, std::list<std::string>& recvList,
                          int subEvent) override;
  int GetServerAudioRoute(IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE& sendType, std::list<std::string>& sendList,
                          IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE& recvType,
                          std::list<std::string>& recvList) override;
  int SwitchRoom(const char* roomId, const char* authBuffer, int authLength, bool audioSendEnabled) override;
  int StartChorus(const std::string& tinyIdText) override;
  int StopChorus() override;
  int StartChorusVocalAccompaniment(const std::string& tinyIdText) override;
  int StopChorusVocalAccompaniment() override;
  int CheckAcceptChorus(const std::string& tinyIdText) override;

 protected:
  ~AVRoomMultiImpl() override;

 private:
  using EndpointMap = std::map<uint64_t, AVScopePtr<AVEndpointImpl>>;
  using AuthorityAdapter =
      CRoomCompletionAdapter<AVRoomMultiImpl,
                             &AVRoomMultiImpl::ChangeAuthority_By_RoomTypeChanged_OnCompelete>;
  using AbilityAdapter = CRoomReplyAdapter<AVRoomMultiImpl, IDWKChangeAVAbilityCallback,
                                           &AVRoomMultiImpl::ChangeAVAbility_ByRoomType_OnCallback>;
  using RoomTypeAdapter = CRoomReplyAdapter<AVRoomMultiImpl, IDWKChangeRoomTypeCallback,
                                            &AVRoomMultiImpl::ChangeRoomTypeCallback_OnCallback>;
  using SharingStartAdapter = CRoomReplyAdapter<AVRoomMultiImpl, IDWKRoomSharingCallback,
                                                &AVRoomMultiImpl::CGDWKRoomSharingStartCallback_OnCallback>;
  using SharingStopAdapter = CRoomReplyAdapter<AVRoomMultiImpl, IDWKRoomSharingCallback,
                                               &AVRoomMultiImpl::CGDWKRoomSharingStopCallback_OnCallback>;
  using PeerDataAdapter = CRoomPeerDataAdapter<AVRoomMultiImpl>;
  using OpenIDAdapter = CRoomOpenIDAdapter<AVRoomMultiImpl>;
  using TimerAdapter = CAVTimerCallBack<AVRoomMultiImpl>;
  static constexpr uint32_t kQualityTipsMs = 15000;

  void StartQualityTipsTimer();

  // A new ability option with the client's network type and version, as for entering.
  static CScopePtr<tagDWKAbilityOption> EnterAbilityOption();
  // Room event 400; its data is the room type (a record whose first field it is).
  void RoomTypeEvent(int subType, int roomType);
  // Reports `code` and `text` to `cb` when it is set.
  static void Complete(AVCallback* cb, int code, const std::string& text);

  bool Session(AVScopePtr<CDWKSession>& out) const { return m_session.GetScopePtr(out); }
  AVScopePtr<CDWKRoomLogic> RoomLogic() const;
  void CompleteEnter(int result, const std::string& text);
  // False (with the log line) unless the context's room logic is in the room with an audio logic.
  bool RoomGuard() const;
  // The endpoint under `tinyId` with a reference, or null.
  AVScopePtr<AVEndpointImpl> TakeEndpoint(uint64_t tinyId) const;
  void Report(int eventId, const std::vector<std::string>& ids);
  static EndpointInfoInternal InfoFromUser(const struct tagDWKUserInfo& user);
  // The records of `users` whose open ids are known; the others are parked under `type` and looked up.
  std::list<EndpointInfoInternal> KnownOrPark(bi_array* users, TINYID_LIST_TYPE type);
  void ClearWaiting();
  // The delegate as the main thread, its only writer, may read it without the lock.
  const AVScopePtr<IAVCoreRoomMultiDelegate>& MainThreadDelegate() const KYZ_NO_THREAD_SAFETY_ANALYSIS {
    return m_delegate;
  }

  bool m_inited = true;
  bool m_selfAudioSelected = false;
  bool m_exiting = false;
  bool m_deferredEnter = false;
  int m_exitReason = 0;
  AVScopePtr<IAVCoreRoomMultiDelegate> m_delegate KYZ_GUARDED_BY(m_delegateLock);
  AVWeakPtr<CDWKSession> m_session;
  AVScopePtr<AVRoomMultiInfo> m_roomInfo;
  AVWeakPtr<AVMultiAppLogic> m_appLogic;
  AVScopePtr<CDWKRoomRequestCallback<AVRoomMultiImpl>> m_roomRequestAdapter;
  AVScopePtr<CDWKSessionSinkAdapter<AVRoomMultiImpl>> m_sinkAdapter;
  AVScopePtr<AuthorityAdapter> m_authorityAdapter;
  AVScopePtr<AbilityAdapter> m_abilityAdapter;
  AVScopePtr<RoomTypeAdapter> m_roomTypeAdapter;
  AVScopePtr<SharingStartAdapter> m_sharingStartAdapter;
  AVScopePtr<OpenIDAdapter> m_openIdAdapter;
  AVScopePtr<TimerAdapter> m_qualityTipsCallback;
  AVScopePtr<AVTimer> m_qualityTipsTimer;
  AVScopePtr<SharingStopAdapter> m_sharingStopAdapter;
  std::map<int, AVScopePtr<PeerDataAdapter>> m_peerDataAdapters;
  int m_sharingStartCode = 0;
  int m_sharingStopCode = 0;
  StatisticsParam m_statistics;
  CXPLock m_delegateLock;
  RoomQuality m_qualityRecords[kQualityRecords];
  int m_qualityNext = 0;
  AVScopePtr<AVCallback> m_pendingRoleChange;
  AVScopePtr<AVCallback> m_pendingRoomTypeChange;
  bool m_switching = false;
  int32_t m_roomTypeEvent = 0;
  EndpointMap m_endpoints;
  std::map<uint32_t, AVScopePtr<bi_array>> m_waiting;
  std::list<uint32_t> m_waitingLookups;
  UserCount m_userCount;
  uint32_t m_audioStreams = 0;
  ze_cpu_monitor m_cpuMonitor;

  // ---- Audio black list and server audio routes; the audio control's reach into the room ----
 public:
  // The session's audio logic and room logic with a reference; false / null without them.
  bool QueryCoreAudioLogic(AVScopePtr<ICoreAudioLogic>& out) const;
  AVScopePtr<CDWKRoomLogic> AcquireRoomLogic() const { return RoomLogic(); }
  // Route sub-event types: a host request, the chorus opening and closing its route.
  static constexpr int kRouteSubEventHost = 0;
  static constexpr int kRouteSubEventChorusStart = 2;
  static constexpr int kRouteSubEventChorusEnd = 3;
  // Failed re-sends after which a re-sync gives up and reports the last error.
  static constexpr int kRouteResyncAttempts = 10;
  // Sends the requested route with `subType`; on the main thread.
  void SetServerAudioRouteInner(int subType);
  // The route request's completion, on the completing thread.
  void CDWKChangeAudioBlackListCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply);
  // A route result; on the main thread (posted there from elsewhere).
  void OnAudioRouteEvent(AVObject* source, int subType, int errCode, const std::string& errorInfo);
  // The room logic wants the route re-sent (after a redirect); on the main thread.
  void RoomLogic_OnNeedSyncAudioBanRequest();
  // After each heartbeat, on the main thread: the audio control's microphone check, the re-sync.
  void CheckAudioRouteState();
  // Both routes back to all and no lists (a successful room switch).
  void ResetServerAudioRoutes();
  // The chorus's part: whether a partner is set, and the results of its own route requests.
  bool IsChorusUnderWay() const;
  void OnChorusAudioRouteEvent(int subType, int errCode, const std::string& errorInfo);

 private:
  struct AudioRoute {
    IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE sendType = IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE{2};
    std::list<std::string> sendList;  // tiny id texts
    IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE recvType = IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE{2};
    std::list<std::string> recvList;
  };
  using AudioRouteAdapter = CRoomReplyAdapter<AVRoomMultiImpl, IDWKChangeAudioBlackListCallback,
                                              &AVRoomMultiImpl::CDWKChangeAudioBlackListCallback_OnCallback>;
  // The audio logic for a black-list call, with its failure logs; null when there is none.
  AVScopePtr<ICoreAudioLogic> BlackListLogic(const char* name) const;
  // A request of `subEvent` ended, or failed to go out, with `code` and `text`.
  void RouteRequestDone(int subEvent, int code, const std::string& text);

  AudioRoute m_requestedRoute;  // main thread
  AudioRoute m_confirmedRoute;  // main thread
  // Touched by the completion too.
  std::atomic<bool> m_routeInFlight{false};
  std::atomic<bool> m_routeResync{false};
  std::atomic<bool> m_routeResendOutstanding{false};  // a re-send awaits its completion
  std::atomic<int> m_routeSubEvent{kRouteSubEventHost};
  std::atomic<int> m_routeResyncFailures{0};
  AVScopePtr<AudioRouteAdapter> m_routeAdapter;  // main thread

  // ---- Chorus ----
 public:
  static constexpr int kChorusEvent = 406;
  static constexpr uint32_t kChorusTimerMs = 1000;
  static constexpr uint64_t kChorusSilenceMs = 4000;
  static constexpr int kChorusRouteStart = kRouteSubEventChorusStart;
  static constexpr int kChorusRouteEnd = kRouteSubEventChorusEnd;
  void SendChorusC2Cdata();
  void OnChorusTimerOnMainThread(AVObject* source);
  void OnChorusEvent(AVObject* source, int subType, int errCode, const std::string& errorInfo,
                     const std::string& partner);
  const ChorusInfoStruct& GetChorusInfo() const { return m_chorus; }
  bool IsChorusTimerRunning() const { return m_chorusTimerRunning; }
  // The wall clock of the chorus (ms); empty, the system's.
  void SetChorusTickSource(TickSource clock) { m_chorusClock = clock; }

 protected:
  // Starts or stops the periodic chorus timer whose firings reach OnChorusTimerOnMainThread.
  virtual void RunChorusTimer(bool run);

 private:
  void StartChorusTimer();
  void StopChorusTimer();
  void RestChorusStatus();
  // Asks for the confirmed route again (sub-event 3).
  void CloseChorusRoute();
  uint64_t ChorusNow() const;
  // The partner status and its time stamp from an accepted message.
  void RecordChorusPeer(int status, uint64_t serverTimeStamp);
  ChorusInfoStruct m_chorus;
  TickSource m_chorusClock;
  bool m_chorusTimerRunning = false;
  AVScopePtr<TimerAdapter> m_chorusTimerCallback;
  ChorusTimerHolder m_chorusTimer;

  // ---- Room switch, IP redirect and connection check ----
  // SwitchRoom(roomId, authBuffer, authLength, audioSendEnabled) prepares a switch to the room
  // `roomId` (the host's room id text): 0, or AV_ERR_EXCLUSIVE_OPERATION for the current room, the room being
  // switched to, or a session that cannot leave the current room's media; AV_ERR_INVALID_ARGUMENT for a null
  // id or a negative length. Events 1002 (0 and an empty text on success) and then 400 (sub-type 1, the new
  // type) tell how it ended. EnsureDC(true) checks the connection now and every 5 s; false stops it.
 public:
  void RoomLogic_OnRoomSwitchStart();
  void RoomLogic_OnRoomSwitchStatus(int err, uint32_t newRoomId, int newRoomType);
  void RoomLogic_OnIpRedirect(xp::strutf8 signature, uint32_t redirectType, uint32_t reserved);
  void RoomLogic_OnIpRedirectStatus(int err, int status);
  // The application server's answers for a switch and for a redirect (on the main thread).
  void SwitchRoomRedirect_OnSuccess(int err, tag_bi_buf* key, RoomServerInfo* servers, unsigned int count);
  void SwitchRoomRedirect_OnError(int code, const std::string& message);
  void RedirectRoom_OnSuccess(int err, tag_bi_buf* key, RoomServerInfo* servers, unsigned int count);
  void RedirectRoom_OnError(int code, const std::string& message);
  // Hands the target room's servers to the session; on the main thread.
  void SwitchRoomInternal();
  bool EnsureConnectionInternal();
  bool EnsureDCInternal();
  void RemoveOCInterfaceFromList();
  // What a switch or a connection check has left behind.
  bool IsSwitching() const { return m_switching; }
  const std::string& SwitchingRoomId() const { return switchRoomNewRelationID_; }
  bool IsRedirectNeeded() const { return m_redirectNeeded; }
  bool HasConnectionCheck() const { return static_cast<bool>(m_connectionCheckTimer); }

 private:
  using RedirectAdapter = multi::app::CRedirectRoomCallback<AVRoomMultiImpl>;
  using SwitchAdapter = multi::app::CSwitchRoomRedirectCallback<AVRoomMultiImpl>;
  static constexpr uint32_t kConnectionCheckMs = 5000;

  void MakeMoveAdapters();
  // The room record's servers for the session, in order; with `matchTransport` only those of the
  // transport the last connection used.
  std::vector<tagRoomSvrInfo> SessionServers(bool matchTransport) const;
  void StopConnectionCheck();
  void OnConnectionCheck();
  // Event 1002 with a text that lives until the next one.
  void SwitchEvent(int subType, const std::string& text);
  // A switch that ended: its fields cleared and received audio reaching the engine again.
  void EndSwitch();

  AVScopePtr<RedirectAdapter> m_redirectAdapter;
  AVScopePtr<SwitchAdapter> m_switchAdapter;
  AVScopePtr<TimerAdapter> m_connectionCheckCallback;
  AVScopePtr<AVTimer> m_connectionCheckTimer;
  bool m_redirectNeeded = false;
  std::string switchRoomNewRelationID_;
  std::string m_switchAuthBuffer;
  bool m_switchMicFlag = false;
  std::string m_switchEventText;
};

// The calls the room object posts to the main thread.
KYZ_AC_CLASS(AVRoomMultiImpl);
KYZ_AC_RECORD(AVRoomMultiImpl, OnOpenIDCallbackInternal);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnUserJoinInternal);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnUserInfoUpdateInternal);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnUserDeleteInternal);
KYZ_AC_RECORD(AVRoomMultiImpl, AVRoomIPRedirectInternal);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnSelfAudioBeSelected);
KYZ_AC_RECORD(AVRoomMultiImpl, AudioLogic_OnUserSwitchInternal);
// Audio routes.
KYZ_AC_RECORD(AVRoomMultiImpl, OnAudioRouteEvent);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnNeedSyncAudioBanRequest);
KYZ_AC_RECORD(AVRoomMultiImpl, CheckAudioRouteState);
// Room switch and redirect.
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnRoomSwitchStart);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnRoomSwitchStatus);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnIpRedirect);
KYZ_AC_RECORD(AVRoomMultiImpl, RoomLogic_OnIpRedirectStatus);
KYZ_AC_RECORD(AVRoomMultiImpl, SwitchRoomInternal);

}  // namespace av
}  // namespace nskyz
