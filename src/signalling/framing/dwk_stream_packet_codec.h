// dwk_stream_packet_codec.h: CDWKStreamPacketCodec writes and reads the media stream packet of
// the room's TCP connection (layout in stream_packet.h). A body too long for the 16-bit length is
// refused with a log line; reading leaves the extension and the counter empty.
// Threads: one codec object per call, on the caller's thread.
#pragma once

#include "signalling/framing/stream_packet.h"
#include "transport/command/bi_cmd_codec.h"

class CDWKStreamPacketCodec : public nskyz::av::CBICmdCodecBase<tagStreamPacket, tagStreamPacket> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagStreamPacket* send) override;
};
