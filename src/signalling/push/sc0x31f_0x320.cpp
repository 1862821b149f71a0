#include "signalling/push/sc0x31f_0x320.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/convert/room_message_pb_codec.h"
#include "signalling/records/s2c_ip_redirect_req.h"

namespace Sc0x31F_0x320 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& out) {
  access::GroupVideoBodyRes body;
  body.mutable_s2c_ip_redirect_res();
  return SerializeBody(body, out);
}

bool CCmdCodec::DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* /*reply*/) {
  access::GroupVideoBodyReq body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyReq::has_s2c_ip_redirect_req)) return false;
  tagS2CIpRedirectReq redirect;
  if (!KYZ_CHECK(DecodeS2CIpRedirectReq(body.s2c_ip_redirect_req(), redirect))) return false;
  m_pRecvST->strSvrAddr = redirect.strSvrAddr;
  m_pRecvST->dwValue = redirect.dwValue;
  return true;
}

}  // namespace Sc0x31F_0x320
