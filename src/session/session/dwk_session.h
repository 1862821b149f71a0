// dwk_session.h: CDWKSession, the per-room session. It ties the room's room-logic proxy (made by
// Request, ended after the quit completed), its audio logic and its media-engine bridge (both made
// by Open) together: it requests and quits the room, carries encoded audio from the engine to the
// room logic and from the room logic to the engine (or to the host's custom stream callback),
// fills the ability option of the enter request, forwards the room switch and redirect, and relays
// room-logic, audio-logic and engine events to its session sink on the host's main thread.
//
// Threads:
// - worker task "sdk_task_default": Create, Open, the session's own queued work;
// - host main thread: Request, Close, the switch and redirect operations, the settings, the relays
//   to the session sink;
// - the room connection's network task: received media and server pushes;
// - the engine's threads: outgoing packets and engine events.
// Locks: never nested, never held while the session sink or a caller's callback runs; each guards
// the members marked.
// - m_roomLock: the room-logic proxy and the pending quit callback;
// - m_audioLogicLock: the audio logic;
// - m_engineLock: the media engine, held around the engine calls of the receive path, the QoS push,
//   the ability option and the shutdown (the engine's send thread reaches the room lock under the
//   bridge's sink lock, which the shutdown takes under this one, so the two are never nested);
// - m_sinkLock: the session sink;
// - m_udtLock: the reliable-UDP copy while it is handed to the room logic;
// - m_recvStatLock: the quality component's receive statistic (network task against worker task).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/stat/vjv_sample_stat.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "kyz/kyz_types.h"
#include "roomlogic/proxy/dwk_room_callbacks.h"
#include "roomlogic/proxy/dwk_room_logic_proxy.h"
#include "roomlogic/proxy/dwk_room_sink_delegate.h"
#include "roomlogic/sdk/dwk_sdk.h"
#include "session/audiologic/dwk_audio_logic.h"
#include "session/audiologic/i_core_audio_logic.h"
#include "session/base/audio_sink.h"
#include "session/bridge/multi_media_engine.h"
#include "session/quality/dwk_session_quality.h"
#include "session/quality/i_session_quality_host.h"
#include "session/session/session_companions.h"
#include "transport/command/scope_ptr.h"

