// sc0x62_0x63.h: the kick-out push 0x62 and its acknowledgement 0x63. The push body is 11 bytes:
// u32, u16 (kept, not used), the client type handed to the sink (u8), u32 (kept, not used); the
// acknowledgement body is one u32 0. The handler hands the client type to its sink and accepts
// every push that decoded.
// Threads: records, codec and handler run on the processor's network task; the sink is notified
// there.
#pragma once

#include <cstdint>

#include "signalling/base/sc_push_data.h"
#include "signalling/push/dwk_push_sink_t.h"
#include "signalling/push/dwk_sc_push_handler_t.h"
#include "signalling/push/dwk_sc_push_reply_t.h"
#include "transport/command/bi_cmd_codec.h"

namespace Sc0x62_0x63 {

constexpr uint16_t kSubCmd = 0x62;
constexpr uint16_t kReplySubCmd = 0x63;

struct tagDataRecv : tagScPushDataRecv {
  uint32_t dwValue1 = 0;
  uint16_t wValue2 = 0;
  uint8_t cClientType = 0;
  uint32_t dwValue4 = 0;

 protected:
  ~tagDataRecv() override = default;
};

using tagDataReply = tagU32ScPushReplyT<kReplySubCmd>;

class CCmdCodec : public CDWKU32AckCodecT<tagDataRecv, tagDataReply> {
 protected:
  void SetDecodeStruct(tagDataReply* send) override;
};

// The client type of the kick-out.
using IServerKickOutSink = IDWKPushSinkT<uint8_t>;
// The owner's adapter: Host::ServerKickOut_OnNotify while the owner lives.
template <class Host>
using CServerKickOutSink = CDWKHostPushSinkT<Host, &Host::ServerKickOut_OnNotify, uint8_t>;

class CScPushHandler : public CDWKScPushHandlerT<tagDataRecv, tagDataReply, CCmdCodec, IServerKickOutSink> {
 public:
  bool HandleRecvData(tagDataRecv* recv, tagDataReply* reply) override;

 protected:
  ~CScPushHandler() override = default;
};

}  // namespace Sc0x62_0x63
