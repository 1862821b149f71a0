#include "signalling/commands/cs0x7b9_0x7ba.h"

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x7B9_0x7BA {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(m_pSendST)) return false;
  access::GroupVideoBodyReq body;
  access::ChangeRoomTypeReq* req = body.mutable_change_room_type_req();
  req->set_room_type(static_cast<uint32_t>(m_pSendST->nRoomType));
  req->set_udt_flag(static_cast<uint32_t>(m_pSendST->nUdtFlag));
  return SerializeBody(body, out);
}

bool CCmdCodec::DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataSend* /*send*/) {
  access::GroupVideoBodyRes body;
  return ParseBody(data, length, body) && KYZ_CHECK(body.has_change_room_type_res());
}

bool CCsCmdJob::ChangeRoomType(int roomType, int udtFlag, IDWKChangeRoomTypeCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->nRoomType = roomType;
  send->nUdtFlag = udtFlag;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  AcceptResultCodeZero(result, reply);
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* /*send*/, tagDataReply* reply) {
  KYZ_LOGE("change room type Callback(eResult=%d, nRetCode=%d)", static_cast<int>(result), ReplyCode(reply));
  if (AVScopePtr<IDWKChangeRoomTypeCallback> callback = GetCallback(true))
    callback->OnCallback(result, reply);
}

}  // namespace Cs0x7B9_0x7BA
