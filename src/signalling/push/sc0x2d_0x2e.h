// sc0x2d_0x2e.h: the members' network-state push 0x2D and its acknowledgement 0x2E. The push body:
// u16 entry count N, N entries of {tiny id u64, uplink loss u16, uplink delay u32}, then a u32
// (kept, not used); the acknowledgement body is one u32 0. The handler hands the entries, in wire
// order, to its sink as an array of tagDWKUserNetState; a push without entries is acknowledged and
// not handed on.
// Threads: records, codec and handler run on the processor's network task; the sink is notified
// there, with the array borrowed for the call.
#pragma once

#include <cstdint>
#include <vector>

#include "signalling/base/sc_push_data.h"
#include "signalling/push/dwk_push_sink_t.h"
#include "signalling/push/dwk_sc_push_handler_t.h"
#include "signalling/push/dwk_sc_push_reply_t.h"
#include "signalling/records/dwk_user_net_state.h"
#include "transport/binary/bi_object.h"
#include "transport/command/bi_cmd_codec.h"
#include "transport/command/scope_ptr.h"

namespace Sc0x2D_0x2E {

constexpr uint16_t kSubCmd = 0x2D;
constexpr uint16_t kReplySubCmd = 0x2E;

struct tagDataRecv : tagScPushDataRecv {
  std::vector<nskyz::av::CScopePtr<tagDWKUserNetState>> states;
  uint32_t dwTrailing = 0;

 protected:
  ~tagDataRecv() override = default;
};

using tagDataReply = tagU32ScPushReplyT<kReplySubCmd>;

class CCmdCodec : public CDWKU32AckCodecT<tagDataRecv, tagDataReply> {
 protected:
  void SetDecodeStruct(tagDataReply* send) override;
};

// The members' states.
using IUserNetStateSink = IDWKPushSinkT<nskyz::av::bi_array*>;
// The owner's adapter: Host::UserNetState_OnNotify while the owner lives.
template <class Host>
using CUserNetStateSink = CDWKHostPushSinkT<Host, &Host::UserNetState_OnNotify, nskyz::av::bi_array*>;

class CScPushHandler : public CDWKScPushHandlerT<tagDataRecv, tagDataReply, CCmdCodec, IUserNetStateSink> {
 public:
  bool HandleRecvData(tagDataRecv* recv, tagDataReply* reply) override;

 protected:
  ~CScPushHandler() override = default;
};

}  // namespace Sc0x2D_0x2E
