#include "signalling/push/sc0x14f_0x150.h"

#include <algorithm>
#include <cinttypes>

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Sc0x14F_0x150 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& out) {
  access::GroupVideoBodyRes body;
  body.mutable_s2c_push_spec_userlist_res();
  return SerializeBody(body, out);
}

bool CCmdCodec::DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* /*reply*/) {
  access::GroupVideoBodyReq body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyReq::has_s2c_push_spec_userlist_req))
    return false;
  const access::S2CPushSpecUserlistReq& req = body.s2c_push_spec_userlist_req();
  tagDataRecv& r = *m_pRecvST;
  r.wCount = static_cast<uint16_t>(std::min(req.accounts_size(), 0xFFFF));
  for (int i = 0; i < req.accounts_size(); ++i) {
    const access::AccountInfo& a = req.accounts(i);
    if (!a.has_uin() || !a.has_flag() || !a.has_field_3()) continue;
    tagUserInfo u;
    u.u64Uin = a.uin();
    u.cFlag = static_cast<uint8_t>(a.flag() & 0xFFu);
    u.cFlag2 = static_cast<uint8_t>(a.field_3() & 0xFFu);
    u.uConnUser = a.has_conn_user() && a.conn_user() ? 1 : 0;
    KYZ_LOGE("userInfo[%d].u64Uin = %" PRIu64, i, u.u64Uin);
    KYZ_LOGE("userInfo[%d].flag = %d", i, u.cFlag);
    KYZ_LOGE("userInfo[%d].uConnUser = %d", i, static_cast<int>(u.uConnUser));
    r.users.push_back(u);
  }
  return true;
}

}  // namespace Sc0x14F_0x150
