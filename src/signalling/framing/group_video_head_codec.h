// group_video_head_codec.h: the head of the protocol-message packet (GroupVideoHead with its
// AccessHead) built from and read into a tagPBCmdPacket, and the packet length both framings use.
// Threads: plain functions on the caller's thread.
#pragma once

#include <cstdint>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/base/simple_body_ext.h"
#include "signalling/framing/pb_cmd_packet.h"
#include "transport/binary/bi_buffer.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

// Fills `out` with the set values of `in` (presence bits 0, 1, 2 give fields 1, 2, 3); false, with
// the failed-check line, when either is null.
bool CodeSimpleBodyExt(tagSimpleBodyExt* in, nskyz::im::groupvideo::access::SimpleBodyExt* out);

// Serialises the packet's head into `out`: GroupVideoHead field 1 = 1 and an AccessHead with fields
// 1 to 8 always present, 11 only when the packet has a result and 31 only with an extension.
bool CodeGroupVideoHead(tagPBCmdPacket* packet, nskyz::av::CBIBuffer& out);

// Parses a received head into the packet. Refused: unparsable bytes, field 1 absent or not 1, no
// access head, or an access head without field 1 or 2. Fields 3 to 6, 11 and 12 (GBK text, kept as
// UTF-16) are copied when present; others are ignored.
bool DecodeGroupVideoHead(const nskyz::av::tag_bi_buf& head, tagPBCmdPacket* packet);
bool DecodeGroupVideoHead(const unsigned char* head, uint32_t length, tagPBCmdPacket* packet);

// head + body + 10, exact (64 bits, so that no pair of 32-bit lengths wraps).
inline uint64_t CalcPacketLength(uint32_t head, uint32_t body) {
  return uint64_t{head} + body + tagPBCmdPacket::kFramingBytes;
}

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
