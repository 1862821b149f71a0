// i_dwk_room_sharing_callback.h: IDWKRoomSharingCallback, the completion of the room sharing start
// (0x209) and stop (0x20B).
// Threads: called on the host's main thread; the reply is borrowed for the call and may be null.
#pragma once

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"

class IDWKRoomSharingCallback : public AVObject {
 public:
  virtual void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply) = 0;

 protected:
  ~IDWKRoomSharingCallback() override = default;
};
