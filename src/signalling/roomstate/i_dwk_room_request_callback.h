// i_dwk_room_request_callback.h: IDWKRoomRequestCallback, the one completion of an enter request:
// the result, the reply (null after a time-out or an undecodable reply), and from a successful
// reply the room id, whether the room was made by this request, the ExSDK room id and the room
// type the server applied (zeros otherwise).
// Threads: called on the host's main thread (the room logic carries it there); the reply is
// borrowed for the call.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/network/i_dwk_cs_cmd_callback.h"

class IDWKRoomRequestCallback : public AVObject {
 public:
  virtual void OnCallback(IDWKRoomRequestCallback* self, EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply,
                          uint32_t roomId, bool newRoom, uint32_t exSdkRoomId, int roomType) = 0;

 protected:
  ~IDWKRoomRequestCallback() override = default;
};
