// dwk_room_logic.h: CDWKRoomLogic, the protocol state machine of one voice room on one room
// server. It walks the room's server list (one network processor per entry, in list order), enters
// the room through the enter handler and leaves it through the quit handler, keeps the room state
// and raises every change of it to its room sink, and offers the command entry points the other
// parts of the room logic send through.
//
// In the room it dispatches the server's pushes (acknowledging each after its handling), switches
// the reliable-UDP transport by the server's and the configured parameters, keeps the member list
// and sends the in-room commands, each through a job made at its first use.
//
// Room states: 0 idle, 1 requesting, 3 in the room, 4 quitting. The caller sets 1 before Request;
// the enter handler sets 3 or 0, the quit handler 4 and then 0. While quitting, the session is
// parked in the process's object pool so that it outlives the quit.
//
// In the room it also carries the media both ways (the extensions of every media packet: the
// accompaniment clock, custom data and positions), keeps positions, range and the 3D rules, runs
// the heartbeat cycle with its link watch and keeps the statistics of the room.
//
// Threads: the room logic belongs to the shared worker task "sdk_task_default", where its timers
// fire and where it is deleted; Create, Request, Quit and Destroy are called there (or on any one
// thread at a time before the room logic is shared). The handlers call back from the worker task,
// the processor's network task and the host's main thread; the processor's sink calls come on its
// network task. Request_AsynCallback and Quit_AsynCallback always finish on the main thread.
// m_stateLock guards the room state, m_lock the links below it (sink, session, processor and
// its server index, state handler, member list, reliable-UDP parameters, ability option, parked
// session), m_jobLock the jobs and push handlers made on first use; no lock is held while a
// handler, a job, the processor, the session or the sink runs. SendStream runs on the engine's
// sending thread and CsSink_OnRecvStream on the network task; their locks are named beside the
// members they guard (lock order: m_pkgStatLock before m_customSeqLock).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/stat/vjv_sample_stat.h"
#include "foundation/sys/tick_source.h"
#include "foundation/sys/xp_lock.h"
#include "foundation/timer/xp_timer.h"
#include "roomlogic/base/dwk_room_stat.h"
#include "roomlogic/base/i_core_session.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "roomlogic/base/room_stat_param.h"
#include "roomlogic/logic/dwk_cs_sink_delegate.h"
#include "roomlogic/logic/dwk_room_logic_callbacks.h"
#include "roomlogic/logic/hd_logic_report8.h"
#include "roomlogic/logic/room_quality_report.h"
#include "roomlogic/userinfo/dwk_user_info_mgr.h"
#include "roomlogic/userinfo/i_dwk_user_info_sink.h"
#include "signalling/ability/dwk_ability_option.h"
#include "signalling/commands/cs0x129_0x12a.h"
#include "signalling/commands/cs0x12b_0x12c.h"
#include "signalling/commands/cs0x187_0x188.h"
#include "signalling/commands/cs0x199_0x200.h"
#include "signalling/commands/cs0x1b9_0x1ba.h"
#include "signalling/commands/cs0x209_0x20a.h"
#include "signalling/commands/cs0x20b_0x20c.h"
#include "signalling/commands/cs0x387_0x388.h"
#include "signalling/commands/cs0x403_0x404.h"
#include "signalling/commands/cs0x7b9_0x7ba.h"
#include "signalling/fetch/cs0x0b_0x0c.h"
#include "signalling/hello/hello_job.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "signalling/push/sc0x23_0x24.h"
#include "signalling/push/sc0x2d_0x2e.h"
#include "signalling/push/sc0x62_0x63.h"
#include "signalling/quit/room_quit_handler.h"
#include "signalling/records/audio_control.h"
#include "signalling/records/black_list_action.h"
#include "signalling/records/kyz_c2c_data.h"
#include "signalling/records/net_control.h"
#include "signalling/records/room_info.h"
#include "signalling/records/user_info.h"
#include "signalling/records/video_control.h"
#include "signalling/roomstate/i_core_room_logic.h"
#include "signalling/roomstate/room_state_handler.h"
#include "transport/binary/bi_buffer.h"
#include "transport/command/scope_ptr.h"
#include "transport/reporthook/dwk_room_report_content.h"

// What SetSpecialInfo carries.
enum EAVSPECIAL_INFO_TYPE : int32_t {
  EAVSPECIAL_INFO_TA_TIMESTAMP = 0,  // tagAVSpecialInfoTA: a member's latest audio time stamps
};

struct tagAVSpecialInfoTA {
  uint64_t tinyId = 0;
  uint32_t dwTimeStampA = 0;
  uint32_t dwTimeStampB = 0;
};

