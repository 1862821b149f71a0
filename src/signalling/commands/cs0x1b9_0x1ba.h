// cs0x1b9_0x1ba.h: the audio and video ability change, protocol-message command 0x1B9 with reply
// 0x1BA, tried three times. Request body GroupVideoBodyReq{5: ChangeAbilityReq{1: the ability
// option}}; the reply body must hold field 5, and its AbilityOptionRes, when present, becomes the
// reply's ability result. A successful reply hands the result's frame-skip tables to the transport
// statistics board (each only when it has an entry: the first as type 0, the second as type 1).
// The room logic holds the job through its Host, CChangeAVAbilityHandler.
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/obj/av_object.h"
#include "signalling/ability/ability_option_res.h"
#include "signalling/ability/dwk_ability_option.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"
#include "transport/command/scope_ptr.h"

using IDWKChangeAVAbilityCallback = IDWKReplyCallbackT<0x1B9>;

// What the room logic calls the ability change through.
class CChangeAVAbilityHandler : public AVObject {
 public:
  // False for a null option or a refused request; otherwise the callback is called once.
  virtual bool ChangeAVAbility(tagDWKAbilityOption* option, IDWKChangeAVAbilityCallback* callback) = 0;

 protected:
  ~CChangeAVAbilityHandler() override = default;
};

namespace Cs0x1B9_0x1BA {

constexpr uint16_t kSubCmd = 0x1B9;
constexpr uint16_t kReplySubCmd = 0x1BA;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  nskyz::av::CScopePtr<tagDWKAbilityOption> pAbilityOption;

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}
  std::unique_ptr<tagAbilityOptionRes> pAbilityOptionRes;  // null unless the reply carried one

 protected:
  ~tagDataReply() override = default;
};

// The codec's two functions: the request body (false, with the failed-check line, when the
// option does not convert) and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKChangeAVAbilityCallback,
                                       CChangeAVAbilityHandler> {
 public:
  bool ChangeAVAbility(tagDWKAbilityOption* option, IDWKChangeAVAbilityCallback* callback) override;

  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x1B9_0x1BA
