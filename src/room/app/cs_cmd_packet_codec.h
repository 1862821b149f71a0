// cs_cmd_packet_codec.h: CsCmdPacketCodec writes application-server request packets and reads
// response packets (layouts in cs_cmd_packet.h). Writing refuses, with a log line, a room key over
// 255 bytes, which its one-byte length could not count. Reading fails on a header or a message cut
// short; the body is whatever follows, possibly nothing.
// Threads: one codec object per packet, on the caller's thread.
#pragma once

#include "room/app/cs_cmd_packet.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

class CsCmdPacketCodec : public CBICmdCodecBase<CsCmdPacketRequest, CsCmdPacketResponse> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(CsCmdPacketRequest* request) override;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
