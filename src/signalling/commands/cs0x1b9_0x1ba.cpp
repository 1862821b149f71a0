#include "signalling/commands/cs0x1b9_0x1ba.h"

#include <new>

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/ability/ability_option_pb_codec.h"
#include "signalling/board/dwk_inside_param.h"

namespace Cs0x1B9_0x1BA {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

namespace {

uint32_t OptionFlags(const tagDataSend* send) {
  return send != nullptr && send->pAbilityOption ? send->pAbilityOption->dwMask : 0;
}

}  // namespace

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  access::GroupVideoBodyReq body;
  access::AbilityOption* option = body.mutable_change_ability_req()->mutable_ability_option();
  if (!KYZ_CHECK(CodeAbilityOption(send->pAbilityOption.Get(), option))) return false;
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* reply) {
  access::GroupVideoBodyRes body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_change_ability_res)) return false;
  const access::ChangeAbilityRes& res = body.change_ability_res();
  reply->pAbilityOptionRes.reset();
  if (!res.has_ability_option_res()) return true;
  reply->pAbilityOptionRes.reset(new (std::nothrow) tagAbilityOptionRes());
  return DecodeAbilityOptionRes(res.ability_option_res(), reply->pAbilityOptionRes.get());
}

bool CCsCmdJob::ChangeAVAbility(tagDWKAbilityOption* option, IDWKChangeAVAbilityCallback* callback) {
  if (option == nullptr) {
    KYZ_LOGE("ChangeAVAbility Param Error");
    return false;
  }
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->pAbilityOption = option;
  const bool accepted = SendPBCsCmdWithCallback(send.Get(), true, callback);
  if (accepted) {
    KYZ_LOGI("ChangeAVAbility Start(dwFlags=%u)", option->dwMask);
  } else {
    KYZ_LOGE("ChangeAVAbility Error");
  }
  return accepted;
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  KYZ_LOGE("Cs0x1B9_0x1BA::CCsCmdJob::HandleReplyData come in");
  AcceptResultCodeZero(result, reply);
  if (result == EDWKCALLBACK_SUCCESS && reply->pAbilityOptionRes)
    CDWKInsideParam::GetInstance()->SetSkipInfoTables(*reply->pAbilityOptionRes);
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* send, tagDataReply* reply) {
  KYZ_LOGE("ChangeAVAbility Callback(eResult=%d, nRetCode=%d, dwFlags=%u)", static_cast<int>(result),
           ReplyCode(reply), OptionFlags(send));
  if (AVScopePtr<IDWKChangeAVAbilityCallback> callback = GetCallback(true))
    callback->OnCallback(result, reply);
}

}  // namespace Cs0x1B9_0x1BA
