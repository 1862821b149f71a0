// udt_codec_base_v2.h: the version 2 header of the room's reliable-UDP datagrams
// (UDTCodecBaseEncode_V2 as written, UDTCodecBaseDecode_V2 as read) and its codec UDTCodecBase_V2.
// Version 2 adds the full 64-bit tiny id, a stream type, a per-type packet counter and an extension
// of TLV entries (CTLVCodec).
//
// On the wire (big-endian), 43 + X + B bytes:
//   0 start 0x02 | 1 total length u16 | 3 sequence u32 | 7 sub-command u16 | 9 tiny id u64 |
//   17 room id u32 | 21 location u32 | 25 send time, low 16 bits | 27 send time ms u64 |
//   35 stream type u8 | 36 stream packet counter u32 | 40 extension length X u16 | 42 extension |
//   42+X body | end 0x03
// An extension or packet too long for its 16-bit length is refused with a log line, never cut.
// WriteUDTPacketV2 and ReadUDTPacketV2 write and read the same bytes without a record or a heap
// block, for the media path.
// Threads: counted records and a codec per call, on the caller's thread.
#pragma once

#include <cstdint>

#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"
#include "transport/command/bi_cmd_codec.h"

struct UDTCodecBaseEncode_V2 : nskyz::av::tag_pt_obj, nskyz::av::roomframing::tagBinaryHead {
  static constexpr uint32_t kFixedBytes = 43;

  uint32_t dwRoomId = 0;
  uint32_t dwLocation = 0;
  uint16_t wSendTimeLow = 0;
  uint64_t ddwSendTime = 0;
  uint8_t cStreamType = 0;
  uint32_t dwStreamCounter = 0;
  uint16_t wExtLength = 0;  // set from the extension when written
  nskyz::av::tag_bi_buf bufExt;
  nskyz::av::tag_bi_buf bufBody;
  uint8_t cEnd = nskyz::av::roomframing::kBinaryEnd;
};

struct UDTCodecBaseDecode_V2 : UDTCodecBaseEncode_V2 {
  uint32_t dwRecvCounter = 0;  // the stream packet counter as received
};

namespace nskyz {
namespace av {
namespace roomframing {

// Bytes of a packet read in place, or lent to a write.
struct ByteSpan {
  const uint8_t* data = nullptr;
  uint32_t len = 0;
};

// The size of a version 2 packet with an extension and body of these lengths.
inline uint64_t UDTPacketV2Bytes(uint32_t extLength, uint32_t bodyLength) {
  return uint64_t{UDTCodecBaseEncode_V2::kFixedBytes} + extLength + bodyLength;
}

// Writes the packet UDTCodecBase_V2 writes for `head` with `ext` and `body` (head's buffers are not
// read; its wLength and wExtLength are set) into `out`, which holds UDTPacketV2Bytes of them. False,
// logged as the codec logs it, when the packet is too long for its length field.
bool WriteUDTPacketV2(UDTCodecBaseEncode_V2& head, ByteSpan ext, ByteSpan body, uint8_t* out);

// Reads a version 2 packet as UDTCodecBase_V2 does, in place: the fields into `head` (its buffers
// are left alone), the extension and the body as spans into `data`. False where the codec fails.
bool ReadUDTPacketV2(const uint8_t* data, uint32_t length, UDTCodecBaseDecode_V2& head, ByteSpan& ext,
                     ByteSpan& body);

}  // namespace roomframing
}  // namespace av
}  // namespace nskyz

class UDTCodecBase_V2 : public nskyz::av::CBICmdCodecBase<UDTCodecBaseEncode_V2, UDTCodecBaseDecode_V2> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(UDTCodecBaseEncode_V2* send) override;
};
