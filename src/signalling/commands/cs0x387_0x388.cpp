#include "signalling/commands/cs0x387_0x388.h"

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x387_0x388 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  access::GroupVideoBodyReq body;
  body.mutable_c2s_audio_mod_team_req()->set_team_id(static_cast<uint64_t>(send->nTeamId));
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* reply) {
  access::GroupVideoBodyRes body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_c2s_audio_mod_team_res))
    return false;
  const access::C2SAudioModTeamRes& res = body.c2s_audio_mod_team_res();
  if (!KYZ_CHECK(res.has_team_id())) return false;
  reply->nTeamId = static_cast<int64_t>(res.team_id());
  return true;
}

bool CCsCmdJob::ChangeTeamID(long teamId, IDWKChangeTeamIDCallBack* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->nTeamId = teamId;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  AcceptResultCodeZero(result, reply);
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* /*send*/, tagDataReply* reply) {
  const int code = ReplyCode(reply);
  KYZ_LOGE("ChangeTeamID Callback(eResult=%d, nRetCode=%d)", static_cast<int>(result), code);
  if (AVScopePtr<IDWKChangeTeamIDCallBack> callback = GetCallback(true)) {
    callback->OnCallback(result, code, std::string(), reply != nullptr ? reply->nTeamId : 0);
  }
}

}  // namespace Cs0x387_0x388
