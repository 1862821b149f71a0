/*
 * Turns the held send record into the enter-room request body, and the reply body into the reply
 * record. SetCodeStruct and SetDecodeStruct only move bytes between the base's packs and the two
 * body functions, which can also be called directly. Decoding has a side effect: it hands the
 * account type, room id and room key to the report content through static calls.
 */
#include "signalling/enter/cs0x109_0x10a.h"

#include <cstdint>
#include <new>

#include "protocol/groupvideo_access/ability_values.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "protocol/groupvideo_access/room_statistics_key.h"
#include "signalling/ability/ability_option_pb_codec.h"
#include "signalling/base/assert_log.h"
#include "transport/reporthook/av_report_hook.h"

namespace Cs0x109_0x10A {

namespace access = nskyz::im::groupvideo::access;
using nskyz::av::AVReportHook;

tagDataSend::tagDataSend() {
  wSubCmd = kSubCmd;
  wReplySubCmd = kReplySubCmd;
  dwTryCount = kTryCount;
  dwResendIntervalMs = kResendIntervalMs;
  dwChannelSendId = 0;
}

bool CCmdCodec::CodePBBuffer(nskyz::av::CBIBuffer& out) {
  if (!KYZ_CHECK(m_pSendST)) return false;
  tagDataSend& send = *m_pSendST;
  access::GroupVideoBodyReq body;
  access::CreateRoomAndInReq* req = body.mutable_create_room_and_in_req();
  if (!KYZ_CHECK(DWKRoomLogic::PBCmdCodec::CodeAbilityOption(send.pAbilityOption.Get(),
                                                             req->mutable_ability_option())))
    return false;
  // Signed values go out as their unsigned bit pattern: a team id of -1 is sent as
  // 18446744073709551615. Only the scene has a value that leaves its field out.
  req->set_team_id(static_cast<uint64_t>(send.nTeamId));
  req->set_game_audio_mode(static_cast<uint32_t>(send.nGameAudioMode));
  req->set_room_type(static_cast<uint32_t>(send.nRoomType));
  // -1, all bits set, is "no scene": the field stays absent.
  access::SetUnlessNotGiven(req, &access::CreateRoomAndInReq::set_tarn_scene,
                            static_cast<uint32_t>(send.nScene));
  const int size = body.ByteSize();
  if (!KYZ_CHECK(size >= 1)) return false;
  if (!KYZ_CHECK(out.Resize(static_cast<uint32_t>(size)) != nullptr)) return false;
  return KYZ_CHECK(body.SerializeToArray(out.GetNativeBuf(), size));
}

void CCmdCodec::SetCodeStruct() {
  nskyz::av::CBIBuffer body;
  // AddBuf runs only when the body was built, so a failed body adds nothing to the pack.
  m_bSuccess = CodePBBuffer(body) && m_packOut.AddBuf(body) != 0;
}

bool CCmdCodec::DecodePBBuffer(const uint8_t* data, uint32_t length, tagDataSend* /*send*/) {
  if (!KYZ_CHECK(m_pRecvST)) return false;
  if (!KYZ_CHECK(length <= static_cast<uint32_t>(INT32_MAX))) return false;
  access::GroupVideoBodyRes body;
  if (!KYZ_CHECK(body.ParseFromArray(data, static_cast<int>(length)) && body.has_create_room_and_in_res()))
    return false;
  const access::CreateRoomAndInRes& res = body.create_room_and_in_res();
  tagDataReply& reply = *m_pRecvST;
  // Absent fields leave the record's value, which is 0 in a new record; only the room type below
  // is reset outright.
  if (res.has_field_1()) reply.dwReplyWord1 = res.field_1();
  if (res.has_room_id()) reply.dwRoomId = res.room_id();
  if (res.has_room_instance()) reply.dwExSDKRoomId = res.room_instance();
  if (res.has_room_ext_id()) reply.dwLocation = res.room_ext_id();
  if (res.has_room_existed()) reply.dwExistedRoom = res.room_existed();
  // A failed ability result is remembered, not returned at once, so the fields after it are still
  // read and the report content is still set; the last line then makes the call fail.
  bool ok = true;
  if (res.has_ability_option_res()) {
    reply.pAbilityOptionRes.reset(new (std::nothrow) tagAbilityOptionRes());
    ok = DWKRoomLogic::PBCmdCodec::DecodeAbilityOptionRes(res.ability_option_res(),
                                                          reply.pAbilityOptionRes.get());
  }
  reply.dwRoomType = res.has_room_type() ? res.room_type() : 0;
  if (res.has_field_12()) reply.cAccType = static_cast<uint8_t>(res.field_12() & 0xFFu);
  if (res.has_field_13()) reply.dwReplyValue13 = res.field_13();
  // Set even when field 12 is absent, and then with the record's current account type, whereas the
  // value of field 13 is reported only when it came.
  AVReportHook::SetRoomContent(nskyz::av::kRoomContentAccountType, reply.cAccType);
  if (res.has_field_13())
    AVReportHook::SetRoomContent(nskyz::av::kRoomContentReplyValue, reply.dwReplyValue13);
  AVReportHook::SetRoomContent(nskyz::av::kRoomContentRoomId, reply.dwRoomId);
  // Unsigned and saturating: the decimal text of two 32-bit values can outgrow 64 bits.
  AVReportHook::SetRoomContent(nskyz::av::kRoomContentRoomKey,
                               access::CombinedRoomKey(reply.dwRoomId, reply.dwExSDKRoomId));
  return KYZ_CHECK(ok);
}

void CCmdCodec::SetDecodeStruct(tagDataSend* send) {
  const uint32_t length = m_packIn.GetBufferByteLeft();
  unsigned char* data = nullptr;
  // With no bytes left, data stays null and length 0; an empty body has no create_room_and_in_res,
  // so DecodePBBuffer returns false.
  if (length > 0 && !m_packIn.GetBuf(&data, static_cast<int>(length), 1)) {
    m_bSuccess = false;
    return;
  }
  m_bSuccess = DecodePBBuffer(data, length, send);
}

}  // namespace Cs0x109_0x10A
