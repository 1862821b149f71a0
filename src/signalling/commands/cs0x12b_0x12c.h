// cs0x12b_0x12c.h: the game position report, protocol-message command 0x12B with reply 0x12C, sent
// once. Request body GroupVideoBodyReq{34: GameReportReq{1, 2, 3: int32 position, 4: uint32
// receive range}}; the reply body must hold field 34 (it carries nothing). Unlike the other
// commands the job keeps its caller's callback after a completion, until the next accepted request
// stores the one given with it (null clears it).
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/commands/dwk_reply_cmd_job_t.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

class IDWKGameReportCallback : public AVObject {
 public:
  // With the four values of the request.
  virtual void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply* reply, int32_t value1,
                          int32_t value2, int32_t value3, uint32_t value4) = 0;

 protected:
  ~IDWKGameReportCallback() override = default;
};

namespace Cs0x12B_0x12C {

constexpr uint16_t kSubCmd = 0x12B;
constexpr uint16_t kReplySubCmd = 0x12C;
constexpr uint32_t kTryCount = 1;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  int32_t nValue1 = 0;
  int32_t nValue2 = 0;
  int32_t nValue3 = 0;
  uint32_t dwValue4 = 0;

 protected:
  ~tagDataSend() override = default;
};

using tagDataReply = tagEmptyCsCmdReplyT<kReplySubCmd>;

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKGameReportCallback> {
 public:
  CCsCmdJob() { m_bAutoReleaseCallback = false; }

  bool GameReport(int value1, int value2, int value3, unsigned value4, IDWKGameReportCallback* callback);

  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x12B_0x12C
