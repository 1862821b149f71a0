// dwk_sc_push_packet_codec.h: CDWKScPushPacketCodec writes push acknowledgements and reads binary
// pushes (layouts in sc_push_packet.h). An acknowledgement too long for its 16-bit length is
// refused with a log line; a push is read as long as every field can be.
// Threads: one codec object per call, on the network task.
#pragma once

#include "signalling/framing/sc_push_packet.h"
#include "transport/command/bi_cmd_codec.h"

class CDWKScPushPacketCodec : public nskyz::av::CBICmdCodecBase<tagScPushPacketReply, tagScPushPacketRecv> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagScPushPacketReply* send) override;
};
