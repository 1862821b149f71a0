#include "signalling/framing/group_video_head_codec.h"

#include <cstdint>

#include "foundation/context/av_context_info.h"
#include "foundation/version/version_help.h"
#include "protocol/groupvideo_access/room_envelope.h"
#include "signalling/base/assert_log.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

namespace access = nskyz::im::groupvideo::access;

bool CodeSimpleBodyExt(tagSimpleBodyExt* in, access::SimpleBodyExt* out) {
  if (!KYZ_CHECK(in != nullptr && out != nullptr)) return false;
  if (in->dwMask & tagSimpleBodyExt::kValue1) out->set_rtt(in->dwValue1);
  if (in->dwMask & tagSimpleBodyExt::kValue2) out->set_audio_recved(in->dwValue2);
  if (in->dwMask & tagSimpleBodyExt::kValue3) out->set_audio_recv_expect(in->dwValue3);
  return true;
}

bool CodeGroupVideoHead(tagPBCmdPacket* packet, nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(packet != nullptr)) return false;
  access::GroupVideoHead head;
  head.set_head_type(access::kAccessHeadType);
  access::AccessHead* a = head.mutable_access_head();
  a->set_seq(packet->dwSeq);
  a->set_subcmd(packet->dwSubCmd);
  a->set_tiny_id(packet->ddwTinyId);
  a->set_room_id(packet->dwRoomId);
  a->set_room_ext_id(packet->dwLocation);
  a->set_signature(packet->bufSignature.data, packet->bufSignature.len);
  a->set_terminal_type(static_cast<uint32_t>(nskyz::av::AVContextInfo::terminalType()));
  a->set_sdk_version(nskyz::av::VersionHelp::GetVersion());
  if (packet->bHasResult) a->set_result(static_cast<int32_t>(packet->dwResult));
  if (packet->pSimpleBodyExt &&
      !KYZ_CHECK(CodeSimpleBodyExt(packet->pSimpleBodyExt.Get(), a->mutable_simple_body_ext()))) {
    return false;
  }
  const int size = head.ByteSize();
  if (!KYZ_CHECK(size >= 1)) return false;
  if (!KYZ_CHECK(out.Resize(static_cast<uint32_t>(size)) != nullptr)) return false;
  return KYZ_CHECK(head.SerializeToArray(out.GetNativeBuf(), size));
}

bool DecodeGroupVideoHead(const nskyz::av::tag_bi_buf& head, tagPBCmdPacket* packet) {
  return DecodeGroupVideoHead(head.data, head.len, packet);
}

bool DecodeGroupVideoHead(const unsigned char* bytes, uint32_t length, tagPBCmdPacket* packet) {
  if (!KYZ_CHECK(packet != nullptr)) return false;
  if (length > static_cast<uint32_t>(INT32_MAX)) return false;
  access::GroupVideoHead head;
  if (!KYZ_CHECK(head.ParseFromArray(bytes, static_cast<int>(length)) && access::IsHeadAccepted(head)))
    return false;
  const access::AccessHead& a = head.access_head();
  packet->dwSeq = a.seq();
  packet->dwSubCmd = a.subcmd();
  if (a.has_tiny_id()) packet->ddwTinyId = a.tiny_id();
  if (a.has_room_id()) packet->dwRoomId = a.room_id();
  if (a.has_room_ext_id()) packet->dwLocation = a.room_ext_id();
  if (a.has_signature() &&
      !nskyz::av::bi_put_buf(packet->bufSignature,
                             reinterpret_cast<const unsigned char*>(a.signature().data()),
                             static_cast<uint32_t>(a.signature().size()))) {
    return false;
  }
  if (a.has_result()) {
    packet->bHasResult = true;
    packet->dwResult = static_cast<uint32_t>(a.result());
  }
  if (a.has_result_msg() && !a.result_msg().empty()) {
    nskyz::av::bi_gbk2utf16(a.result_msg().data(), static_cast<uint32_t>(a.result_msg().size()),
                            packet->strErrMsg);
  }
  return true;
}

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
