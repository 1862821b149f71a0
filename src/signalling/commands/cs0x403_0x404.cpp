#include "signalling/commands/cs0x403_0x404.h"

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x403_0x404 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  access::GroupVideoBodyReq body;
  body.mutable_c2s_mic_status_req()->set_mic_status(send->bMicStatus);
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* reply) {
  access::GroupVideoBodyRes body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_c2s_mic_status_res)) return false;
  reply->bMicStatus = body.c2s_mic_status_res().mic_status();
  return true;
}

bool CCsCmdJob::ReportMicStatus(bool micStatus, IDWKReportMicStatusCallback* callback) {
  KYZ_LOGI("ReportMicStatus Request(micStatus=%d)", micStatus ? 1 : 0);
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->bMicStatus = micStatus;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  AcceptResultCodeZero(result, reply);
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* /*send*/, tagDataReply* reply) {
  const bool micStatus = reply != nullptr && reply->bMicStatus;
  KYZ_LOGI("ReportMicStatus Callback(eResult=%d, nRetCode=%d micStatus=%d)", static_cast<int>(result),
           ReplyCode(reply), micStatus ? 1 : 0);
  if (AVScopePtr<IDWKReportMicStatusCallback> callback = GetCallback(true))
    callback->OnCallback(result, micStatus);
}

}  // namespace Cs0x403_0x404
