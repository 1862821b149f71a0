#include "signalling/commands/cs0x209_0x20a.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x209_0x20A {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  const tagReqRoomConnAction& a = send->action;
  access::GroupVideoBodyReq body;
  access::ConnRoomReq* req = body.mutable_conn_room_req();
  req->set_target_room_id(static_cast<uint32_t>(a.nRoomId));
  req->set_target_tiny_id(a.u64UserId);
  req->set_auth_buffer(a.strBuffer);
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* /*reply*/) {
  access::GroupVideoBodyRes body;
  return ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_conn_room_res);
}

bool CCsCmdJob::StartRoomSharing(tagReqRoomConnAction& action, IDWKRoomSharingCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->action = action;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

}  // namespace Cs0x209_0x20A
