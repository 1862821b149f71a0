#include "signalling/commands/cs0x7b9_0x7ba.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x7B9_0x7BA {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  access::GroupVideoBodyReq body;
  access::ChangeRoomTypeReq* req = body.mutable_change_room_type_req();
  req->set_room_type(static_cast<uint32_t>(send->nRoomType));
  req->set_udt_flag(static_cast<uint32_t>(send->nUdtFlag));
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* /*reply*/) {
  access::GroupVideoBodyRes body;
  return ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_change_room_type_res);
}

bool CCsCmdJob::ChangeRoomType(int roomType, int udtFlag, IDWKChangeRoomTypeCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->nRoomType = roomType;
  send->nUdtFlag = udtFlag;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

}  // namespace Cs0x7B9_0x7BA
