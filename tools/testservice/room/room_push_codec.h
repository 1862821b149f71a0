// room_push_codec.h: the server's mirror of the push framing: RoomPushCodec writes binary pushes
// and reads the client's acknowledgements (layouts in signalling/framing/sc_push_packet.h).
// Threads: one codec per call, on the server thread.
#pragma once

#include <cstdint>
#include <vector>

#include "signalling/framing/sc_push_packet.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace testservice {

class RoomPushCodec : public av::CBICmdCodecBase<tagScPushPacketRecv, tagScPushPacketReply> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagScPushPacketRecv* send) override;
};

// A binary push; empty when it cannot be framed.
std::vector<uint8_t> EncodeRoomPush(uint32_t seq, uint16_t subCmd, uint64_t tinyId, uint32_t roomId,
                                    const std::vector<uint8_t>& body);

// The body of one multi-part push 0x23: the joined packet's number, the total, this part's index
// and its bytes; empty when the part is longer than a u16 length.
std::vector<uint8_t> EncodeMultiPartBody(uint32_t dwSeq, uint16_t total, uint16_t index,
                                         const std::vector<uint8_t>& part);

}  // namespace testservice
}  // namespace nskyz
