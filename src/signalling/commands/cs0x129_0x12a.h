// cs0x129_0x12a.h: the game audio mode change, protocol-message command 0x129 with reply 0x12A,
// tried three times. Request body GroupVideoBodyReq{33: GameAudioModeReq{1: mode}}; the reply body
// must hold field 33 (it carries nothing). The room logic sends it without a callback.
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

using IDWKChangeGameAudioModeCallback = IDWKReplyCallbackT<0x129>;

namespace Cs0x129_0x12A {

constexpr uint16_t kSubCmd = 0x129;
constexpr uint16_t kReplySubCmd = 0x12A;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  uint32_t dwMode = 0;

 protected:
  ~tagDataSend() override = default;
};

using tagDataReply = tagEmptyCsCmdReplyT<kReplySubCmd>;

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob
    : public CDWKReplyCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKChangeGameAudioModeCallback> {
 public:
  CCsCmdJob() : CDWKReplyCmdJobT("ChangeAudioMode") {}

  // `callback` may be null: the completion then calls nothing.
  bool ChangeGameAudioMode(unsigned mode, IDWKChangeGameAudioModeCallback* callback);

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x129_0x12A
