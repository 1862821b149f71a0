#include "signalling/push/sc0x199_0x200.h"

#include "protocol/groupvideo_access/groupvideo_access_messages.h"

namespace Sc0x199_0x200 {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& /*out*/) { return KYZ_ASSERT_FAILED(); }

bool CCmdCodec::DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* /*reply*/) {
  access::GroupVideoBodyReq body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyReq::has_c2c_signal_transfer_req))
    return false;
  const access::C2CSignalTransferReq& req = body.c2c_signal_transfer_req();
  if (!KYZ_CHECK(req.has_event_id() && req.has_src_tiny_id() && req.has_payload())) return false;
  if (!KYZ_CHECK(req.event_id() != 0 || req.dst_tiny_ids_size() > 0)) return false;
  tagDataRecv& r = *m_pRecvST;
  r.dwFlag = req.event_id();
  r.u64SrcUin = req.src_tiny_id();
  r.dstUins.reserve(static_cast<size_t>(req.dst_tiny_ids_size()));
  for (int i = 0; i < req.dst_tiny_ids_size(); ++i) r.dstUins.push_back(req.dst_tiny_ids(i));
  r.u64Value5 = req.field_5();
  r.u64SendTime = req.send_time();
  r.data = req.payload();
  return true;
}

}  // namespace Sc0x199_0x200
