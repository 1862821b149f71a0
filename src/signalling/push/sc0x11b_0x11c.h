// sc0x11b_0x11c.h: the QoS push 0x11B (body GroupVideoBodyReq field 4, SelectAbilityReq with an
// optional audio, video and network control) and its acknowledgement 0x11C (GroupVideoBodyRes with
// an empty field 4: the two bytes 22 00). Decoding also hands the SelectAbilityReq, when it is not
// empty, to the two-second report (record "test", type 3).
// Threads: the codec is used on the processor's network task.
#pragma once

#include <cstdint>
#include <memory>

#include "signalling/base/sc_push_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/push/dwk_sc_push_reply_t.h"
#include "signalling/records/audio_control.h"
#include "signalling/records/net_control.h"
#include "signalling/records/video_control.h"

namespace Sc0x11B_0x11C {

constexpr uint32_t kSubCmd = 0x11B;
constexpr uint16_t kReplySubCmd = 0x11C;
constexpr const char* kReportName = "test";
constexpr int kReportKind = 3;

struct tagDataRecv : tagScPushDataRecv {
  std::unique_ptr<tagAudioControl> pAudioControl;  // null when the push has none
  std::unique_ptr<tagVideoControl> pVideoControl;
  std::unique_ptr<tagNetControl> pNetControl;

 protected:
  ~tagDataRecv() override = default;
};

using tagDataReply = tagEmptyScPushReplyT<kReplySubCmd>;

class CCmdCodec : public CDWKPBCmdCodecT<tagDataReply, tagDataRecv> {
 public:
  bool CodePBBuffer(nskyz::av::CBIBuffer& out) override;
  // False (failed-check line) when the body does not parse, lacks field 4 or a control does not
  // convert; the controls made so far stay with the record.
  bool DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* reply) override;
};

}  // namespace Sc0x11B_0x11C
