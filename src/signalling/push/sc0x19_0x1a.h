// sc0x19_0x1a.h: the member-information push 0x19 and its acknowledgement 0x1A. The push body: u16
// entry count N, the member list's update sequence (u32), N entries of {kind of change u16, tiny id
// u64, media state u8, second state byte u8}, then a u32 (kept, not used); the acknowledgement body
// is one u32 0. The handler is the room's member manager, which derives from CScPushHandler and
// decides in its own HandleRecvData.
// Threads: records and codec are used on the processor's network task.
#pragma once

#include <cstdint>
#include <vector>

#include "signalling/base/sc_push_data.h"
#include "signalling/push/dwk_sc_push_handler_t.h"
#include "signalling/push/dwk_sc_push_reply_t.h"
#include "signalling/records/user_info.h"
#include "transport/command/bi_cmd_codec.h"

namespace Sc0x19_0x1A {

constexpr uint16_t kSubCmd = 0x19;
constexpr uint16_t kReplySubCmd = 0x1A;

struct tagDataRecv : tagScPushDataRecv {
  uint16_t wCount = 0;
  uint32_t dwNewSeq = 0;
  std::vector<tagUserInfo> users;  // in wire order
  uint32_t dwTrailing = 0;

 protected:
  ~tagDataRecv() override = default;
};

using tagDataReply = tagU32ScPushReplyT<kReplySubCmd>;

class CCmdCodec : public CDWKU32AckCodecT<tagDataRecv, tagDataReply> {
 protected:
  void SetDecodeStruct(tagDataReply* send) override;
};

// The member manager's base; it has no sink of its own.
using CScPushHandler = CDWKScPushHandlerT<tagDataRecv, tagDataReply, CCmdCodec, AVObject>;

}  // namespace Sc0x19_0x1A
