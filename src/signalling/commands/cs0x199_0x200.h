// cs0x199_0x200.h: the peer signal transfer, protocol-message command 0x199 with reply 0x200, tried
// three times: data for other members that the room server relays to them. Request body
// GroupVideoBodyReq{37: C2CSignalTransferReq{1: delivery flag, 2: own tiny id, 3: the receivers (none
// written for an empty list), 4: wall-clock milliseconds, 6: a random number, 7: the data}}; the
// reply body must hold field 37 with its fields 1, 3 and 4. The caller's completion gets the reply as
// the JSON text {"int32_ret":..,"uint32_next_timestamp":..,"uint64_random":..} and a line end.
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

class IDWKC2CDATACallback : public AVObject {
 public:
  // The reply's result code (1 without a reply) and its JSON text (empty without a reply).
  virtual void OnCallback(int eventId, EDWKCALLBACK_RESULT result, int retCode,
                          const std::string& replyJson) = 0;

  int32_t m_nEventId = 0;  // set by the room logic, handed back with the completion

 protected:
  ~IDWKC2CDATACallback() override = default;
};

namespace Cs0x199_0x200 {

constexpr uint16_t kSubCmd = 0x199;
constexpr uint16_t kReplySubCmd = 0x200;
constexpr uint32_t kTryCount = 3;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  int32_t nFlag = 0;  // KYZ_AV_C2C_DATA_FLAG
  std::list<uint64_t> receivers;
  std::string data;

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}
  int32_t int32_ret = 0;
  uint32_t uint32_next_timestamp = 0;  // 0 when the reply has none
  uint64_t uint64_random = 0;
  uint64_t u64Value4 = 0;  // not reported

 protected:
  ~tagDataReply() override = default;
};

// The codec's two functions: the request body and the reply's reading (false, with the
// failed-check line, without field 37 or its fields 1, 3 and 4).
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

// The JSON text of a reply, as the caller's completion gets it.
std::string ReplyJson(const tagDataReply& reply);

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKC2CDATACallback> {
 public:
  // Whether the processor took the request: a refused one (one in flight, no processor) is never
  // completed, so the caller learns of it here.
  bool SendC2Cdata(int flag, std::list<uint64_t>& receivers, const std::string& data,
                   IDWKC2CDATACallback* callback);

  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x199_0x200
