// pb_cmd_packet_codec.h: CPBCmdPacketCodec writes and reads the protocol-message room packet
// (layout in pb_cmd_packet.h). Reading takes the body length as it stands, except that a length
// with its top bit set means "every byte left" (so the end byte is then missing and the read
// fails); start and end bytes are not compared.
// Threads: one codec object per call, on the caller's thread.
#pragma once

#include "signalling/framing/pb_cmd_packet.h"
#include "transport/command/bi_cmd_codec.h"

class CPBCmdPacketCodec : public nskyz::av::CBICmdCodecBase<tagPBCmdPacket, tagPBCmdPacket> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagPBCmdPacket* send) override;
};
