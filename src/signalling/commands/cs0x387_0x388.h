// cs0x387_0x388.h: the audio team id change, protocol-message command 0x387 with reply 0x388, tried
// three times. Request body GroupVideoBodyReq{38: C2SAudioModTeamReq{1: team id}}; the reply body
// must hold field 38 with its field 1, the team id the server applied.
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

class IDWKChangeTeamIDCallBack : public AVObject {
 public:
  // The reply's result code (1 without a reply), an empty text, and the reply's team id (0 without).
  virtual void OnCallback(EDWKCALLBACK_RESULT result, int32_t retCode, const std::string& errorText,
                          int64_t teamId) = 0;

 protected:
  ~IDWKChangeTeamIDCallBack() override = default;
};

namespace Cs0x387_0x388 {

constexpr uint16_t kSubCmd = 0x387;
constexpr uint16_t kReplySubCmd = 0x388;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  int64_t nTeamId = 0;

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}
  int64_t nTeamId = 0;

 protected:
  ~tagDataReply() override = default;
};

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKChangeTeamIDCallBack> {
 public:
  bool ChangeTeamID(long teamId, IDWKChangeTeamIDCallBack* callback);

  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x387_0x388
