// pb_cmd_packet.h: tagPBCmdPacket, one protocol-message room packet: the room commands whose body
// is a protocol message, their replies and the protocol-message pushes.
//
// On the wire (big-endian), H + B + 10 bytes:
//   0 start 0x28 '(' | 1 head length H u32 | 5 body length B u32 | 9 head | 9+H body | end 0x29 ')'
// The head is a serialised GroupVideoHead whose access head carries sequence, sub-command, tiny id,
// room id, location and signature (fields 1 to 6), the client's terminal type and library version
// (7, 8), the result of acknowledgements (11), an error text (12, read only) and the simple body
// extension (31).
// Threads: a counted record owned by the thread that codes or decodes it.
#pragma once

#include <cstdint>

#include "signalling/base/simple_body_ext.h"
#include "signalling/framing/room_framing.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/st_obj.h"
#include "transport/command/scope_ptr.h"

struct tagPBCmdPacket : nskyz::av::tag_pt_obj {
  static constexpr uint32_t kFramingBytes = 10;
  static constexpr uint32_t kHeadFieldsOffset = 9;  // where the head starts

  bool bHasResult = false;  // the head carries a result (access head field 11)
  uint8_t cStart = nskyz::av::roomframing::kPBStart;
  uint32_t dwHeadLength = 0;
  uint32_t dwBodyLength = 0;
  uint32_t dwSeq = 0;
  uint32_t dwSubCmd = 0;
  uint64_t ddwTinyId = 0;
  uint32_t dwRoomId = 0;
  uint32_t dwLocation = 0;
  nskyz::av::tag_bi_buf bufSignature;  // a credential, never logged
  uint32_t dwResult = 1;
  nskyz::av::tag_bi_stru16 strErrMsg;
  nskyz::av::CScopePtr<tagSimpleBodyExt> pSimpleBodyExt;  // may be null
  nskyz::av::tag_bi_buf bufBody;
  uint8_t cEnd = nskyz::av::roomframing::kPBEnd;
};
