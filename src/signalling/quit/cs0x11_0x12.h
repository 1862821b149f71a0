// cs0x11_0x12.h: the quit-room command 0x11/0x12 in the binary framing: the request body is the
// quit reason and a second value, both big-endian u32; the reply body starts with a u32 reply value
// (a shorter body fails to decode, bytes after it are ignored).
// Threads: the records are counted; a codec is used on the network task of its request.
#pragma once

#include <cstdint>

#include "signalling/base/cs_cmd_data.h"
#include "transport/command/bi_cmd_codec.h"

namespace Cs0x11_0x12 {

constexpr uint16_t kSubCmd = 0x11;
constexpr uint16_t kReplySubCmd = 0x12;
constexpr uint32_t kTryCount = 3;
constexpr uint32_t kResendIntervalMs = 1000;

struct tagDataSend : tagCsCmdDataSend {
  explicit tagDataSend(uint32_t reason = 0);

  uint32_t dwQuitReason;
  uint32_t dwValue2 = 0;  // always 0

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}

  uint32_t dwReplyValue = 0;  // no consumer; read so that a short body fails

 protected:
  ~tagDataReply() override = default;
};

class CCmdCodec : public nskyz::av::CBICmdCodecBase<tagDataSend, tagDataReply> {
 protected:
  void SetCodeStruct() override;
  void SetDecodeStruct(tagDataSend* send) override;
};

}  // namespace Cs0x11_0x12
