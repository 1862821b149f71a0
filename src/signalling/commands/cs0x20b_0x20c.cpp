#include "signalling/commands/cs0x20b_0x20c.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x20B_0x20C {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* /*send*/, nskyz::av::CBIBuffer& out) {
  access::GroupVideoBodyReq body;
  body.mutable_cancel_conn_room_req();
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* /*reply*/) {
  access::GroupVideoBodyRes body;
  return ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_cancel_conn_room_res);
}

bool CCsCmdJob::StopRoomSharing(IDWKRoomSharingCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

}  // namespace Cs0x20B_0x20C
