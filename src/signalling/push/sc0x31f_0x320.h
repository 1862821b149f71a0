// sc0x31f_0x320.h: the IP redirect push 0x31F (body GroupVideoBodyReq field 16, S2CIpRedirectReq:
// the server address and the value beside it, both required) and its acknowledgement 0x320
// (GroupVideoBodyRes with an empty field 16: 82 01 00). The address comes from the room server
// unauthenticated: it is passed on as received, for the room logic to weigh.
// Threads: the codec is used on the processor's network task.
#pragma once

#include <cstdint>

#include "foundation/str/strutf8.h"
#include "signalling/base/sc_push_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/push/dwk_sc_push_reply_t.h"

namespace Sc0x31F_0x320 {

constexpr uint32_t kSubCmd = 0x31F;
constexpr uint16_t kReplySubCmd = 0x320;

struct tagDataRecv : tagScPushDataRecv {
  nskyz::av::xp::strutf8 strSvrAddr;
  uint32_t dwValue = 0;

 protected:
  ~tagDataRecv() override = default;
};

using tagDataReply = tagEmptyScPushReplyT<kReplySubCmd>;

class CCmdCodec : public CDWKPBCmdCodecT<tagDataReply, tagDataRecv> {
 public:
  bool CodePBBuffer(nskyz::av::CBIBuffer& out) override;
  bool DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* reply) override;
};

}  // namespace Sc0x31F_0x320
