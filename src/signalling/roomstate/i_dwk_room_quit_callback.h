// i_dwk_room_quit_callback.h: IDWKRoomQuitCallback, the one completion of a quit: the result and
// the reply (null after a time-out, a lost connection or an undecodable reply).
// Threads: called on the host's main thread (the room logic carries it there); the reply is
// borrowed for the call.
#pragma once

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"

class IDWKRoomQuitCallback : public AVObject {
 public:
  virtual void OnCallback(IDWKRoomQuitCallback* self, EDWKCALLBACK_RESULT result,
                          tagCsCmdDataReply* reply) = 0;

 protected:
  ~IDWKRoomQuitCallback() override = default;
};
