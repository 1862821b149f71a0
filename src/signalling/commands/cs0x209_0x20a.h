// cs0x209_0x20a.h: the start of room sharing (the link to another room), protocol-message command
// 0x209 with reply 0x20A, tried three times. Request body GroupVideoBodyReq{22: ConnRoomReq{1:
// target room id, 2: target user id, 3: the other room's credential}}, all three always present
// (field 3 also when empty); the reply body must hold field 22 (it carries nothing).
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>
#include <string>

#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/commands/i_dwk_room_sharing_callback.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"
#include "signalling/records/req_room_conn_action.h"

namespace Cs0x209_0x20A {

constexpr uint16_t kSubCmd = 0x209;
constexpr uint16_t kReplySubCmd = 0x20A;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  tagReqRoomConnAction action;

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
  CCsCmdJob() : CDWKReplyCmdJobT("StartRoomSharing") {}

  // The action is copied.
  bool StartRoomSharing(tagReqRoomConnAction& action, IDWKRoomSharingCallback* callback);

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x209_0x20A
