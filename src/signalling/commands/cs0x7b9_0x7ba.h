// cs0x7b9_0x7ba.h: the room type change, protocol-message command 0x7B9 with reply 0x7BA, tried
// three times. Request body GroupVideoBodyReq{35: ChangeRoomTypeReq{1: room type, 2: UDT flag}};
// the reply body must hold field 35 (it carries nothing).
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

using IDWKChangeRoomTypeCallback = IDWKReplyCallbackT<0x7B9>;

namespace Cs0x7B9_0x7BA {

constexpr uint16_t kSubCmd = 0x7B9;
constexpr uint16_t kReplySubCmd = 0x7BA;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  int32_t nRoomType = 0;
  int32_t nUdtFlag = 0;

 protected:
  ~tagDataSend() override = default;
};

using tagDataReply = tagEmptyCsCmdReplyT<kReplySubCmd>;

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob : public CDWKReplyCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKChangeRoomTypeCallback> {
 public:
  CCsCmdJob() : CDWKReplyCmdJobT("change room type") {}

  // Both values are sent as given; whether the processor took the request.
  bool ChangeRoomType(int roomType, int udtFlag, IDWKChangeRoomTypeCallback* callback);

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x7B9_0x7BA
