// sc0x14f_0x150.h: the special-user push 0x14F (body GroupVideoBodyReq field 24,
// S2CPushSpecUserlistReq with its accounts) and its acknowledgement 0x150 (GroupVideoBodyRes with an
// empty field 24: C2 01 00). An account without its fields 1, 2 and 3 is skipped; the entry count
// still counts it.
// Threads: the codec is used on the processor's network task.
#pragma once

#include <cstdint>
#include <vector>

#include "signalling/base/sc_push_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/push/dwk_sc_push_reply_t.h"
#include "signalling/records/user_info.h"

namespace Sc0x14F_0x150 {

constexpr uint32_t kSubCmd = 0x14F;
constexpr uint16_t kReplySubCmd = 0x150;

struct tagDataRecv : tagScPushDataRecv {
  uint16_t wCount = 0;  // accounts in the push, kept or not (at most 65535 counted)
  std::vector<tagUserInfo> users;

 protected:
  ~tagDataRecv() override = default;
};

using tagDataReply = tagEmptyScPushReplyT<kReplySubCmd>;

class CCmdCodec : public CDWKPBCmdCodecT<tagDataReply, tagDataRecv> {
 public:
  bool CodePBBuffer(nskyz::av::CBIBuffer& out) override;
  bool DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* reply) override;
};

}  // namespace Sc0x14F_0x150
