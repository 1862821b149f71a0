// room_quit_handler.h: CRoomQuitHandler, the quit-room request: it sends 0x11 with the reason
// while the room logic is in the room and its processor connected, and ends the quit on the reply,
// on its time-out or when the connection closes, moving the room logic back to idle and reporting
// once through the room logic's Quit_AsynCallback. A quit is never tried on another server.
//
// A quit that cannot go out (no processor, not connected, the send refused) still leaves the room:
// the room logic goes idle and the caller gets one time-out completion, so that nobody waits for a
// quit that was never sent. A connection reported while the quit's request is with the processor
// is the connection that carries it and changes nothing; only a quit whose request is gone from
// the processor sends it again (without the safe flag). At most one event ends the quit.
// Threads: Quit on the room logic's worker task; OnCsStateChanged and the completion of a re-send
// on the processor's network task; the completion of the first send on the main thread. m_lock
// guards the stage and the request records, never held while the processor, the room logic or a
// callback runs.
#pragma once

#include <cstdint>

#include "foundation/sys/xp_lock.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"
#include "signalling/quit/cs0x11_0x12.h"
#include "signalling/records/room_info.h"
#include "signalling/roomstate/i_dwk_room_quit_callback.h"
#include "signalling/roomstate/room_state_handler.h"

// Why the room is left (sent as u32).
enum QUIT_REASON : int32_t {
  QUIT_REASON_NORMAL = 0,    // the host leaves, a room switch begins or failed
  QUIT_REASON_ERROR = 2,     // the room client leaves after an error
  QUIT_REASON_REDIRECT = 3,  // the origin room of a redirect is left
};

class CRoomQuitHandler
    : public CDWKCsCmdJobT<Cs0x11_0x12::tagDataSend, Cs0x11_0x12::tagDataReply, Cs0x11_0x12::CCmdCodec,
                           IDWKRoomQuitCallback, CRoomStateHandler> {
 public:
  using Send = Cs0x11_0x12::tagDataSend;
  using Reply = Cs0x11_0x12::tagDataReply;

  // Value of the quit path's reply node after a time-out.
  static constexpr int64_t kTimeoutValue = 1005;

  CRoomQuitHandler();

  // True when the request went out; false otherwise (and then, unless the room logic was gone or
  // not in the room, the room logic is idle and the caller has its time-out completion).
  bool Quit(tagRoomInfo* room, QUIT_REASON reason, IDWKRoomQuitCallback* callback);
  void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) override;
  void HandleReplyData(EDWKCALLBACK_RESULT& result, Send* send, Reply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, Send* send, Reply* reply) override;

 protected:
  ~CRoomQuitHandler() override = default;

 private:
  enum class Stage { kIdle, kPending, kDone };

  // Ends the pending quit when `send` is one of its requests (null: whichever); false when
  // another event ended it first.
  bool TakeQuit(Send* send);
  void SetStage(Stage stage);
  // The quit ends without a reply (connection closed, or the request could not go out).
  void EndWithoutReply();
  void Resend();
  void Deliver(ICoreRoomLogic* logic, EDWKCALLBACK_RESULT result, Reply* reply);

  nskyz::av::CXPLock m_lock;  // guards the fields below
  Stage m_eStage KYZ_GUARDED_BY(m_lock) = Stage::kIdle;
  nskyz::av::CScopePtr<Send> m_pSendData KYZ_GUARDED_BY(m_lock);  // the first request
  nskyz::av::CScopePtr<Send> m_pResend KYZ_GUARDED_BY(m_lock);    // its copy sent again, when it was
};
