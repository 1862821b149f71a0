// cs_room_packet.h: CsRequestPacket and CsResponsePacket, one binary room request and one binary
// response as CsCmdPacketCodec writes and reads them.
//
// Request on the wire (big-endian), 27 + S + B bytes:
//   0 start 0x02 | 1 total length u16 | 3 sequence u32 | 7 sub-command u16 | 9 sender tiny id u64 |
//   17 room id u32 | 21 location u32 | 25 signature length S u8 | 26 signature | body | end 0x03
// Response, 24 + E + B bytes:
//   0 start | 1 total length u16 | 3 sequence u32 | 7 sub-command u16 | 9 addressee tiny id u64 |
//   17 result u32 | 21 error text length E u16 | 23 error text | body (all but the last byte) | end
// Threads: counted records owned by the thread that codes or decodes them.
#pragma once

#include <cstdint>

#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

struct CsRequestPacket : tag_pt_obj, roomframing::tagBinaryHead {
  static constexpr uint32_t kFixedBytes = 27;
  static constexpr uint32_t kMaxSignatureBytes = 255;  // its length is one byte

  uint32_t dwRoomId = 0;
  uint32_t dwLocation = 0;
  tag_bi_buf bufSignature;  // the room's authentication buffer: a credential, never logged
  tag_bi_buf bufBody;
  uint8_t cEnd = roomframing::kBinaryEnd;
};

struct CsResponsePacket : tag_pt_obj, roomframing::tagBinaryHead {
  static constexpr uint32_t kFixedBytes = 24;

  uint32_t dwResult = 0;
  tag_bi_str strErrMsg;  // the bytes as received, terminated
  tag_bi_buf bufBody;
  uint8_t cEnd = roomframing::kBinaryEnd;
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
