// room_pb_request_handler.h: CRoomPBRequestHandler, the enter-room request: it connects the room
// logic's processor when needed, sends 0x109 once the connection stands, and walks on to the next
// server of the room's list (the room logic hands out a processor for it) after a time-out, a lost
// connection or an overload answer, sending the same request there. On success it copies the
// room's identity into the room record, hands the frame-skip tables to the transport statistics
// board and moves the room logic into the room; every final outcome goes once through the room
// logic's Request_AsynCallback.
//
// One request runs as a chain of attempts, one per server: each attempt sends its own copy of the
// request record, so a completion left behind on a processor that was replaced is recognised and
// dropped. At most one event acts on an attempt: the handler works on the host's main thread,
// where the completions arrive (the request is sent with the safe flag), and a reported connection
// state is carried there before it acts; whichever of a lost connection and the completion of the
// request it lost comes first ends the attempt, the other finds it ended.
// Threads: Request on the room logic's worker task; OnCsStateChanged on the processor's network
// task (queued to the main thread); completions on the main thread. m_lock guards the request's
// stage, the attempt and the request record, never held while the processor, the room logic or a
// callback runs.
#pragma once

#include <cstdint>

#include "foundation/result/av_result_codes.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/enter/base_request_handler.h"
#include "signalling/enter/cs0x109_0x10a.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

class CRoomPBRequestHandler
    : public CDWKCsCmdJobT<Cs0x109_0x10A::tagDataSend, Cs0x109_0x10A::tagDataReply, Cs0x109_0x10A::CCmdCodec,
                           IDWKRoomRequestCallback, CBaseRequestHandler> {
 public:
  using Send = Cs0x109_0x10A::tagDataSend;
  using Reply = Cs0x109_0x10A::tagDataReply;

  // Progress nodes of the enter path besides the processor's: the connect of the first server, and
  // the final time-out with no connection made (AV_ERR_UNKNOWN) or no reply (AV_ERR_TIMEOUT).
  static constexpr int kNodeConnectStart = 10901;
  // The server's result code for "overloaded, try the next server".
  static constexpr int32_t kServerOverload = -101;

  CRoomPBRequestHandler();

  bool Request(tagRoomInfo* room, tagDWKAbilityOption* ability, IDWKRoomRequestCallback* callback, int scene,
               long teamId, int gameAudioMode, int roomType) override;
  void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) override;
  void HandleReplyData(EDWKCALLBACK_RESULT& result, Send* send, Reply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, Send* send, Reply* reply) override;

  // A reported connection state, on the main thread.
  void CsStateChanged_OnMain(EDWKCS_STATE oldState, EDWKCS_STATE newState);

 protected:
  ~CRoomPBRequestHandler() override = default;

 private:
  enum class Stage {
    kIdle,         // before Request
    kWaitConnect,  // the attempt's processor is connecting
    kWaitReply,    // the attempt's copy is with the processor
    kDeciding,     // an event ended the attempt; its outcome is being worked out
    kDone,         // delivered (or the room logic is gone)
  };

  // A new copy of the request record for the next send.
  nskyz::av::CScopePtr<Send> NewAttempt() KYZ_REQUIRES(m_lock);
  // Whether `send` is the attempt waiting for its reply.
  bool IsCurrent(Send* send);
  // Ends the waiting attempt when `send` is it (null: whatever attempt is waiting for its
  // connection or its reply); false when another event ended it first.
  bool TakeAttempt(Send* send);
  // Sends the attempt's copy (connection reported); a refusal ends the attempt as a time-out.
  void SendAttempt();
  // The outcome of an ended attempt: the next server, or the final delivery.
  void Finish(EDWKCALLBACK_RESULT result, Reply* reply);
  // A processor for the next server, connecting; false when the list is used up.
  bool NextServer(ICoreRoomLogic& logic, bool afterTimeOut);
  void Deliver(ICoreRoomLogic& logic, EDWKCALLBACK_RESULT result, Reply* reply, uint32_t roomId, bool newRoom,
               uint32_t exSdkRoomId, int roomType);
  void SetStage(Stage stage);

  nskyz::av::CXPLock m_lock;  // guards the fields below
  Stage m_eStage KYZ_GUARDED_BY(m_lock) = Stage::kIdle;
  nskyz::av::CScopePtr<Send> m_pSendData
      KYZ_GUARDED_BY(m_lock);  // the request's values, kept for every attempt
  nskyz::av::CScopePtr<Send> m_pAttempt
      KYZ_GUARDED_BY(m_lock);  // the copy of the attempt waiting for its reply
  // The attempt's processor reported that it is connecting: a connection report before that is one
  // of a processor let go.
  bool m_bConnectingSeen KYZ_GUARDED_BY(m_lock) = false;
  // No send went out on a connection reported as made; tells a final time-out without connection
  // from one without reply.
  bool m_bWaitConnect KYZ_GUARDED_BY(m_lock) = true;
};
