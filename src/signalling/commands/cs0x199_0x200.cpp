#include "signalling/commands/cs0x199_0x200.h"

#include <json/json.h>

#include "config/av_config_value_json.h"
#include "foundation/context/av_context_info.h"
#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_rand.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Cs0x199_0x200 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool WriteBody(const tagDataSend* send, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(send)) return false;
  const tagDataSend& s = *send;
  access::GroupVideoBodyReq body;
  access::C2CSignalTransferReq* req = body.mutable_c2c_signal_transfer_req();
  req->set_event_id(static_cast<uint32_t>(s.nFlag));
  req->set_src_tiny_id(nskyz::av::AVContextInfo::selfTinyId());
  for (uint64_t id : s.receivers) req->add_dst_tiny_ids(id);
  req->set_send_time(nskyz::av::util::GetCurTimeTick());
  // Widened with its sign, as peers read it.
  req->set_random(static_cast<uint64_t>(static_cast<int64_t>(xp_rand())));
  req->set_payload(s.data);
  return SerializeBody(body, out);
}

bool ReadBody(const uint8_t* data, uint32_t length, tagDataSend* /*send*/, tagDataReply* reply) {
  access::GroupVideoBodyRes body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyRes::has_c2c_signal_transfer_res))
    return false;
  const access::C2CSignalTransferRes& res = body.c2c_signal_transfer_res();
  if (!KYZ_CHECK(res.has_field_1() && res.has_field_3() && res.has_field_4())) return false;
  tagDataReply& r = *reply;
  r.int32_ret = res.field_1();
  r.uint64_random = res.field_3();
  r.u64Value4 = res.field_4();
  r.uint32_next_timestamp = res.has_field_2() ? res.field_2() : 0;
  return true;
}

std::string ReplyJson(const tagDataReply& reply) {
  ::Json::Value v(::Json::objectValue);
  v["int32_ret"] = reply.int32_ret;
  v["uint32_next_timestamp"] = static_cast<int32_t>(reply.uint32_next_timestamp);
  v["uint64_random"] = static_cast<::Json::UInt64>(reply.uint64_random);
  return nskyz::av::Json::WriteCompactJson(v) + "\n";
}

bool CCsCmdJob::SendC2Cdata(int flag, std::list<uint64_t>& receivers, const std::string& data,
                            IDWKC2CDATACallback* callback) {
  nskyz::av::CScopePtr<tagDataSend> send;
  send.Attach(new tagDataSend());
  send->nFlag = flag;
  send->receivers = receivers;
  send->data = data;
  return SendPBCsCmdWithCallback(send.Get(), true, callback);
}

void CCsCmdJob::HandleReplyData(EDWKCALLBACK_RESULT& result, tagDataSend* /*send*/, tagDataReply* reply) {
  AcceptResultCodeZero(result, reply);
}

void CCsCmdJob::Callback(EDWKCALLBACK_RESULT result, tagDataSend* /*send*/, tagDataReply* reply) {
  const int code = ReplyCode(reply);
  const std::string json = reply != nullptr ? ReplyJson(*reply) : std::string();
  KYZ_LOGE("SendC2Cdata Callback(eResult=%d, nRetCode=%d)", static_cast<int>(result), code);
  if (AVScopePtr<IDWKC2CDATACallback> callback = GetCallback(true))
    callback->OnCallback(callback->m_nEventId, result, code, json);
}

}  // namespace Cs0x199_0x200
