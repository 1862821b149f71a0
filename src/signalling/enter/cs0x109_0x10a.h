// cs0x109_0x10a.h: the enter-room command 0x109/0x10A: its send and reply records and the body
// codec. The request body is a GroupVideoBodyReq holding CreateRoomAndInReq (the ability option,
// the scene unless none, team id, game audio mode and room type); the reply body a GroupVideoBodyRes
// whose CreateRoomAndInRes gives the room's identity, the ability result with the frame-skip
// tables, the account type and the room type the server applied.
// Threads: the records are counted; a codec is used on the network task of its request.
#pragma once

#include <cstdint>
#include <memory>

#include "signalling/ability/ability_option_res.h"
#include "signalling/ability/dwk_ability_option.h"
#include "signalling/base/cs_cmd_data.h"
#include "transport/command/bi_cmd_codec.h"
#include "transport/command/scope_ptr.h"

namespace Cs0x109_0x10A {

constexpr uint16_t kSubCmd = 0x109;
constexpr uint16_t kReplySubCmd = 0x10A;
constexpr uint32_t kTryCount = 3;
constexpr uint32_t kResendIntervalMs = 1000;
constexpr int32_t kSceneNone = -1;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend();

  nskyz::av::CScopePtr<tagDWKAbilityOption> pAbilityOption;  // never null once a request started
  int32_t nScene = kSceneNone;                               // the cloud configuration scene
  int64_t nTeamId = 0;
  int32_t nGameAudioMode = 0;
  int32_t nRoomType = 0;

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}

  uint32_t dwReplyWord1 = 0;  // CreateRoomAndInRes field 1; kept, not read
  uint32_t dwRoomId = 0;
  uint32_t dwExSDKRoomId = 0;  // the extended room id's high word
  uint32_t dwLocation = 0;
  uint32_t dwExistedRoom = 0;                              // 0: this request made the room
  std::unique_ptr<tagAbilityOptionRes> pAbilityOptionRes;  // null when the reply has none
  uint8_t cAccType = 0;
  uint32_t dwReplyValue13 = 0;  // for the quality statistics only
  uint32_t dwRoomType = 0;      // 0 when the reply does not say

 protected:
  ~tagDataReply() override = default;
};

class CCmdCodec : public nskyz::av::CBICmdCodecBase<tagDataSend, tagDataReply> {
 public:
  // The request body of the held send record into `out`; false (logged) when the ability option
  // cannot be converted or the body cannot be written.
  bool CodePBBuffer(nskyz::av::CBIBuffer& out);
  // The reply body into the codec's reply record; false (logged) when the bytes do not parse, field
  // 1 is absent or the ability result does not convert. The send record is not read.
  bool DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataSend* send);

 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagDataSend* send) override;
};

}  // namespace Cs0x109_0x10A