class CDWKSession : public IDWKSession,
                    public nskyz::av::IAudioLogicSession,
                    public ISessionQualityHost,
                    public nskyz::av::CAsynCall {
 public:
  using IMultiMediaEngine = nskyz::av::IMultiMediaEngine;
  using CustomStreamCallback = void (*)(_tag_KYZCustomStreamFrame*, void*);

  // The media header in front of every media body: u32 time stamp (host order), type, flag.
  static constexpr uint32_t kMediaHeaderBytes = 6;
  static constexpr uint8_t kStreamAudio = 1;
  static constexpr uint8_t kStreamCustom = 9;
  static constexpr int kUnknownError = 0x10000;
  static constexpr uint64_t kSlowReceiveMs = 501;
  // Engine events the session acts on.
  static constexpr uint32_t kEventMemberSpeaking = 13;
  static constexpr uint32_t kEventSelfSpeaking = 14;
  static constexpr uint32_t kEventDeviceChange = 17;
  static constexpr uint32_t kEventEngineReady = 18;
  static constexpr uint32_t kEventAudioDataNull = 19;
  static constexpr uint32_t kEventAudioDataLess = 20;
  static constexpr int kRoomEventEngineReady = 2000;

  CDWKSession();

  // Registers the factory through which CDWKSDK::CreateSession makes this session (also done when
  // the library loads).
  static void RegisterFactory();

  // ---- Life ----
  bool Create(IDWKSessionSink* sink) override;
  void Open();
  bool Request(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t serverCount, tagDWKAbilityOption* ability,
               const uint8_t* authBuffer, uint32_t authLength, IDWKRoomRequestCallback* callback,
               int roomType);
  // On the session task (queued there from any other thread).
  void AsynRequest(nskyz::av::CScopePtr<tagDWKAbilityOption> ability, IDWKRoomRequestCallback* callback,
                   int roomType);
  void Close(int reason, IDWKRoomQuitCallback* callback);
  // Stops the audio: the audio logic destroyed, the engine's sink detached and its audio shut down.
  void CloseAV();
  bool SetUDTParam(tagSpeciUDTParam* param);

  // ---- Reaching the parts ----
  bool GetRoomLogic(CDWKRoomLogic** out);
  bool GetAudioLogic(IDWKAudioLogic** out);
  bool QueryAudioLogic(IDWKAudioLogic** out) override;
  bool GetCoreAudioLogic(ICoreAudioLogic** out);
  bool QueryCoreAudioLogic(ICoreAudioLogic** out);
  bool GetCoreMediaEngine(IMultiMediaEngine** out);
  EDWKROOM_STATE GetRoomState();

  // ---- Switch and redirect ----
  bool AVRoomIPRedirect(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t serverCount,
                        tagDWKAbilityOption* ability, const uint8_t* authBuffer, uint32_t authLength);
  bool IsRoomRedirecting();
  bool QuitRoomBeforeRoomSwitch();
  bool ResetInterceptReceiveDataState();
  // The first argument is not passed on.
  bool RoomSwitch(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t serverCount,
                  tagDWKAbilityOption* ability, const uint8_t* authBuffer, uint32_t authLength);
  bool IsRoomSwitching();
  bool IsInterceptingReceiveData() const { return m_bInterceptReceiveData.load(); }

  // ---- Engine figures ----
  uint32_t GetAudioEngineErrorCode();
  void GetAudioBreakNum(uint32_t& big, uint32_t& small);
  uint32_t GetRSGroupeFail();
  int InitSpatializer(bool enable, const std::string& modelPath);

  // ---- Role, category and settings ----
  int GetAudioCategory() override;
  int GetRealAudioCategory();
  uint32_t GetTarnRoleTypeFromRoomType(int roomType, uint8_t force) override;
  int GetTarnScene() override { return 3; }
  uint32_t GetTarnRoleType() { return GetTarnRoleTypeFromRoomType(m_nRoomType.load(), 0); }
  void SetRoomType(int roomType);
  int GetRoomType() override { return m_nRoomType.load(); }
  void SetRecvMixStreamCount(int count);
  int GetRecvMixStreamCount() { return m_nRecvMixStreamCount.load(); }
  void SetSpeakerStreamType(int type);
  int GetSpeakerStreamType() { return m_nSpeakerStreamType.load(); }
  void SetWWisePluginMode(int mode) { m_nWWisePluginMode.store(mode); }
  int GetWWisePluginMode() { return m_nWWisePluginMode.load(); }
  void SetDefaultAudienceAudioCategory(int category);
  uint64_t GetSelfTinyId() override;

  // ---- Quality statistics, member counts and the bandwidth estimator (the quality component) ----
  bool SetallUserNum(uint32_t count) override { return m_oQuality.SetallUserNum(count); }
  bool SetaccUserNum(uint32_t count) override { return m_oQuality.SetaccUserNum(count); }
  bool SetproxyUserNum(uint32_t count) override { return m_oQuality.SetproxyUserNum(count); }
  uint32_t GetallUserNum() { return m_oQuality.GetallUserNum(); }
  uint32_t GetaccUserNum() { return m_oQuality.GetaccUserNum(); }
  uint32_t GetproxyUserNum() { return m_oQuality.GetproxyUserNum(); }
  bool SetaudioStreamsNum(uint32_t count) { return m_oQuality.SetaudioStreamsNum(count); }
  uint32_t GetaudioStreamsNumber() { return m_oQuality.GetaudioStreamsNumber(); }
  void DWKQuality_SetAudioStat() { m_oQuality.DWKQuality_SetAudioStat(); }
  void OnRecvAudioKalman(uint32_t length, uint32_t timeStamp, uint32_t nowMs) {
    m_oQuality.OnRecvAudioKalman(length, timeStamp, nowMs);
  }
  uint32_t GetAudioBandwidth() { return m_oQuality.GetAudioBandwidth(); }
  uint32_t GetAudioBandwidthStatus() { return m_oQuality.GetAudioBandwidthStatus(); }
  CDWKSessionQuality& Quality() { return m_oQuality; }

  // ISessionQualityHost
  bool QualityHost_OnHelloBegin(uint32_t* clientTimeMs, uint16_t* appCpu, uint16_t* systemCpu) override;
  bool QualityHost_QueryAudioLogic(ICoreAudioLogic** out) override { return QueryCoreAudioLogic(out); }
  uint32_t QualityHost_GetUserCount(AVObject* sender) override;
  bool QualityHost_GetRoomStat(tagDWKRoomStat* out) override;
  bool QualityHost_SetAudioBandwidth(uint32_t bitsPerSecond) override;
  bool QualityHost_SetAudioNetStatus(uint32_t status) override;
  bool QualityHost_GetAudioQuality(uint64_t& first, uint64_t& second, uint64_t& third) override;
  bool QualityHost_GetAudioBreakNum(uint32_t& big, uint32_t& small) override;

  // ---- Custom data and custom stream ----
  int SendCustomData(const char* data, int length, int repeatCount);
  void resetCustomSeqCache(uint64_t tinyId);
  int StopSendCustomData();
  int SendCustomStreamData(const char* data, int length);
  int SetCustomStreamDataFps(int fps);
  int SetCustomStreamDataCallback(CustomStreamCallback callback, void* user);

  // ---- Ability option ----
  bool FillAbilityOption(tagDWKAbilityOption* option) override;
  bool FillGeneralLimit(stMediaEngineAbilityDef* table, tagDWKAbilityOption* option);

  // ---- Media path and engine events (through CMediaEngineSink) ----
  int OnMESendStreamData(const uint8_t* header, int headerLength, const uint8_t* data, int length,
                         uint32_t field, bool* sentFlag);
  void OnMEEvent(uint32_t index, uint32_t event, uint32_t param0, uint64_t param1);
  void OnMEArqRequest(uint64_t userId, uint32_t count, uint32_t* sequences, uint32_t flag);
  void OnAsyResumePYXO();
  // Queued to the session task from any other thread.
  void AsynCheckUserAudio(uint64_t tinyId);
  // The self-speaking notification's call on the session task, raised without allocating.
  void AsynCheckSelfAudio();
  void AsyncReselectAudioDevice(bool flag);
  void AsyResumePYXO();

  // ---- Room-logic events (through DWKRoomSinkDelegate) ----
  void RoomLogic_OnStateChanged(AVObject* sender, EDWKROOM_STATE oldState, EDWKROOM_STATE newState);
  void RoomLogic_OnUserDelete(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnUserInfoUpdate(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnUserJoin(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnUserPosChanged(AVObject* sender, nskyz::av::bi_array* users);
  void RoomLogic_OnChangeAbilityOption(AVObject* sender, tagDWKAbilityOption* option);
  void RoomLogic_OnHelloBegin(AVObject* sender, tagHelloSend* hello);
  void RoomLogic_OnHelloEnd(AVObject* sender, uint32_t rttMs, uint32_t value);
  void RoomLogic_OnRecvQosPush(AVObject* sender, tagAudioControl* audio, tagVideoControl* video,
                               tagNetControl* net);
  void RoomLogic_OnUserNetStateNotify(AVObject* sender, nskyz::av::bi_array* states);
  void RoomLogic_OnSelfAudioBeSelected(AVObject* sender, uint8_t selected);
  void RoomLogic_OnRecvOtherScPush(AVObject* sender, tagScPushPacketRecv* push);
  void RoomLogic_OnRecvStream(AVObject* sender, tagStreamPacket* packet, int* engineOut);
  void RoomLogic_OnServerRefused(AVObject* sender, uint16_t subCmd, EDWKCSRET_CODE code);
  void RoomLogic_OnConnectBreakup(AVObject* sender);
  void RoomLogic_OnConnectResume(AVObject* sender);
  void RoomLogic_OnServerKickOut(AVObject* sender, uint8_t clientType);
  void RoomLogic_OnRecvIpRedirectScPush(AVObject* sender, const nskyz::av::xp::strutf8& address,
                                        uint32_t value, uint32_t reserved);
  void RoomLogic_OnIpRedirectStatus(int error, int status);
  void RoomLogic_OnRoomSwitchStart();
  void RoomLogic_OnRoomSwitchStatus(int result, uint32_t roomId, int roomType);
  void RoomLogic_OnNeedSyncAudioBanRequest();
  void RoomLogic_OnRoomEvent(AVObject* sender, int eventId, int result, void* data);
  void RoomLogic_OnRoomTypeChanged(AVObject* sender, int oldType, int newType);
  void RoomLogic_OnRoomUserUpdate(AVObject* sender, uint32_t allUsers, uint32_t accUsers,
                                  uint32_t proxyUsers);
  void RoomLogic_OnAudioStreamsNumUpdate(AVObject* sender);
  void RoomLogic_OnUinPositionChanged(uint64_t, float, float, float) {}
  void RoomLogic_OnSelfPositionChanged(const float*, const float*, const float*, const float*, uint32_t) {}

  // ---- Audio-logic events (through CAudioSink) ----
  void AudioLogic_OnDeviceStart(std::string name, int code);
  void AudioLogic_OnDeviceStop(std::string name, int code);
  void AudioLogic_OnUserSwitch(std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                               std::vector<uint64_t> third, std::vector<uint64_t> fourth);
  void AudioLogic_OnDetectAudioDataIssue(uint32_t kind);

  // ---- Quit completion (through CDWKRoomQuitCallback) ----
  void RoomQuit_OnCallback(IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                           tagCsCmdDataReply* reply);
  // On the main thread (always queued).
  void OnRoomQuitCallback(AVObject* hold, int result, nskyz::av::CScopePtr<tagCsCmdDataReply> reply);

  // ---- Relays to the session sink: on the main thread, queued there from any other ----
  void Relay_OnStateChanged(AVObject* hold, EDWKROOM_STATE oldState, EDWKROOM_STATE newState);
  void Relay_OnUserDelete(AVObject* hold, AVScopePtr<nskyz::av::bi_array> users);
  void Relay_OnUserInfoUpdate(AVObject* hold, AVScopePtr<nskyz::av::bi_array> users);
  void Relay_OnUserJoin(AVObject* hold, AVScopePtr<nskyz::av::bi_array> users);
  void Relay_OnUserPosChanged(AVObject* hold, AVScopePtr<nskyz::av::bi_array> users);
  void Relay_OnServerRefused(AVObject* hold, uint16_t subCmd, EDWKCSRET_CODE code);
  void Relay_OnConnectBreakup(AVObject* hold);
  void Relay_OnConnectResume(AVObject* hold, bool queued);
  void Relay_OnServerKickOut(AVObject* hold, uint8_t clientType);
  void Relay_OnSelfAudioBeSelected(AVObject* hold, bool selected);
  void Relay_OnRoomEvent(AVObject* hold, int eventId, int result, void* data);
  void Relay_OnRoomTypeChanged(AVObject* hold, int oldType, int newType);
  void Relay_OnRoomUserUpdate(AVObject* hold, uint32_t allUsers, uint32_t accUsers, uint32_t proxyUsers);
  void Relay_OnAudioStreamsNumUpdate(AVObject* hold);
  void Relay_OnIpRedirect(AVObject* hold, nskyz::av::xp::strutf8 address, uint32_t value, uint32_t reserved);
  void Relay_OnIpRedirectStatus(AVObject* hold, int error, int status, bool queued);
  void Relay_OnRoomSwitchStart(AVObject* hold);
  void Relay_OnRoomSwitchStatus(AVObject* hold, int result, uint32_t roomId, int roomType);
  void Relay_OnNeedSyncAudioBanRequest(AVObject* hold);
  void Relay_OnDeviceStart(AVObject* hold, std::string name, int code);
  void Relay_OnDeviceStop(AVObject* hold, std::string name, int code);
  void Relay_OnUserSwitch(AVObject* hold, std::vector<uint64_t> started, std::vector<uint64_t> stopped,
                          std::vector<uint64_t> third, std::vector<uint64_t> fourth);
  void Relay_OnDetectAudioDataIssue(AVObject* hold, uint32_t kind);
  // A consumed push: it only hops to the main thread.
  void Relay_OnRecvOtherScPush(AVObject* hold);

  // ---- Test seams ----
  // The clock of the proxy (and so of every room logic) the next Request makes.
  void SetTickSource(nskyz::av::TickSource clock) { m_clock = clock; }
  // Packets the receive path counted (audio only, whether played or not), and their bytes.
  uint64_t ReceivedAudioPackets() const { return m_nRecvAudioPackets.load(); }
  uint64_t ReceivedAudioBytes() const { return m_nRecvAudioBytes.load(); }
  bool HasRoomLogicProxy();
  AVScopePtr<CDWKRoomLogicProxy> GetRoomLogicProxy() { return Proxy(); }

 protected:
  ~CDWKSession() override;
  // Makes the media-engine bridge of Open (one reference in *out); tests make their own.
  virtual bool CreateMediaEngine(IMultiMediaEngine** out);

 private:
  using SessionRef = AVScopePtr<CDWKSession>;

  AVObject* Self() { return static_cast<IDWKSession*>(this); }
  AVScopePtr<CDWKRoomLogicProxy> Proxy();
  AVScopePtr<CDWKRoomLogic> CurrentRoomLogic();
  AVScopePtr<CDWKAudioLogic> AudioLogic();
  AVScopePtr<IDWKSessionSink> Sink();
  // Drops the proxy (its Destroy first); returns whether there was one.
  bool DropProxy();
  bool OnSessionTask();
  // True when the call was queued to the main thread (off it, or `always`): the relay returns.
  template <class Record, class... A>
  bool QueueRelay(bool always, const char* name, A&&... args);
  void ReceiveAudio(tagStreamPacket* packet, const uint8_t* body, uint32_t length, int* engineOut);

  nskyz::av::CXPLock m_roomLock;
  AVScopePtr<CDWKRoomLogicProxy> m_pRoomLogicProxy KYZ_GUARDED_BY(m_roomLock);
  AVScopePtr<IDWKRoomQuitCallback> m_pRoomQuitCallback
      KYZ_GUARDED_BY(m_roomLock);  // the caller's, given to Close
  AVScopePtr<CDWKRoomQuitCallback<CDWKSession>> m_pOwnQuitCallback;
  AVScopePtr<CMediaEngineSink<CDWKSession>> m_pMediaEngineSink;
  AVScopePtr<DWKRoomSinkDelegate<CDWKSession>> m_pRoomSinkDelegate;

  nskyz::av::CXPLock m_audioLogicLock;
  AVScopePtr<CDWKAudioLogic> m_pAudioLogic KYZ_GUARDED_BY(m_audioLogicLock);
  AVScopePtr<CAudioSink<CDWKSession>> m_pAudioSink;

  std::atomic<CustomStreamCallback> m_pCustomStreamCallback{nullptr};
  std::atomic<void*> m_pCustomStreamUser{nullptr};
  std::atomic<int> m_nCustomStreamFps{0};

  AVScopePtr<CSessionProxy> m_pSessionProxy;
  // Raised by the engine's capture thread on each speech notification; made once.
  AVScopePtr<nskyz::av::CXPTaskSignal> m_pSelfSpeakingSignal;

  nskyz::av::CXPLock m_engineLock;
  AVScopePtr<IMultiMediaEngine> m_pMMEngine KYZ_GUARDED_BY(m_engineLock);

  nskyz::av::CXPLock m_sinkLock;
  AVScopePtr<IDWKSessionSink> m_pSessionSink KYZ_GUARDED_BY(m_sinkLock);

  nskyz::av::CXPTaskShared m_oTask{0};
  nskyz::av::CXPLock m_udtLock;
  std::unique_ptr<tagSpeciUDTParam> m_pUDTParam KYZ_GUARDED_BY(m_udtLock);

  std::atomic<int> m_nRoomType{-1};
  std::atomic<int> m_nRecvMixStreamCount{12};
  std::atomic<int> m_nAudienceAudioCategory{0};
  std::atomic<int> m_nSpeakerStreamType{0};
  std::atomic<int> m_nWWisePluginMode{0};

  // The quality component's receive statistic is filled on the network task and its window closed
  // on the worker task: this lock makes the two one at a time.
  nskyz::av::CXPLock m_recvStatLock;
  CDWKSessionQuality m_oQuality{this};
  std::atomic<uint64_t> m_nRecvAudioPackets{0};
  std::atomic<uint64_t> m_nRecvAudioBytes{0};
  std::atomic<bool> m_bInterceptReceiveData{false};

  nskyz::av::TickSource m_clock;
};