class CDWKRoomLogic : public ICoreRoomLogic, public nskyz::av::CAsynCall, public nskyz::av::CXPTimer {
 public:
  // ARQRequest sends at most this many loss records.
  static constexpr uint32_t kMaxArqRecords = 100;
  // The binary commands frame the signature with a one-byte length.
  static constexpr uint32_t kMaxSignatureBytes = 255;
  // The connection section's field of the room-entry result, and its value once a request starts.
  static constexpr uint32_t kConnectEnterErrorCode = 36;
  static constexpr uint64_t kEnterRequestStarted = 10200;
  // The reliable-UDP protocol version of the media path.
  static constexpr uint32_t kUdtVersion = 2;
  // The heartbeat cycle's timers: the 2-second heartbeat (which a server refusal stops), the
  // 4-second packet log and the 500 ms position, custom-data and sync check.
  static constexpr uint32_t kHelloTimerId = 1;
  static constexpr uint32_t kHelloTimerMs = 2000;
  static constexpr uint32_t kLogTimerId = 2;
  static constexpr uint32_t kLogTimerMs = 4000;
  static constexpr uint32_t kCheckTimerId = 3;
  static constexpr uint32_t kCheckTimerMs = 500;
  // Link watch: a stall of more than 30 s without decoded data breaks the link up; then every
  // eighth heartbeat (16 s) again, until the countdown of one hour ends in a kick-out.
  static constexpr uint64_t kDecodeStallMs = 30001;
  static constexpr uint32_t kReconnectCountdown = 1800;
  static constexpr uint32_t kReconnectEvery = 8;
  static constexpr uint32_t kRttSampleLimitMs = 20000;
  // Media: the engine's 6-byte head, a payload of at most 2048 bytes, composed into 4096 bytes.
  static constexpr uint32_t kMediaHeadBytes = 6;
  static constexpr uint32_t kMaxMediaPayloadBytes = 2048;
  static constexpr uint32_t kMediaPacketBytes = 4096;
  static constexpr uint8_t kMediaAudio = 1;
  static constexpr uint8_t kMediaSubVideo = 7;
  static constexpr uint8_t kMediaAudioWithPosition = 10;
  static constexpr uint8_t kMediaPosition = 200;
  static constexpr uint64_t kPositionPacketIntervalMs = 251;
  static constexpr uint64_t kPositionLogIntervalMs = 5001;
  // Custom data: at most 256 bytes; a sender silent for 1001 ms has stopped sending it.
  static constexpr int kMaxCustomDataBytes = 256;
  static constexpr uint64_t kCustomDataIdleMs = 1001;
  static constexpr uint32_t kCustomRewindSeqs = 25;
  static constexpr uint32_t kCustomRewindCount = 11;
  // Senders kept in the per-sender statistics and in the custom-data cache.
  static constexpr size_t kMaxStreamSenders = 1024;
  static constexpr int kAudioRouteEvent = 403;
  static constexpr int kCustomDataEvent = 404;
  // Positions: all three coordinates at this value mean no position; reports at most once a second.
  static constexpr int32_t kNoPosition = 0x7FFFFFFF;
  static constexpr uint64_t kReportIntervalMs = 1001;
  // Receive-channel records fetched at each heartbeat.
  static constexpr uint32_t kMaxRecvChannels = 20;

  // A position in world units.
  struct Position {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    bool operator==(const Position& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Position& o) const { return !(*this == o); }
  };

  CDWKRoomLogic();

  // The clock of the room record, and so of every processor the room logic creates; set before
  // Create. Left alone it is the system's tick count.
  void SetTickSource(nskyz::av::TickSource clock);

  // Keeps the room id, a copy of the signature and the server list; connects nothing. False (with
  // nothing changed) without servers or signature, or for a signature over kMaxSignatureBytes.
  bool Create(uint32_t roomId, tagRoomSvrInfo* servers, uint32_t count, const uint8_t* sig, uint32_t sigLen,
              CSessionProxy* session, IDWKRoomSink* sink);
  // Lets the sink, the session's link, the processor and the parameters go; the handlers still
  // alive reach nothing from now on.
  void Destroy();

  // Enters the room: state 1 is required (the caller sets it). True when the enter handler started;
  // its outcome reaches `callback` on the main thread.
  bool Request(tagDWKAbilityOption* option, IDWKRoomRequestCallback* callback, int scene, int roomType);
  // Leaves the room (state 3 required): sends the quit command, or with reason 2 or 3 and a
  // callback leaves at once without it (the callback gets -2 or -1). True when the room is being
  // or has been left.
  bool Quit(QUIT_REASON reason, IDWKRoomQuitCallback* callback);

  // IDWKRoomLogic, ICoreRoomLogic
  uint32_t GetRoomID() override;
  bool GetServerInfo(tagRoomSvrInfo* out) override;
  EDWKROOM_STATE GetRoomState() override;
  EDWKROOM_STATE SetRoomState(EDWKROOM_STATE state) override;
  void SetStateHandler(CRoomStateHandler* handler) override;
  bool CreateCsProcessor(bool afterTimeOut, IDWKCsProcessor** out) override;
  void Request_AsynCallback(AVObject* sender, IDWKRoomRequestCallback* callback, EDWKCALLBACK_RESULT result,
                            tagCsCmdDataReply* reply, uint32_t roomId, bool newRoom, uint32_t exSdkRoomId,
                            int roomType) override;
  void Quit_AsynCallback(AVObject* sender, IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                         tagCsCmdDataReply* reply) override;

