#include "signalling/push/sc0x11b_0x11c.h"

#include <new>
#include <string>

#include "foundation/log/log_writer.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/convert/room_message_pb_codec.h"
#include "transport/reporthook/av_report_hook.h"

namespace Sc0x11B_0x11C {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& out) {
  access::GroupVideoBodyRes body;
  body.mutable_select_ability_res();
  return SerializeBody(body, out);
}

bool CCmdCodec::DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataReply* /*reply*/) {
  access::GroupVideoBodyReq body;
  if (!ParseBodyWith(data, length, body, &access::GroupVideoBodyReq::has_select_ability_req)) return false;
  const access::SelectAbilityReq& req = body.select_ability_req();
  tagDataRecv& r = *m_pRecvST;
  if (req.has_audio_control()) {
    r.pAudioControl.reset(new (std::nothrow) tagAudioControl());
    if (!KYZ_CHECK(DecodeAudioControl(req.audio_control(), r.pAudioControl.get()))) return false;
  }
  if (req.has_video_control()) {
    r.pVideoControl.reset(new (std::nothrow) tagVideoControl());
    if (!KYZ_CHECK(DecodeVideoControl(req.video_control(), r.pVideoControl.get()))) return false;
  }
  if (req.has_net_control()) {
    r.pNetControl.reset(new (std::nothrow) tagNetControl());
    if (!KYZ_CHECK(DecodeNetControl(req.net_control(), r.pNetControl.get()))) return false;
  }
  const std::string bytes = req.SerializePartialAsString();
  if (!bytes.empty() && !nskyz::av::AVReportHook::WritePBDate(kReportName, kReportKind, bytes.data(),
                                                              static_cast<int>(bytes.size()))) {
    KYZ_LOGE_ROUTINE("twoSecondReport is null,failed to WritePBDate");
  }
  return true;
}

}  // namespace Sc0x11B_0x11C
