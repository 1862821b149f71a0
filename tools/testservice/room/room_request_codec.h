// room_request_codec.h: the server's mirror of the binary request framing: RoomRequestCodec reads
// a client's binary request and writes the server's binary response (layouts in
// signalling/framing/cs_room_packet.h).
// Threads: one codec per call, on the server thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signalling/framing/cs_room_packet.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace testservice {

class RoomRequestCodec
    : public av::CBICmdCodecBase<av::multi::room::CsResponsePacket, av::multi::room::CsRequestPacket> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(av::multi::room::CsResponsePacket* send) override;
};

// A binary response: sequence, sub-command and addressee as given; empty when it cannot be framed.
std::vector<uint8_t> EncodeRoomResponse(uint32_t seq, uint16_t subCmd, uint64_t tinyId, uint32_t result,
                                        const std::string& errorText, const std::vector<uint8_t>& body);

}  // namespace testservice
}  // namespace nskyz