  // Commands through the current processor. SendCsCmd sends the request's raw body as it is; the
  // callback runs on the main thread.
  bool SendCsCmd(tagCsCmdDataSend* send, IDWKCsCmdCallback* callback);
  bool InternalSendCsCmd(tagCsCmdDataSend* send, nskyz::av::CBICmdCodec* codec, bool safeCallback,
                         IDWKCsCmdCallback* callback);
  bool SendCsCmd_RemoveCallback(IDWKCsCmdCallback* callback);
  bool SendUdtCmd(tagCsCmdDataSend* send, IDWKCsCmdCallback* callback);
  // Asks for the resend of `count` (at most kMaxArqRecords) packets of `tinyId`. True also
  // without a processor; false for a null sequence list.
  bool ARQRequest(uint64_t tinyId, uint32_t flag, const uint32_t* seqs, uint32_t count);

  // In-room commands. Each answers whether its job handed the command to the processor; the
  // completion reaches the callback on the main thread.
  bool ChangeAVAbility(tagDWKAbilityOption* option, int roomType, IDWKChangeAVAbilityCallback* callback);
  bool ReportMicStatus(bool micOn, IDWKReportMicStatusCallback* callback);
  bool ChangeBlackList(tagBlackListAction* action, IDWKChangeAudioBlackListCallback* callback);
  // One job per event id. `data` goes out as a JSON object with "eventID" set (text that is no
  // JSON object travels as its "message").
  bool SendC2Cdata(int eventId, nskyz::av::KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                   const std::string& data, IDWKC2CDATACallback* callback);
  bool ChangeRoomType(int roomType, int value, IDWKChangeRoomTypeCallback* callback);
  bool SetGameAudioMode(int mode);
  int GetGameAudioMode() const { return m_nGameAudioMode.load(); }
  // Stores the team id only; it goes out with the next enter request.
  void SetTeamId(long teamId) { m_nTeamId.store(teamId); }
  long GetTeamId() const { return static_cast<long>(m_nTeamId.load()); }
  // Stores and sends the team id; false (the id kept) without a processor.
  bool ChangeTeamID(long teamId, IDWKChangeTeamIDCallBack* callback);
  // Without a team the callback is answered at once (result 0, no reply) and nothing is sent.
  bool GameReport(int x, int y, int z, uint32_t range, IDWKGameReportCallback* callback);

  // The member list. SetFetchAllUserInfoTimer starts the periodic fetch with `intervalMs` (0 stops
  // it) and clears the list after `maxTimeOut` failures in a row.
  bool SetFetchAllUserInfoTimer(uint32_t intervalMs, uint32_t maxTimeOut);
  bool FetchAllUserInfo();
  uint32_t GetUserCount();
  uint32_t GetActiveUserCount();
  bool GetAllUserInfo(nskyz::av::bi_array** out);
  bool GetAllActiveUserInfo(nskyz::av::bi_array** out);
  bool QueryUserInfo(uint64_t tinyId, tagDWKUserInfo** out);
  void ResetAllUserInfo(const std::vector<tagUserInfo>& list);
  void ClearAllUserInfo();

  // Acknowledges a binary push through the current processor.
  bool ReplyScPush(tagScPushPacketRecv* push, tagScPushDataReply* reply);
  // Whether the server's last QoS push switched reliable UDP on; whether a 0x7F push said this
  // client's audio was selected since the flag was last taken (TakeSelfAudioSelected clears it).
  bool IsServerUdtEnabled() const { return m_bServerUdtEnable.load() != 0; }
  bool TakeSelfAudioSelected() { return m_bSelfAudioSelected.exchange(0) != 0; }

  void SetRoomID(uint32_t roomId);
  uint32_t GetLocation();
  void SetLocation(uint32_t location);
  // (ExSDK high word << 32) | room id, computed the first time it is not 0 and kept.
  uint64_t GetExSDKRoomId();
  uint8_t GetAccType();
  // The session with one reference in `out`; false without one or once it is gone.
  bool GetSession(ICoreSession** out);
  // The room record, shared with the processor and the handlers.
  nskyz::av::CScopePtr<tagRoomInfo> GetRoomInfo();
  // The current processor (null before the first and after Destroy).
  AVScopePtr<ICoreCsProcessor> GetCsProcessor();

  // Reliable UDP. SetUDTParam keeps the configured parameters and opens (dwFlag 1 or more) or
  // closes the transport; every new processor gets them again. FillUDTLimit copies them into the
  // option's special UDT parameters (switch on); false without them.
  bool SetUDTParam(tagSpeciUDTParam* param);
  bool FillUDTLimit(tagDWKAbilityOption* option);
  bool IsEnableUDT();
  // The server's reliable-UDP parameters (QoS push): clamped to what the layer takes, handed to
  // the processor and the transport switched by their Enable value.
  void OnReceiveUDTParamPb(tagNetControl* net);
  uint32_t GetUDTVersion() const { return kUdtVersion; }
  bool IsUdtSendEnabled() const { return m_bUdtSendEnabled.load() != 0; }

