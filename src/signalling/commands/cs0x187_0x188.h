// cs0x187_0x188.h: the audio black list, protocol-message command 0x187 with reply 0x188, tried
// three times. Request body GroupVideoBodyReq{36: C2SAudioBanOrOnReq{1: source account, 2: cover
// flag, 3: the receive list, 4: operate-on-all flag, 5: send flag, 6: the send list, 7: send-to-all
// flag}}, every scalar written also when 0, one AudioUserInfo{1: tiny id, 2: value} per list
// entry; the reply body must hold field 36 (nothing in it is read).
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"
#include "signalling/records/black_list_action.h"

using IDWKChangeAudioBlackListCallback = IDWKReplyCallbackT<0x187>;

namespace Cs0x187_0x188 {

constexpr uint16_t kSubCmd = 0x187;
constexpr uint16_t kReplySubCmd = 0x188;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  tagBlackListAction action;  // a copy, both lists with it

 protected:
  ~tagDataSend() override = default;
};

using tagDataReply = tagEmptyCsCmdReplyT<kReplySubCmd>;

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob
    : public CDWKReplyCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKChangeAudioBlackListCallback> {
 public:
  CCsCmdJob() : CDWKReplyCmdJobT("ChangeBlackList") {}

  // The action is copied; whether the processor took the request (false while one is in flight).
  bool ChangeBlackList(tagBlackListAction& action, IDWKChangeAudioBlackListCallback* callback);

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x187_0x188
