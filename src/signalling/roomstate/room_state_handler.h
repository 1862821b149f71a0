// room_state_handler.h: CRoomStateHandler, the base of the enter and quit handlers: the room state
// the handler serves, the room logic it reports to (through the room logic's reference proxy, so
// that a destroyed room logic is never reached) and the room record of its room. The room logic
// installs one handler at a time and passes it every connection state change of its processor.
// Threads: the fields are read and written on the room logic's worker task, the processor's
// network task and the host's main thread; m_lock guards the proxy and the room record pointers.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/obj/av_object.h"
#include "foundation/obj/av_scope_ptr.h"
#include "foundation/obj/ref_object_proxy.h"
#include "foundation/sys/xp_lock.h"
#include "signalling/network/i_dwk_cs_sink.h"
#include "signalling/records/room_info.h"
#include "signalling/roomstate/i_core_room_logic.h"
#include "signalling/roomstate/room_state.h"
#include "transport/command/scope_ptr.h"

using CRoomLogicProxy = nskyz::av::CRefObjectProxy<ICoreRoomLogic>;

class CRoomStateHandler : public AVObject {
 public:
  CRoomStateHandler() = default;

  // Every connection state change of the room logic's processor while the handler is installed.
  virtual void OnCsStateChanged(EDWKCS_STATE oldState, EDWKCS_STATE newState) = 0;

  void SetRoomState(EDWKROOM_STATE state) { m_eRoomState.store(state); }
  EDWKROOM_STATE GetRoomState() const { return m_eRoomState.load(); }

  // Replaces the held proxy (null clears it); the room logic sets it before the handler is used.
  void SetRoomLogic(CRoomLogicProxy* proxy);
  // The room logic with one reference in `out`; false without a proxy or once the room logic is
  // gone (`out` untouched).
  bool GetRoomLogic(ICoreRoomLogic** out);
  // The room logic's room id; 0 without a proxy or once it is gone.
  uint32_t GetRoomID();

 protected:
  ~CRoomStateHandler() override = default;

  // GetRoomLogic into a pointer that holds its reference; null when gone.
  AVScopePtr<ICoreRoomLogic> RoomLogic();
  void SetRoomInfo(tagRoomInfo* room);
  nskyz::av::CScopePtr<tagRoomInfo> RoomInfo();

 private:
  std::atomic<EDWKROOM_STATE> m_eRoomState{EDWKROOM_NONE};
  nskyz::av::CXPLock m_lock;  // guards m_pRoomLogic and m_pRoomInfo (the pointers)
  AVScopePtr<CRoomLogicProxy> m_pRoomLogic KYZ_GUARDED_BY(m_lock);
  nskyz::av::CScopePtr<tagRoomInfo> m_pRoomInfo KYZ_GUARDED_BY(m_lock);
};