  // Media out, on the engine's sending thread: `head` (the engine's 6-byte media head) and the
  // payload (at most kMaxMediaPayloadBytes) go to the processor as one packet, audio with its
  // extensions (the accompaniment clock, custom data) and, with 3D voice on, after a position
  // packet at most every kPositionPacketIntervalMs. The processor's result (non-zero: sent); 0
  // when not in the room, without processor or for a packet too long.
  uint32_t SendStream(const uint8_t* head, uint32_t headLen, const uint8_t* data, uint32_t dataLen,
                      uint32_t timeStamp, uint8_t mediaType);
  // Custom data rides on the next `repeatCount` audio packets (-1: all until stopped). 0,
  // AV_ERR_EXCLUSIVE_OPERATION while data is still being sent, AV_ERR_INVALID_ARGUMENT for null data,
  // a size of 0 or above 256, or a count of 0 or below -1.
  int SendCustomData(const char* data, int size, int repeatCount);
  // 0, or AV_ERR_HAS_IN_THE_STATE when nothing is being sent.
  int StopSendCustomData();
  // Forgets what `tinyId` sent; when it had delivered data, an empty event 404 tells the host.
  void resetCustomSeqCache(uint64_t tinyId);
  // Takes over the custom-data state of `other` (a CDWKRoomLogic) when it replaces that room logic.
  int UpdateCustomData(void* other);
  // Room events 404 (NUL-terminated JSON text) and 403 (the route bytes) to the room sink on the
  // main thread; queued there with a copy from any other thread.
  void OnAudioCustomEvent(AVObject* sender, int result, const std::string& json);
  void OnAudioRouteEvent(AVObject* sender, int result, const std::vector<uint8_t>& route);
  // Type EAVSPECIAL_INFO_TA_TIMESTAMP only: a member's latest audio time stamps for the
  // audio/video sync measurement (tagAVSpecialInfoTA).
  void SetSpecialInfo(EAVSPECIAL_INFO_TYPE type, void* info);

