#include "signalling/commands/cs0x187_0x188.h"

#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x187_0x188 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

namespace {

void AddMembers(const std::vector<tagAudioUserInfo>& members,
                access::AudioUserInfo* (access::C2SAudioBanOrOnReq::*add)(),
                access::C2SAudioBanOrOnReq* req) {
  for (const tagAudioUserInfo& m : members) {
    access::AudioUserInfo* info = (req->*add)();
    info->set_tiny_id(m.u64Uin);
    info->set_flag(m.dwValue);
  }
}

}  // namespace

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  const tagBlackListAction& a = send->action;
  access::GroupVideoBodyReq body;
  access::C2SAudioBanOrOnReq* req = body.mutable_c2s_audio_ban_or_on_req();
  req->set_uint64_src_account(a.uint64_src_account);
  req->set_cover_flag(a.cover_flag);
  req->set_uint32_opr_all(a.uint32_opr_all);
  AddMembers(a.recvList, &access::C2SAudioBanOrOnReq::add_recv_list, req);
  req->set_uint32_send_flag(a.uint32_send_flag);
  req->set_uint32_send_all_flag(a.uint32_send_all_flag);
  AddMembers(a.sendList, &access::C2SAudioBanOrOnReq::add_send_list, req);
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* /*reply*/) {
  access::GroupVideoBodyRes body;
  return ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_c2s_audio_ban_or_on_res);
}

bool CCsCmdJob::ChangeBlackList(tagBlackListAction& action, IDWKChangeAudioBlackListCallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->action = action;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

}  // namespace Cs0x187_0x188
