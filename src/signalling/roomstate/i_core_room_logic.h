// i_core_room_logic.h: what the enter and quit handlers need of the room logic that installs them:
// IDWKRoomLogic (the room logic as others see it) and ICoreRoomLogic (what its own handlers and
// jobs call). The room logic implements both; the handlers reach it only through its
// CRefObjectProxy, so a room logic that is gone is never called.
//
// What the handlers rely on:
// - the room logic passes to its installed state handler the connection state changes of its
//   current processor, and of no processor it has let go;
// - CreateCsProcessor moves one entry forward in the room's server list, lets the previous
//   processor go and hands out a processor for the new entry (false, changing nothing, once the
//   list is used up); each entry is tried once, in list order;
// - Request_AsynCallback and Quit_AsynCallback call the caller's callback on the host's main
//   thread, at once when called there, otherwise queued there with references to the callback,
//   the sender and the reply;
// - SetRoomState returns the previous state and does nothing for the state it already has.
// Threads: the handlers call from the room logic's worker task, the processor's network task and
// the host's main thread; every operation here may be called from any of them.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"
#include "signalling/network/i_dwk_cs_processor.h"
#include "signalling/records/room_svr_info.h"
#include "signalling/roomstate/i_dwk_room_quit_callback.h"
#include "signalling/roomstate/i_dwk_room_request_callback.h"
#include "signalling/roomstate/room_state.h"

class CRoomStateHandler;

class IDWKRoomLogic : public AVObject {
 public:
  virtual uint32_t GetRoomID() = 0;
  // The server entry of the current processor; false when there is none.
  virtual bool GetServerInfo(tagRoomSvrInfo* out) = 0;
  virtual EDWKROOM_STATE GetRoomState() = 0;

 protected:
  ~IDWKRoomLogic() override = default;
};

class ICoreRoomLogic : public IDWKRoomLogic {
 public:
  // Returns the previous state.
  virtual EDWKROOM_STATE SetRoomState(EDWKROOM_STATE state) = 0;
  // Installs the handler (one reference taken), or with null removes and releases the installed one.
  virtual void SetStateHandler(CRoomStateHandler* handler) = 0;
  // A processor for the next server entry with one reference in `out` (when not null). The flag
  // only reaches the network diagnosis of the new server: true after a time-out or a lost
  // connection, false after an overload answer.
  virtual bool CreateCsProcessor(bool afterTimeOut, IDWKCsProcessor** out) = 0;
  virtual void Request_AsynCallback(AVObject* self, IDWKRoomRequestCallback* callback,
                                    EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, uint32_t roomId,
                                    bool newRoom, uint32_t exSdkRoomId, int roomType) = 0;
  virtual void Quit_AsynCallback(AVObject* self, IDWKRoomQuitCallback* callback, EDWKCALLBACK_RESULT result,
                                 tagCsCmdDataReply* reply) = 0;

 protected:
  ~ICoreRoomLogic() override = default;
};
