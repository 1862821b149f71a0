// udt_codec_base.h: the version 1 header of every datagram the room hands to the reliable-UDP
// layer (UDTCodecBaseEncode as written, UDTCodecBaseDecode as read) and its codec UDTCodecBase.
//
// On the wire (big-endian), 32 + B bytes:
//   0 start 0x02 | 1 total length u16 | 3 sequence u32 | 7 sub-command u16 | 9 sequence again u32 |
//   13 tiny id, low 32 bits | 17 room id u32 | 21 location u32 | 25 send time, low 16 bits |
//   27 send time ms u32 | 31 body | end 0x03
// A body too long for the 16-bit length is refused with a log line, never cut.
// Threads: counted records and a codec per call, on the caller's thread.
#pragma once

#include <cstdint>

#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"
#include "transport/command/bi_cmd_codec.h"

struct UDTCodecBaseEncode : nskyz::av::tag_pt_obj {
  static constexpr uint32_t kFixedBytes = 32;

  uint8_t cStart = nskyz::av::roomframing::kBinaryStart;
  uint16_t wLength = 0;
  uint32_t dwSeq = 0;
  uint16_t wSubCmd = 0;
  uint32_t dwTinyId = 0;  // the low 32 bits of the 64-bit tiny id
  uint32_t dwRoomId = 0;
  uint32_t dwLocation = 0;
  uint16_t wSendTimeLow = 0;
  uint32_t dwSendTime = 0;
  nskyz::av::tag_bi_buf bufBody;
  uint8_t cEnd = nskyz::av::roomframing::kBinaryEnd;
};

struct UDTCodecBaseDecode : UDTCodecBaseEncode {
  uint32_t dwSeqRepeat = 0;  // the sequence as written the second time
};

class UDTCodecBase : public nskyz::av::CBICmdCodecBase<UDTCodecBaseEncode, UDTCodecBaseDecode> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(UDTCodecBaseEncode* send) override;
};
