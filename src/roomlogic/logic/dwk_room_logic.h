// dwk_room_logic.h: CDWKRoomLogic, the protocol state machine of one voice room on one room
// server. It walks the room's server list (one network processor per entry, in list order), enters
// the room through the enter handler and leaves it through the quit handler, keeps the room state
// and raises every change of it to its room sink, and offers the command entry points the other
// parts of the room logic send through.
//
// Room states: 0 idle, 1 requesting, 3 in the room, 4 quitting. The caller sets 1 before Request;
// the enter handler sets 3 or 0, the quit handler 4 and then 0. While quitting, the session is
// parked in the process's object pool so that it outlives the quit.
//
// Threads: the room logic belongs to the shared worker task "sdk_task_default", where its timers
// fire and where it is deleted; Create, Request, Quit and Destroy are called there (or on any one
// thread at a time before the room logic is shared). The handlers call back from the worker task,
// the processor's network task and the host's main thread; the processor's sink calls come on its
// network task. Request_AsynCallback and Quit_AsynCallback always finish on the main thread.
// m_stateLock guards the room state, m_lock the links below it (sink, session, processor and
// its server index, state handler, reliable-UDP parameters, ability option, parked session); no
// lock is held while a handler, the processor, the session or the sink runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/call/asyn_call.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/xp_task_manager.h"
#include "foundation/sys/tick_source.h"
#include "foundation/timer/xp_timer.h"
#include "roomlogic/base/i_core_session.h"
#include "roomlogic/base/i_dwk_room_sink.h"
#include "roomlogic/logic/dwk_cs_sink_delegate.h"
#include "signalling/ability/dwk_ability_option.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "signalling/quit/room_quit_handler.h"
#include "signalling/records/room_info.h"
#include "signalling/roomstate/i_core_room_logic.h"
#include "signalling/roomstate/room_state_handler.h"
#include "transport/command/scope_ptr.h"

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
  uint32_t GetUDTVersion() const { return kUdtVersion; }
  bool IsUdtSendEnabled() const { return m_bUdtSendEnabled.load() != 0; }

  // The sink of the processor `processorId` (DWKCsSinkDelegate), on its network task. Calls of a
  // processor the room logic has let go are dropped.
  void CsSink_OnCsStateChanged(uint32_t processorId, EDWKCS_STATE oldState, EDWKCS_STATE newState);
  void CsSink_OnRecvScPush(uint32_t processorId, tagScPushPacketRecv* push);
  void CsSink_OnRecvScPBPush(uint32_t processorId, tagPBCmdPacket* packet);
  void CsSink_OnRecvStream(uint32_t processorId, tagStreamPacket* packet, int* audioDelay);
  void CsSink_OnRoomEvent(int eventId, int result, void* data);

  // The room logic's timers fire here, on its task.
  void OnTimer(unsigned int id) override;
  // Deletes the room logic on its task, queued there from any other thread.
  void DeleteObject() override;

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

  std::mutex m_stateLock;  // guards m_eRoomState
  EDWKROOM_STATE m_eRoomState = EDWKROOM_NONE;

  std::mutex m_lock;  // guards the fields up to m_pParkedSession
  AVScopePtr<IDWKRoomSink> m_pRoomSink;
  AVScopePtr<CSessionProxy> m_pSession;
  AVScopePtr<ICoreCsProcessor> m_pCsProcessor;
  uint32_t m_nProcessorId = 0;  // names the current processor; counts up with each one created
  int32_t m_nCurServerIndex = -1;
  std::vector<tagRoomSvrInfo> m_vecServers;
  AVScopePtr<CRoomStateHandler> m_pStateHandler;
  std::unique_ptr<tagSpeciUDTParam> m_pUdtParam;
  nskyz::av::CScopePtr<tagDWKAbilityOption> m_pAbilityOption;
  AVObject* m_pParkedSession = nullptr;  // the session the pool holds for us while quitting

  std::atomic<uint8_t> m_bUdtSendEnabled{0};
  std::atomic<uint64_t> m_exSdkRoomId{0};
  std::atomic<int64_t> m_nTeamId{0};
  std::atomic<int32_t> m_nGameAudioMode{0};
};

KYZ_AC_CLASS(CDWKRoomLogic);
KYZ_AC_RECORD(CDWKRoomLogic, Request_OnMain);
KYZ_AC_RECORD(CDWKRoomLogic, Quit_OnMain);
KYZ_AC_RECORD(CDWKRoomLogic, DeleteObject);
