/*
 * Copies the room server's control messages field by field into plain records, by position and not
 * by equal number, as the two numberings drift apart in places. A null record or a missing
 * required field ends a converter with false. The video converter builds on the view converter,
 * with one new view for each field present; the others stand alone. None clears its record first,
 * so what a converter skips keeps its earlier value.
 */
#include "signalling/convert/room_message_pb_codec.h"

#include <memory>
#include <new>

#include "foundation/log/log_writer.h"
#include "signalling/base/assert_log.h"

namespace DWKRoomLogic {
namespace PBCmdCodec {

namespace access = nskyz::im::groupvideo::access;

bool DecodeAudioControl(const access::AudioControl& in, tagAudioControl* out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  tagAudioControl& a = *out;
  const uint32_t first[10] = {in.field_1(), in.field_2(), in.field_3(), in.field_4(), in.field_5(),
                              in.field_6(), in.field_7(), in.field_8(), in.field_9(), in.field_10()};
  for (int i = 0; i < 10; ++i) a.dwField1To10[i] = first[i];
  a.bField11 = in.field_11();
  a.bField12 = in.field_12();
  a.bField13 = in.field_13();
  // Message field 35 takes record slot 14, so from here the message's number is one behind the
  // record's: field 14 goes to bField15, field 17 to dwField18To21[0] and field 21 to bField22.
  a.bField14 = in.field_35();
  a.bField15 = in.field_14();
  a.bField16 = in.field_15();
  a.bField17 = in.field_16();
  a.dwField18To21[0] = in.field_17();
  a.dwField18To21[1] = in.field_18();
  a.dwField18To21[2] = in.field_19();
  a.dwField18To21[3] = in.field_20();
  a.bField22 = in.field_21();
  a.bArq = in.arq();
  a.dwArqMode = in.arq_mode();
  // The message's one arq_mode fills both mode fields, so the two are equal after a decode.
  a.dwArqMode2 = in.arq_mode();
  a.dwArqVar = in.arq_var();
  a.dwArqAvg = in.arq_avg();
  a.dwArqFactor = in.arq_factor();
  a.dwArqDl = in.arq_dl();
  a.dwArqReqCnt = in.arq_req_cnt();
  a.dwJitFac = in.jit_fac();
  a.dwArqGap = in.arq_gap();
  a.dwJDelay = in.j_delay();
  a.dwKth = in.kth();
  KYZ_LOGD(
      "Arq control param. Arq:%u Mode:%u Var:%u Avg:%u Factor:%u ArqDl:%u ReqCnt:%u JitFac:%u Gap:%u "
      "JDelay:%u, Kth:%u",
      in.arq() ? 1u : 0u, in.arq_mode(), in.arq_var(), in.arq_avg(), in.arq_factor(), in.arq_dl(),
      in.arq_req_cnt(), in.jit_fac(), in.arq_gap(), in.j_delay(), in.kth());
  return true;
}

bool DecodeViewStruct(const access::ViewStruct& in, tagViewStruct* out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  // Message fields in record order; record field 33 (the reliable-UDP switch) is not among them.
  const uint32_t from[] = {
      in.field_1(),  in.field_2(),  in.field_4(),  in.field_3(),  in.field_5(),  in.field_6(),  in.field_7(),
      in.field_8(),  in.field_9(),  in.field_10(), in.field_11(), in.field_12(), in.field_13(), in.field_14(),
      in.field_15(), in.field_16(), in.field_17(), in.field_18(), in.field_19(), in.field_20(), in.field_21(),
      in.field_22(), in.field_23(), in.field_24(), in.field_25(), in.field_26(), in.field_27(), in.field_28(),
      in.field_29(), in.field_30(), in.field_33(), in.field_34()};
  // With one entry more or fewer the loop below would misplace fields or read past the array, so
  // the build stops instead. The position decides the slot: from[2] is message field 4, from[3] is
  // field 3 and from[30] is field 33.
  static_assert(sizeof(from) / sizeof(from[0]) == tagViewStruct::kUdtFlagIndex, "record fields 1 to 32");
  for (int i = 0; i < tagViewStruct::kUdtFlagIndex; ++i) out->dwField[i] = from[i];
  // The last slot is filled apart, because the loop stops before kUdtFlagIndex and that slot must
  // keep its value.
  out->dwField[tagViewStruct::kFieldCount - 1] = in.field_37();
  return true;
}

bool DecodeVideoControl(const access::VideoControl& in, tagVideoControl* out) {
  if (!KYZ_CHECK(out != nullptr)) return false;
  const bool present[tagVideoControl::kViewCount] = {in.has_view_1(), in.has_view_2(), in.has_view_3()};
  const access::ViewStruct* views[tagVideoControl::kViewCount] = {&in.view_1(), &in.view_2(), &in.view_3()};
  for (int i = 0; i < tagVideoControl::kViewCount; ++i) {
    if (!present[i]) continue;
    // If the allocation fails the slot holds null, and the null check in DecodeViewStruct turns
    // that into false. The reset also drops a view left in the slot by an earlier decode.
    out->pView[i].reset(new (std::nothrow) tagViewStruct());
    if (!KYZ_CHECK(DecodeViewStruct(*views[i], out->pView[i].get()))) return false;
  }
  return true;
}

bool DecodeNetControl(const access::NetControl& in, tagNetControl* out) {
  // A message without the UDT part is turned down with no failed-check line, before a field is
  // written.
  if (out == nullptr || !in.has_udt_param()) return false;
  const access::UDTParam& p = in.udt_param();
  tagNetControl& n = *out;
  // The defaults of absent fields are the message's own (its schema gives them).
  n.dwSendq = p.field_1();
  n.dwMinResend = p.field_2();
  n.dwMaxResend = p.field_3();
  n.dwRTTDelta = p.field_4();
  n.dwReget1 = p.field_5();
  n.dwReget2 = p.field_6();
  n.dwGetTimeout = p.field_7();
  n.dwRecvq = p.field_8();
  n.dwNormalDelay = p.field_38();
  n.dwEnable = p.field_9();
  n.dwMaxResendCnt = p.field_10();
  n.dwTimerResendCnt = p.field_11();
  n.dwCongestion = p.field_12();
  n.dwCwndLossRate = p.field_13();
  n.dwCwndDownFactor = p.field_14();
  n.u64CwndUpTable = p.field_15();
  n.dwCwndMin = p.field_16();
  n.dwMinCwndMax = p.field_17();
  n.dwRTOFactor = p.field_18();
  n.dwOutDelay = p.field_19();
  n.dwMinDelay = p.field_20();
  n.dwMode = p.field_21();
  n.dwPushGopN = p.field_22();
  n.dwCongestinLen = p.field_23();
  n.dwCwndLossRateAfterUDT = p.field_24();
  n.dwRecvMaxResendCnt = p.field_25();
  n.dwScanTime = p.field_26();
  n.dwTimeDelta = p.field_27();
  n.dwMinLossResend = p.field_28();
  n.dwResendCtrl = p.field_29();
  n.dwChangeRange = p.field_30();
  n.dwChangeVal = p.field_31();
  n.dwExtBig = p.field_32();
  n.dwExtSmall = p.field_33();
  n.dwJittFactor = p.field_34();
  n.dwExWaitFactor = p.field_35();
  n.dwStepFactor = p.field_36();
  n.dwResetTlVal = p.field_37();
  return true;
}

bool DecodeS2CIpRedirectReq(const access::S2CIpRedirectReq& in, tagS2CIpRedirectReq& out) {
  if (!KYZ_CHECK(in.has_redirect_data() && in.has_redirect_type())) return false;
  const std::string& address = in.redirect_data();
  // Appended, not assigned: a record that already holds an address ends up with both texts joined,
  // so pass a new one.
  out.strSvrAddr.append(address.data(), static_cast<unsigned int>(address.size()));
  out.dwValue = in.redirect_type();
  return true;
}

bool DecodeAccount(const access::AccountInfo& in, tagUserInfo* out) {
  if (!KYZ_CHECK(out != nullptr && in.has_uin())) return false;
  out->u64Uin = in.uin();
  if (!KYZ_CHECK(in.has_flag())) return false;
  // The record keeps one byte: a flag of 0x102 is stored as 0x02.
  out->cFlag = static_cast<uint8_t>(in.flag() & 0xFFu);
  // Optional: when field 3 is absent, cFlag2 keeps what the record had.
  if (in.has_field_3()) out->cFlag2 = static_cast<uint8_t>(in.field_3() & 0xFFu);
  return true;
}

}  // namespace PBCmdCodec
}  // namespace DWKRoomLogic
