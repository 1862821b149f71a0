// cs0x403_0x404.h: the microphone status report, protocol-message command 0x403 with reply 0x404,
// sent once. Request body GroupVideoBodyReq{40: C2SMicStatusReq{1: mic status}}; reply body
// GroupVideoBodyRes{40: C2SMicStatusRes{1: mic status, false when absent}}, field 40 required.
// Threads: the public method on its caller's thread; the completion on the host's main thread.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "signalling/base/cs_cmd_data.h"
#include "signalling/convert/dwk_pb_cmd_codec_t.h"
#include "signalling/jobs/dwk_cs_cmd_job_t.h"

class IDWKReportMicStatusCallback : public AVObject {
 public:
  // The mic status of the reply; false without one.
  virtual void OnCallback(EDWKCALLBACK_RESULT result, bool micStatus) = 0;

 protected:
  ~IDWKReportMicStatusCallback() override = default;
};

namespace Cs0x403_0x404 {

constexpr uint16_t kSubCmd = 0x403;
constexpr uint16_t kReplySubCmd = 0x404;
constexpr uint32_t kTryCount = 1;

struct tagDataSend : tagCsCmdDataSend {
  tagDataSend() : tagCsCmdDataSend(kSubCmd, kReplySubCmd, kTryCount) {}
  bool bMicStatus = false;

 protected:
  ~tagDataSend() override = default;
};

struct tagDataReply : tagCsCmdDataReply {
  tagDataReply() : tagCsCmdDataReply(kReplySubCmd) {}
  bool bMicStatus = false;

 protected:
  ~tagDataReply() override = default;
};

// The codec's two functions: the request body and the reply's reading.
bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out);
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* send, tagDataReply* reply);
using CCmdCodec = CDWKPBBodyCodecT<tagDataSend, tagDataReply>;

class CCsCmdJob : public CDWKCsCmdJobT<tagDataSend, tagDataReply, CCmdCodec, IDWKReportMicStatusCallback> {
 public:
  // Whether the processor took the request; the callback is called once for it.
  bool ReportMicStatus(bool micStatus, IDWKReportMicStatusCallback* callback);

  void HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* send, tagDataReply* reply) override;
  void Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) override;

 protected:
  ~CCsCmdJob() override = default;
};

}  // namespace Cs0x403_0x404