  // Positions, range and 3D voice.
  void Enable3DVoice(bool enable) { m_enable3DVoice.store(enable); }
  bool IsEnable3DVoice() const { return m_enable3DVoice.load(); }
  void EnableTeam3DVoice(bool enable) { m_enableTeam3DVoice.store(enable); }
  bool IsEnableTeam3DVoice() const { return m_enableTeam3DVoice.load(); }
  int GetAudioRecvRange();
  // The receive range reported to the server (and given to the spatializer).
  void UpdateAudioRecvRange(int range);
  void UpdateSpatializerRecvRange(int range);
  void UpdateSelfPosition(const int32_t position[3], const float forward[3], const float right[3],
                          const float up[3]);
  // From the first call on, the host supplies the other members' positions and the stream's are
  // ignored.
  void UpdateOtherPosition(uint64_t tinyId, const int32_t position[3]);
  // Reports position and range when a second has passed since the last report.
  void checkUpdateSelfPostion();
  void GameReportCallback_OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, int32_t x,
                                     int32_t y, int32_t z, uint32_t range);
  bool Need3DEffectForce(uint64_t tinyId);
  bool IsInSpatializerBlacklist(uint64_t tinyId);
  // Tiny ids as decimal text: 0, or AV_ERR_INVALID_ARGUMENT (logged) for an id already in (add) or
  // not in (remove).
  int AddSameTeamSpatializer(const char* tinyId);
  int RemoveSameTeamSpatializer(const char* tinyId);
  int AddSpatializerBlacklist(const char* tinyId);
  int RemoveSpatializerBlacklist(const char* tinyId);
  int ClearSpatializerBlacklist();
  // Room sharing through the jobs of 0x209 and 0x20B, made at the first use; the job's result, 0
  // without processor. `roomId` is the other room's id as decimal text.
  int StartRoomSharing(const char* roomId, uint64_t tinyId, const uint8_t* buffer, int length,
                       IDWKRoomSharingCallback* callback);
  int StopRoomSharing(IDWKRoomSharingCallback* callback);

  // The heartbeat cycle: StartHello starts the three timers on the room logic's task (queued
  // there from any other thread).
  void StartHello();
  void AsynStartHello();
  // The completion of the heartbeat, on the processor's network task.
  void Hello_OnCallback(EDWKCALLBACK_RESULT result, tagHelloSend* send, tagHelloReply* reply);
  // Saves the room part of the node report on the room logic's task: the file write may wait for
  // the disk, and the network task carries the media.
  void AsynSaveRoomNodeReport();
  // The 4-second packet log.
  void OutputAudioPkgLog();
  // One audio/video sync sample (ms) into the six buckets.
  void SetAVSyncTime(int diffMs) KYZ_REQUIRES(m_avSyncLock);

  // Statistics: the transport snapshot, the statistics block as of the last heartbeat (false for
  // a null pointer), the quality report's content.
  bool GetStat(tagDWKRoomStat* out);
  bool GetParas(nskyz::av::RoomStatParam* out);
  void GetAVQulityInfo(DWKReportContent::tagDWKAllReportContent* content);
  // Copies the heartbeat record into the statistics block; 1.
  int SaveParas(tagHelloSend* send);
  // Rolls the byte windows and adds one sample to each bit-rate histogram (every heartbeat reply).
  void UpdateReportContent();

  // The sink of the processor `processorId` (DWKCsSinkDelegate), on its network task. Calls of a
  // processor the room logic has let go are dropped.
  void CsSink_OnCsStateChanged(uint32_t processorId, EDWKCS_STATE oldState, EDWKCS_STATE newState);
  void CsSink_OnRecvScPush(uint32_t processorId, tagScPushPacketRecv* push);
  void CsSink_OnRecvScPBPush(uint32_t processorId, tagPBCmdPacket* packet);
  void CsSink_OnRecvStream(uint32_t processorId, tagStreamPacket* packet, int* audioDelay);
  void CsSink_OnRoomEvent(int eventId, int result, void* data);

  // The push handlers' sinks (merged packets, member network states, kick-out).
  void MergePacket_OnNotify(const uint8_t* data, uint32_t length);
  void UserNetState_OnNotify(nskyz::av::bi_array* states);
  void ServerKickOut_OnNotify(uint8_t clientType);
  // The member list's sink (CDWKUserInfoSink).
  void OnNeedFetchAll(Cs0x0B_0x0C::CCsCmdJob** job);
  void OnServerRefused(uint16_t subCmd, EDWKCSRET_CODE code);
  void OnUserDelete(nskyz::av::bi_array* users);
  void OnUserInfoUpdate(nskyz::av::bi_array* users);
  void OnUserJoin(nskyz::av::bi_array* users);
  void OnUserPosChanged(nskyz::av::bi_array* users);
  // The protocol-message push router's host (CScPBPushRouter), on the network task.
  bool HasRoomSink();
  void OnRecvQosPush(tagAudioControl* audio, tagVideoControl* video, tagNetControl* net);
  void OnRecvIpRedirectScPush(nskyz::av::xp::strutf8 address, uint32_t value, uint32_t reserved);
  bool ReplyScPBPush(tagPBCmdPacket* packet, tagScPushDataReply* reply, nskyz::av::CBICmdCodec* codec);
  // Peer data of another member as room event 405 on the main thread (marshalled there with a copy).
  void OnC2CDataEvent(AVObject* sender, int result, int unused, const nskyz::av::KYZ_C2CDATA& data);

  // The room logic's timers fire here, on its task.
  void OnTimer(unsigned int id) override;
  // Deletes the room logic on its task, queued there from any other thread.
  void DeleteObject() override;
  // Stops the heartbeat's timer on the room logic's task.
  void KillHelloTimer();

  // The two completions as they run on the main thread (marshalled there by the two above).
  void Request_OnMain(AVObject* sender, IDWKRoomRequestCallback* callback, EDWKCALLBACK_RESULT result,
                      nskyz::av::CScopePtr<tagCsCmdDataReply> reply, uint32_t roomId, bool newRoom,
                      uint32_t exSdkRoomId, int roomType);
  void Quit_OnMain(AVObject* sender, IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                   nskyz::av::CScopePtr<tagCsCmdDataReply> reply);

 protected:
  ~CDWKRoomLogic() override;

 private:
  using CsSinkDelegate = DWKCsSinkDelegate<CDWKRoomLogic>;

  // The job or push handler in `slot`, made at the first call and linked to the current processor
  // (and to `sinks`).
  // The slot is named by its member, so it is touched only under the job lock.
  template <class T, class... Sinks>
  AVScopePtr<T> Linked(AVScopePtr<T> CDWKRoomLogic::*member, Sinks*... sinks) {
    AVScopePtr<ICoreCsProcessor> processor = GetCsProcessor();
    nskyz::av::CXPLockGuard g(m_jobLock);
    AVScopePtr<T>& slot = this->*member;
    if (!slot) {
      slot.Attach(new T());
      slot->SetCsProcessor(processor.get());
      (slot->SetSink(sinks), ...);
    }
    return slot;
  }
  // Gives every job and push handler made so far the new processor.
  void RelinkJobs(ICoreCsProcessor* processor);
  AVScopePtr<CDWKUserInfoMgr> GetUserInfoMgr();

  AVScopePtr<IDWKRoomSink> GetRoomSink();
  AVScopePtr<CRoomStateHandler> GetStateHandler();
  // Whether `processorId` names the current processor.
  bool IsCurrentProcessor(uint32_t processorId);
  // Opens or closes the reliable-UDP transport on the current processor.
  void SwitchUdt(bool open);
  void ParkSession();
  void UnparkSession();

  nskyz::av::CXPTaskShared m_task{nskyz::av::XPTaskManager::kDefault};
  // The proxy the handlers reach the room logic through; cleared by Destroy.
  AVScopePtr<CRoomLogicProxy> m_pSelfProxy;
  const nskyz::av::CScopePtr<tagRoomInfo> m_pRoomInfo;

  nskyz::av::CXPLock m_stateLock;  // guards m_eRoomState
  EDWKROOM_STATE m_eRoomState KYZ_GUARDED_BY(m_stateLock) = EDWKROOM_NONE;

  // The adapters the processor, the member list and the push handlers call; made by the constructor.
  AVScopePtr<CDWKUserInfoSink<CDWKRoomLogic>> m_pUserInfoSink;
  AVScopePtr<Sc0x23_0x24::CMergePacketSink<CDWKRoomLogic>> m_pMergePacketSink;
  AVScopePtr<Sc0x2D_0x2E::CUserNetStateSink<CDWKRoomLogic>> m_pUserNetStateSink;
  AVScopePtr<Sc0x62_0x63::CServerKickOutSink<CDWKRoomLogic>> m_pServerKickOutSink;

  nskyz::av::CXPLock m_lock;  // guards the fields up to m_pParkedSession
  AVScopePtr<IDWKRoomSink> m_pRoomSink KYZ_GUARDED_BY(m_lock);
  AVScopePtr<CSessionProxy> m_pSession KYZ_GUARDED_BY(m_lock);
  AVScopePtr<ICoreCsProcessor> m_pCsProcessor KYZ_GUARDED_BY(m_lock);
  // Names the current processor; counts up with each one created.
  uint32_t m_nProcessorId KYZ_GUARDED_BY(m_lock) = 0;
  int32_t m_nCurServerIndex KYZ_GUARDED_BY(m_lock) = -1;
  std::vector<tagRoomSvrInfo> m_vecServers KYZ_GUARDED_BY(m_lock);
  AVScopePtr<CRoomStateHandler> m_pStateHandler KYZ_GUARDED_BY(m_lock);
  AVScopePtr<CDWKUserInfoMgr> m_pUserInfoMgr KYZ_GUARDED_BY(m_lock);
  std::unique_ptr<tagSpeciUDTParam> m_pUdtParam KYZ_GUARDED_BY(m_lock);
  nskyz::av::CScopePtr<tagDWKAbilityOption> m_pAbilityOption KYZ_GUARDED_BY(m_lock);
  // The session the pool holds for us while quitting.
  AVObject* m_pParkedSession KYZ_GUARDED_BY(m_lock) = nullptr;

  nskyz::av::CXPLock m_jobLock;  // guards the jobs and push handlers below (the pointers)
  AVScopePtr<Cs0x1B9_0x1BA::CCsCmdJob> m_changeAbilityJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x403_0x404::CCsCmdJob> m_reportMicStatusJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x129_0x12A::CCsCmdJob> m_gameAudioModeJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x12B_0x12C::CCsCmdJob> m_gameReportJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x7B9_0x7BA::CCsCmdJob> m_changeRoomTypeJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x187_0x188::CCsCmdJob> m_changeBlackListJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x387_0x388::CCsCmdJob> m_changeTeamIdJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x209_0x20A::CCsCmdJob> m_startRoomSharingJob KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Cs0x20B_0x20C::CCsCmdJob> m_stopRoomSharingJob KYZ_GUARDED_BY(m_jobLock);
  std::map<int, AVScopePtr<Cs0x199_0x200::CCsCmdJob>> m_c2cJobs KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Sc0x23_0x24::CScPushHandler> m_mergePacketPushHandler KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Sc0x2D_0x2E::CScPushHandler> m_userNetStatePushHandler KYZ_GUARDED_BY(m_jobLock);
  AVScopePtr<Sc0x62_0x63::CScPushHandler> m_serverKickOutPushHandler KYZ_GUARDED_BY(m_jobLock);

  // ---- media (dwk_room_logic_stream.cpp)
  struct tagAVPkgStatistics {
    uint64_t tinyId = 0;
    std::string id;  // printed in the log, left empty
    uint32_t recvAudPkgCnt = 0;
    uint32_t recvVidPkgCnt = 0;
    uint32_t recvSubVidPkgCnt = 0;
  };
  struct CustomDataSeqInfoStruct {
    uint32_t uuid = 0;  // of the last data delivered; 0 for none
    uint32_t senderSeq = 0;
    uint32_t rewindCount = 0;
    uint64_t lastTick = 0;  // ms of the last custom-data entry seen; 0 when idle
  };
  // Received sequences of one kind over all senders: the first minus one (0: unset) and the last.
  struct SeqTracker {
    uint32_t base = 0;
    uint32_t last = 0;
  };
  // What one received packet leaves to do once m_pkgStatLock is released.
  struct RecvFollowUp;

  bool AddExtensions(CTLVCodec& ext);
  bool SendPositionPacket(ICoreCsProcessor* processor, const uint8_t* head, uint32_t timeStamp);
  void TrackSeq(SeqTracker& tracker, uint32_t seq, CVjvSampleStat& lost);
  // The sender's statistics entry, made (and the oldest dropped when full) when absent; false for
  // a new one.
  bool FindOrAddSender(uint64_t tinyId, uint8_t mediaType, tagAVPkgStatistics** out)
      KYZ_REQUIRES(m_pkgStatLock);
  void WalkExtensions(tagStreamPacket* packet, RecvFollowUp& todo);
  // Empties the sender's custom-data entry; true when it had delivered data.
  bool ClearCustomSeq(uint64_t tinyId);
  // One custom-data entry of `sender`; false when it does not read whole.
  bool RecvCustomData(uint64_t sender, uint32_t seq, nskyz::av::CBIPack& value, RecvFollowUp& todo)
      KYZ_REQUIRES(m_customSeqLock);
  void ApplyPositionPacket(tagStreamPacket* packet) KYZ_REQUIRES(m_pkgStatLock);
  AVScopePtr<IDWKAudioLogic> GetAudioLogic();

  // ---- positions (dwk_room_logic_position.cpp)
  void ApplyReceivedPosition(uint64_t sender, uint32_t senderTeam, const Position& position);
  Position RelativeTo(const Position& member);
  void GiveSpatializer(uint64_t tinyId, const Position& relative);
  Position GetSelfPosition();

  // ---- heartbeat and statistics (dwk_room_logic_hello.cpp, dwk_room_logic_stat.cpp)
  void OnCheckTimer();
  void OnHelloTimer();
  void SampleAVSync();
  void FillHelloRecord(tagHelloSend* send, bool udtRecv, const tagUDTLossRate& sendLoss,
                       const tagUDTLossRate& recvLoss, uint32_t lossBeforeArq, uint32_t arqTotal,
                       uint32_t arqReal, uint32_t downFourth);
  void WatchLink();
  void AfterHelloReply(tagHelloReply* reply);

  AVScopePtr<CHelloInfo> m_pHelloInfo;  // made by the constructor; the media paths count into it
  AVScopePtr<CHelloCallback<CDWKRoomLogic>> m_pHelloCallback;
  AVScopePtr<CDWKGameReportCallback<CDWKRoomLogic>> m_pGameReportCallback;
  // The room logic's task only.
  AVScopePtr<Cs0x115_0x116::CCsCmdJob> m_helloJob;
  uint32_t m_reconnectCountdown = kReconnectCountdown + 1;
  bool m_bReconnectMode = false;
  uint8_t m_bLastSelfAudioSelected = 0;

  nskyz::av::CXPLock m_transportLock;  // guards m_stat
  tagDWKRoomStat m_stat KYZ_GUARDED_BY(m_transportLock);

  nskyz::av::CXPLock m_avSyncLock;  // guards the sync members below
  std::map<uint64_t, uint32_t> m_avSyncTsA KYZ_GUARDED_BY(m_avSyncLock);
  std::map<uint64_t, uint32_t> m_avSyncTsB KYZ_GUARDED_BY(m_avSyncLock);
  int32_t m_avSyncMax[4] KYZ_GUARDED_BY(m_avSyncLock) = {};
  uint32_t m_avSyncIndex KYZ_GUARDED_BY(m_avSyncLock) = 0;
  uint32_t m_avSyncBuckets[IRoomQualityReport::kSyncBuckets] KYZ_GUARDED_BY(m_avSyncLock) = {};
  uint32_t m_avSyncCount KYZ_GUARDED_BY(m_avSyncLock) = 0;
  uint32_t m_avSyncOverRun[tagAVSyncReferences::kPairs] KYZ_GUARDED_BY(m_avSyncLock) = {};
  uint32_t m_avSyncOverRunMax[tagAVSyncReferences::kPairs] KYZ_GUARDED_BY(m_avSyncLock) = {};

  // Packets sent since the last 4-second log (the sending thread counts, the log clears).
  std::atomic<uint32_t> m_sendAudPkgCnt{0};
  std::atomic<uint32_t> m_sendVidPkgCnt{0};
  std::atomic<uint32_t> m_sendSubVidPkgCnt{0};
  // Byte windows (payload lengths) and loss counts, rolled at every heartbeat reply. Each has one
  // adding thread: the sending thread, the network task (under m_pkgStatLock) or the reply.
  CVjvSampleStat m_audioSendStat{false};
  CVjvSampleStat m_videoSendStat{false};
  CVjvSampleStat m_totalSendStat{false};
  CVjvSampleStat m_audioRecvStat{false};
  CVjvSampleStat m_videoRecvStat{false};
  CVjvSampleStat m_totalRecvStat{false};
  CVjvSampleStat m_audioLostStat{false};
  CVjvSampleStat m_videoLostStat{false};
  CVjvSampleStat m_rttStat{false};

  nskyz::av::CXPLock m_histogramLock;  // guards the twelve histograms
  CHDLogicAudioBitRateReport8 m_audioSendBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAudioBitRateReport8 m_audioRecvBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAudioLossPktRateReport8 m_audioSendLoss KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAudioLossPktRateReport8 m_audioRecvLoss KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVBitRateReport8 m_totalSendBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVBitRateReport8 m_totalRecvBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVLossPktRateReport8 m_totalSendLoss KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVLossPktRateReport8 m_totalRecvLoss KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVBitRateReport8 m_videoSendBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVBitRateReport8 m_videoRecvBitRate KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVLossPktRateReport8 m_videoSendLoss KYZ_GUARDED_BY(m_histogramLock);
  CHDLogicAVLossPktRateReport8 m_videoRecvLoss KYZ_GUARDED_BY(m_histogramLock);

  nskyz::av::CXPLock m_reportLock;  // guards m_roomStatParam and the server's reliable-UDP report values
  nskyz::av::RoomStatParam m_roomStatParam KYZ_GUARDED_BY(m_reportLock);
  uint32_t m_qosSendQueue KYZ_GUARDED_BY(m_reportLock) = 0;
  uint32_t m_qosRecvQueue KYZ_GUARDED_BY(m_reportLock) = 0;
  uint32_t m_qosMode KYZ_GUARDED_BY(m_reportLock) = 0;

  nskyz::av::CXPLock m_customSendLock;  // guards the outgoing custom data and its uuid
  // The value of the custom-data entry: uuid, size, bytes.
  std::vector<uint8_t> m_customDataPack KYZ_GUARDED_BY(m_customSendLock);
  std::atomic<int32_t> m_customRepeatCount{0};  // written under m_customSendLock
  uint32_t m_customDataUuid KYZ_GUARDED_BY(m_customSendLock);

  nskyz::av::CXPLock m_customSeqLock;  // guards the receive cache and buffer
  std::map<uint64_t, CustomDataSeqInfoStruct> m_customSeqCache KYZ_GUARDED_BY(m_customSeqLock);
  std::vector<char> m_customRecvBuf KYZ_GUARDED_BY(m_customSeqLock);

  // Guards the per-sender statistics and the trackers; held while receiving.
  nskyz::av::CXPLock m_pkgStatLock;
  std::vector<tagAVPkgStatistics> m_pkgStatistics KYZ_GUARDED_BY(m_pkgStatLock);  // in order of first packet
  SeqTracker m_audioSeq KYZ_GUARDED_BY(m_pkgStatLock);
  SeqTracker m_videoSeq KYZ_GUARDED_BY(m_pkgStatLock);
  uint64_t m_lastPositionLogTick KYZ_GUARDED_BY(m_pkgStatLock) = 0;

  uint64_t m_lastPositionPacketTick = 0;  // the sending thread only

  std::atomic<bool> m_enable3DVoice{false};
  std::atomic<bool> m_enableTeam3DVoice{false};
  std::atomic<bool> m_bLocalOtherPositions{false};
  nskyz::av::CXPLock m_positionLock;  // guards the positions, ranges and report ticks below
  std::map<uint64_t, Position> m_otherPositions KYZ_GUARDED_BY(m_positionLock);
  Position m_selfPosition KYZ_GUARDED_BY(m_positionLock);
  Position m_ackPosition KYZ_GUARDED_BY(m_positionLock);
  int32_t m_ackRange KYZ_GUARDED_BY(m_positionLock) = 0;
  int32_t m_recvRange KYZ_GUARDED_BY(m_positionLock) = 0;
  int64_t m_spatializerRange KYZ_GUARDED_BY(m_positionLock) = 0;
  uint64_t m_lastPositionReportTick KYZ_GUARDED_BY(m_positionLock) = 0;
  uint64_t m_lastRangeReportTick KYZ_GUARDED_BY(m_positionLock) = 0;
  nskyz::av::CXPLock m_spatializerLock;  // guards the two lists
  std::vector<uint64_t> m_spatializerBlacklist KYZ_GUARDED_BY(m_spatializerLock);
  std::vector<uint64_t> m_sameTeamSpatializers KYZ_GUARDED_BY(m_spatializerLock);

  std::atomic<uint8_t> m_bSelfAudioSelected{0};
  std::atomic<uint8_t> m_bServerUdtEnable{0};
  std::atomic<uint8_t> m_bUdtSendEnabled{0};
  std::atomic<uint64_t> m_exSdkRoomId{0};
  std::atomic<int64_t> m_nTeamId{0};
  std::atomic<int32_t> m_nGameAudioMode{0};
};

KYZ_AC_CLASS(CDWKRoomLogic);
KYZ_AC_RECORD(CDWKRoomLogic, Request_OnMain);
KYZ_AC_RECORD(CDWKRoomLogic, Quit_OnMain);
KYZ_AC_RECORD(CDWKRoomLogic, DeleteObject);
KYZ_AC_RECORD(CDWKRoomLogic, KillHelloTimer);
KYZ_AC_RECORD(CDWKRoomLogic, OnC2CDataEvent);
KYZ_AC_RECORD(CDWKRoomLogic, OnAudioCustomEvent);
KYZ_AC_RECORD(CDWKRoomLogic, OnAudioRouteEvent);
KYZ_AC_RECORD(CDWKRoomLogic, AsynStartHello);
KYZ_AC_RECORD(CDWKRoomLogic, AsynSaveRoomNodeReport);
