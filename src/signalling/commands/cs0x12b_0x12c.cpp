/*
 * Reports four game values to the server and hands them back to the caller on completion.
 * GameReport stores them in a send record, WriteBody copies them into the request body, and
 * Callback takes them from the same record again.
 */
#include "signalling/commands/cs0x12b_0x12c.h"

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x12B_0x12C {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  access::GroupVideoBodyReq body;
  access::GameReportReq* req = body.mutable_game_report_req();
  req->set_game_report_arg1(send->nValue1);
  req->set_game_report_arg2(send->nValue2);
  req->set_game_report_arg3(send->nValue3);
  req->set_game_report_arg4(send->dwValue4);
  return SerializeBody(body, out);
}

// The answer carries no values, so the presence of game_report_res is what counts.
bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* /*reply*/) {
  access::GroupVideoBodyRes body;
  return ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_game_report_res);
}

bool CCsCmdJob::GameReport(int value1, int value2, int value3, unsigned value4,
                           IDWKGameReportCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->nValue1 = value1;
  send->nValue2 = value2;
  send->nValue3 = value3;
  send->dwValue4 = value4;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  AcceptResultCodeZero(result, reply);
}

// GameReport(10, 20, 0, 50, cb) ends in OnCallback(result, reply, 10, 20, 0, 50), so the caller
// can tell which report has finished.
void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) {
  KYZ_LOGD("GameReportReq Callback(eResult=%d, nRetCode=%d)", static_cast<int>(result), ReplyCode(reply));
  AVScopePtr<IDWKGameReportCallback> callback = GetCallback(false);  // kept for the next reports
  if (!callback) return;
  // A completion without its send record still reaches the callback, with four zeros in place of
  // the values.
  if (send == nullptr) {
    callback->OnCallback(result, reply, 0, 0, 0, 0);
    return;
  }
  callback->OnCallback(result, reply, send->nValue1, send->nValue2, send->nValue3, send->dwValue4);
}

}  // namespace Cs0x12B_0x12C
