// stream_packet.h: tagStreamPacket, one media frame of the room: the media stream packet over TCP
// as CDWKStreamPacketCodec writes and reads it, and the record the network processor makes of a
// received reliable-UDP version 2 media packet (with its extension, send time and counter).
//
// Media stream packet on the wire (big-endian), 30 + B bytes:
//   0 start 0x02 | 1 total length u16 | 3 sequence u32 | 7 sub-command u16 (0x17 sent, 0x18 received) |
//   9 tiny id u64 (the speaker's when received) | 17 room id u32 | 21 location u32 |
//   25 time stamp ms u32 | 29 body | end 0x03
// Threads: a counted record owned by the thread that handles the frame.
#pragma once

#include <cstdint>

#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"

struct tagStreamPacket : nskyz::av::tag_pt_obj, nskyz::av::roomframing::tagBinaryHead {
  static constexpr uint32_t kFixedBytes = 30;
  static constexpr uint16_t kSendSubCmd = 0x17;
  static constexpr uint16_t kRecvSubCmd = 0x18;

  uint32_t dwRoomId = 0;
  uint32_t dwLocation = 0;
  uint32_t dwTimeStamp = 0;
  nskyz::av::tag_bi_buf bufExt;  // the TLV bytes of a version 2 packet; empty otherwise
  nskyz::av::tag_bi_buf bufBody;
  uint8_t cEnd = nskyz::av::roomframing::kBinaryEnd;
  uint32_t dwStreamCounter = 0;  // of a version 2 packet; 0 otherwise
};
