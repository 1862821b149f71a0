// cs_cmd_packet.h: CsCmdPacketRequest and CsCmdPacketResponse, the application-server command packet
// around every command body, as CsCmdPacketCodec writes and reads them.
//
// Request on the wire (big-endian), 25 + n + B bytes:
//   0 header word 1 u16 | 2 header word 2 u16 | 4 sequence u16 | 6 header word 3 u32 | 10 command u16 |
//   12 tiny id u64 | 20 room key length n u8 | 21 room key | 21+n room id u32 | 25+n body
// Response, 18 + m + B bytes:
//   0 header word 1 | 2 header word 2 | 4 sequence | 6 header word 3 u32 | 10 command | 12 result u32 |
//   16 message length m u16 | 18 message | 18+m body (every byte left)
// Threads: counted records owned by the thread that codes or decodes them.
#pragma once

#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {

struct CsCmdPacketRequest : tag_pt_obj {
  static constexpr uint16_t kDefaultHeaderWord2 = 462;
  static constexpr uint32_t kMaxRoomKeyBytes = 255;  // its length is one byte

  uint16_t wHeader1 = 0;
  uint16_t wHeader2 = kDefaultHeaderWord2;
  uint16_t wSeq = 0;
  uint32_t dwHeader3 = 0;
  uint16_t wCmd = 0;
  uint64_t ddwTinyId = 0;
  tag_bi_buf bufRoomKey;  // a credential of the room, never logged
  uint32_t dwRoomId = 0;
  tag_bi_buf bufBody;
};

struct CsCmdPacketResponse : tag_pt_obj {
  uint16_t wHeader1 = 0;
  uint16_t wHeader2 = 0;
  uint16_t wSeq = 0;
  uint32_t dwHeader3 = 0;
  uint16_t wCmd = 0;
  uint32_t dwResult = 0;
  tag_bi_str strMsg;  // the bytes as received, terminated
  tag_bi_buf bufBody;
};

}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
