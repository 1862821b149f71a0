// cs_room_packet_codec.h: CsCmdPacketCodec writes binary room requests and reads binary responses
// (layouts in cs_room_packet.h).
// Writing refuses, with a log line, a signature over 255 bytes (its one-byte length could not
// count it) and a packet over 65535 bytes (nor could the total length). Reading checks neither the
// start and end bytes nor the length field, only that every field can be read.
// Threads: one codec object per call, on the caller's thread.
#pragma once

#include "signalling/framing/cs_room_packet.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

class CsCmdPacketCodec : public CBICmdCodecBase<CsRequestPacket, CsResponsePacket> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(CsRequestPacket* request) override;
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
