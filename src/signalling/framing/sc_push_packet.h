// sc_push_packet.h: tagScPushPacketRecv, a binary push of the room server, and
// tagScPushPacketReply, the client's acknowledgement of it.
//
// Push on the wire (big-endian), at least 22 bytes:
//   0 start 0x02 | 1 total length u16 | 3 sequence u32 | 7 push sub-command u16 |
//   9 addressee tiny id u64 | 17 room id u32 | 21 body (all but the last byte) | end 0x03
// Acknowledgement, 30 + B bytes:
//   0 start | 1 total length u16 | 3 the push's sequence u32 | 7 acknowledgement sub-command u16 |
//   9 own tiny id u64 | 17 room id u32 | 21 location u32 | 25 result u32 | 29 body | end 0x03
// Threads: counted records owned by the network task that handles the push.
#pragma once

#include <cstdint>

#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

struct tagScPushPacketRecv : nskyz::av::tag_pt_obj, nskyz::av::roomframing::tagBinaryHead {
  static constexpr uint32_t kFixedBytes = 22;

  uint32_t dwRoomId = 0;
  nskyz::av::tag_bi_buf bufBody;
  uint8_t cEnd = nskyz::av::roomframing::kBinaryEnd;
};

struct tagScPushPacketReply : nskyz::av::tag_pt_obj, nskyz::av::roomframing::tagBinaryHead {
  static constexpr uint32_t kFixedBytes = 30;

  uint32_t dwRoomId = 0;
  uint32_t dwLocation = 0;
  uint32_t dwResult = 0;
  nskyz::av::tag_bi_buf bufBody;
  uint8_t cEnd = nskyz::av::roomframing::kBinaryEnd;
};
