// cs0x20b_0x20c.h: the stop of room sharing, protocol-message command 0x20B with reply 0x20C, tried
// three times. Request body GroupVideoBodyReq{23: CancelConnRoomReq{}} (the three bytes BA 01 00);
// the reply body must hold field 23 (it carries nothing).
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/commands/i_dwk_room_sharing_callback.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

namespace Cs0x20B_0x20C {

constexpr uint16_t kSubCmd = 0x20B;
constexpr uint16_t kReplySubCmd = 0x20C;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}

 protected:
  ~tagDataSend() override = default;
};

using tagDataReply = tagEmptyCsCmdReplyT<kReplySubCmd>;

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob : public CDWKReplyCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKRoomSharingCallback> {
 public:
  CCsCmdJob() : CDWKReplyCmdJobT("StopRoomSharing") {}

  bool StopRoomSharing(IDWKRoomSharingCallback* callback);

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x20B_0x20C
