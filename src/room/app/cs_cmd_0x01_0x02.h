// cs_cmd_0x01_0x02.h: command 0x01 (where does this room live?) and its answer 0x02 (the room key,
// the room servers and the rule for the own tiny id): the request and response records and the body
// codec.
//
// Request body (big-endian): relation type u16 | timestamp u32 | N u16 | N TLVs in ascending tag
// order, each tag u16, length u16, value | request index u32.
// Response body: K u8 | room key (K) | two u8 and two u16 fields the client does not interpret |
// S u8 | S servers of address (4 bytes in arrival order), port u16, flags u8 (bit 0 TCP, bit 7 OC) |
// tiny-id hash type u32 | anything after it is ignored.
// Threads: the records belong to the job that owns them (main thread); one codec per encode or
// decode.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "room/app/cs_cmd.h"
#include "room/info/av_room_multi_info.h"
#include "transport/binary/bi_buf.h"
#include "transport/command/bi_cmd_codec.h"

namespace nskyz {
namespace av {
namespace multi {
namespace app {
namespace CsCmd0x01_0x02 {

constexpr uint16_t kCmdRequest = 0x01;
constexpr uint16_t kCmdResponse = 0x02;
constexpr uint32_t kMaxTlvValueBytes = 0xFFFF;

// Tags of the request.
constexpr uint16_t kTagOne = 1;           // constant 1
constexpr uint16_t kTagBussType = 4;      // business type, low 8 bits
constexpr uint16_t kTagFive = 5;          // constant 1
constexpr uint16_t kTagAppId = 11;        // u32, only when not 0
constexpr uint16_t kTagAuthBits = 12;     // u64
constexpr uint16_t kTagRequestKind = 14;  // 0 enter or switch, 2 redirect
constexpr uint16_t kTagAuthBuffer = 15;   // bytes
constexpr uint16_t kTagTwentyOne = 21;    // constant 1
constexpr uint16_t kTagVersion = 22;      // library version u32
constexpr uint16_t kTagRelationId = 36;   // text, at most 127 bytes
constexpr uint16_t kTagAudioOff = 37;     // 1 enter; switch: 0 while audio is sent, else 1
constexpr uint16_t kTagOpenId = 38;       // text, string-open-id mode only
constexpr uint32_t kMaxRelationIdBytes = 127;
constexpr uint8_t kRequestKindEnter = 0;
constexpr uint8_t kRequestKindRedirect = 2;

// Hash types of the answer; larger values leave the tiny id alone.
constexpr uint32_t kHashMurmur3 = 0;
constexpr uint32_t kHashSpooky2 = 1;
constexpr uint32_t kHashBlizzard = 2;
constexpr uint32_t kHashMd5 = 3;

struct Request : CsCmdRequest {
  Request() : CsCmdRequest(kCmdRequest) {}

  // Each entry holds its whole TLV as it goes on the wire; setting a tag replaces its entry. False,
  // with nothing changed, for a value over 65535 bytes.
  bool SetTlv(uint16_t tag, const void* value, uint32_t length);
  bool SetTlvU8(uint16_t tag, uint8_t value) { return SetTlv(tag, &value, 1); }
  bool SetTlvU32(uint16_t tag, uint32_t value);
  bool SetTlvU64(uint16_t tag, uint64_t value);
  void RemoveTlv(uint16_t tag) { tlvs.erase(tag); }
  bool HasTlv(uint16_t tag) const { return tlvs.count(tag) != 0; }

  uint16_t wRelationType = 0;
  uint32_t dwTimestamp = 0;  // low 32 bits of the millisecond tick count at the last build
  std::map<uint16_t, tag_bi_buf> tlvs;
  uint32_t dwRequestIndex = 0;
};

struct Response : CsCmdResponse {
  Response() : CsCmdResponse(kCmdResponse) {}

  tag_bi_buf bufRoomKey;
  uint8_t cField1 = 0;
  uint8_t cField2 = 0;
  uint16_t wField1 = 0;
  uint16_t wField2 = 0;
  uint8_t cServerCount = 0;
  std::vector<RoomServerInfo> servers;
  uint32_t dwHashType = 0;
};

class Codec : public CBICmdCodecBase<Request, Response> {
 protected:
  // Never fails.
  void SetCodeStruct() override;
  // The first read that fails (or the room key's allocation) clears the success flag; the fields
  // read so far stay in the response. The request is not read.
  void SetDecodeStruct(Request* request) override;
};

}  // namespace CsCmd0x01_0x02
}  // namespace app
}  // namespace multi
}  // namespace av
}  // namespace nskyz
