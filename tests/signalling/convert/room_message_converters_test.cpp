// The converters from the room server's control messages to the room's records: the field moves
// of the audio, video and network controls (with the network control's defaults for absent
// fields), the IP redirect and a member account, and what each refuses.
#include "signalling/convert/room_message_pb_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "signalling/support/signal_test_env.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using namespace DWKRoomLogic::PBCmdCodec;

TEST(RoomMessageConvertersTest, AudioControlMovesItsFieldsAndLogsTheResendParameters) {
  sigtest::SignalTestEnv env;
  access::AudioControl in;
  in.set_field_1(101);
  in.set_field_10(110);
  in.set_field_11(true);
  in.set_field_14(true);  // record field 15
  in.set_field_17(117);   // record field 18
  in.set_field_20(120);   // record field 21
  in.set_field_21(true);  // record field 22
  in.set_field_22(999);   // not read
  in.set_field_23(true);  // not read
  in.set_kth(24);
  in.set_arq(true);
  in.set_arq_mode(26);
  in.set_arq_var(27);
  in.set_arq_gap(33);
  in.set_j_delay(34);
  in.set_field_35(true);  // record field 14
  tagAudioControl out;
  ASSERT_TRUE(DecodeAudioControl(in, &out));
  EXPECT_EQ(101u, out.dwField1To10[0]);
  EXPECT_EQ(110u, out.dwField1To10[9]);
  EXPECT_TRUE(out.bField11);
  EXPECT_FALSE(out.bField12);
  EXPECT_TRUE(out.bField14);
  EXPECT_TRUE(out.bField15);
  EXPECT_FALSE(out.bField16);
  EXPECT_EQ(117u, out.dwField18To21[0]);
  EXPECT_EQ(120u, out.dwField18To21[3]);
  EXPECT_TRUE(out.bField22);
  EXPECT_TRUE(out.bArq);
  EXPECT_EQ(26u, out.dwArqMode);
  EXPECT_EQ(26u, out.dwArqMode2);
  EXPECT_EQ(27u, out.dwArqVar);
  // Absent fields take the message's 0, not the record's defaults.
  EXPECT_EQ(0u, out.dwArqAvg);
  EXPECT_EQ(33u, out.dwArqGap);
  EXPECT_EQ(34u, out.dwJDelay);
  EXPECT_EQ(24u, out.dwKth);
  EXPECT_EQ(1, env.CountLog("Arq control param. Arq:1 Mode:26 Var:27 Avg:0 Factor:0 ArqDl:0 ReqCnt:0 "
                            "JitFac:0 Gap:33 JDelay:34, Kth:24"));
  EXPECT_FALSE(DecodeAudioControl(in, nullptr));
}

TEST(RoomMessageConvertersTest, ViewStructSwapsFieldsThreeAndFourAndSkipsTheSwitchSlot) {
  access::ViewStruct in;
  in.set_field_1(1);
  in.set_field_3(30);
  in.set_field_4(40);
  in.set_field_30(300);
  in.set_field_31(310);  // not read
  in.set_field_33(330);
  in.set_field_34(340);
  in.set_field_37(370);
  tagViewStruct out;
  out.dwField[tagViewStruct::kUdtFlagIndex] = 77;
  ASSERT_TRUE(DecodeViewStruct(in, &out));
  EXPECT_EQ(1u, out.dwField[0]);
  EXPECT_EQ(40u, out.dwField[2]);
  EXPECT_EQ(30u, out.dwField[3]);
  EXPECT_EQ(300u, out.dwField[29]);
  EXPECT_EQ(330u, out.dwField[30]);
  EXPECT_EQ(340u, out.dwField[31]);
  EXPECT_EQ(77u, out.dwField[32]);  // record field 33 is left alone
  EXPECT_EQ(370u, out.dwField[33]);
  EXPECT_FALSE(DecodeViewStruct(in, nullptr));
}

TEST(RoomMessageConvertersTest, VideoControlFillsOnlyThePresentViews) {
  access::VideoControl in;
  in.mutable_view_2()->set_field_1(5);
  tagVideoControl out;
  out.pView[0].reset(new tagViewStruct());
  out.pView[0]->dwField[0] = 9;
  const tagViewStruct* kept = out.pView[0].get();
  ASSERT_TRUE(DecodeVideoControl(in, &out));
  EXPECT_EQ(kept, out.pView[0].get());
  EXPECT_EQ(9u, out.pView[0]->dwField[0]);
  ASSERT_NE(nullptr, out.pView[1]);
  EXPECT_EQ(5u, out.pView[1]->dwField[0]);
  EXPECT_EQ(nullptr, out.pView[2]);
  EXPECT_FALSE(DecodeVideoControl(in, nullptr));
}

TEST(RoomMessageConvertersTest, NetControlWithOnlyItsFirstFieldGivesTheDefaultsTable) {
  access::NetControl in;
  in.mutable_udt_param()->set_field_1(11);
  tagNetControl out;
  ASSERT_TRUE(DecodeNetControl(in, &out));
  EXPECT_EQ(11u, out.dwSendq);
  EXPECT_EQ(0u, out.dwNormalDelay);
  EXPECT_EQ(0u, out.dwEnable);
  EXPECT_EQ(1u, out.dwCongestion);
  EXPECT_EQ(500u, out.dwCwndLossRate);
  EXPECT_EQ(80u, out.dwCwndDownFactor);
  EXPECT_EQ(0x0000000101040A14ull, out.u64CwndUpTable);
  EXPECT_EQ(5u, out.dwCwndMin);
  EXPECT_EQ(20u, out.dwMinCwndMax);
  EXPECT_EQ(4u, out.dwRTOFactor);
  EXPECT_EQ(4000u, out.dwCongestinLen);
  EXPECT_EQ(0u, out.dwCwndLossRateAfterUDT);
  EXPECT_EQ(0xFFFFFFFFu, out.dwRecvMaxResendCnt);
  EXPECT_EQ(0u, out.dwScanTime + out.dwTimeDelta + out.dwMinLossResend);
  EXPECT_EQ(0xFFFFFFFFu, out.dwResendCtrl);
  EXPECT_EQ(0u, out.dwChangeRange + out.dwJittFactor);
  EXPECT_EQ(0xFFFFFFFFu, out.dwExWaitFactor);
  EXPECT_EQ(0xFFFFFFFFu, out.dwStepFactor);
  EXPECT_EQ(0u, out.dwResetTlVal);
}

TEST(RoomMessageConvertersTest, NetControlFieldsRunOneBehindFromTheSwitchOn) {
  access::NetControl in;
  access::UDTParam* p = in.mutable_udt_param();
  p->set_field_8(8);
  p->set_field_9(0x1234);
  p->set_field_12(0);  // present: its value, not the default
  p->set_field_15(0x55);
  p->set_field_25(250);
  p->set_field_37(370);
  p->set_field_38(380);
  tagNetControl out;
  ASSERT_TRUE(DecodeNetControl(in, &out));
  EXPECT_EQ(8u, out.dwRecvq);
  EXPECT_EQ(380u, out.dwNormalDelay);  // record field 9 from the last message field
  EXPECT_EQ(0x1234u, out.dwEnable);
  EXPECT_EQ(0u, out.dwCongestion);
  EXPECT_EQ(0x55u, out.u64CwndUpTable);
  EXPECT_EQ(250u, out.dwRecvMaxResendCnt);
  EXPECT_EQ(370u, out.dwResetTlVal);
}

TEST(RoomMessageConvertersTest, NetControlWithoutItsParametersLeavesTheRecordAlone) {
  sigtest::SignalTestEnv env;
  access::NetControl in;
  tagNetControl out;
  out.dwSendq = 42;
  EXPECT_FALSE(DecodeNetControl(in, &out));
  EXPECT_EQ(42u, out.dwSendq);
  EXPECT_EQ(500u, out.dwCwndLossRate);
  in.mutable_udt_param();
  EXPECT_FALSE(DecodeNetControl(in, nullptr));
  EXPECT_EQ(0, env.CountLog("AV_ASSERT_NO_MESSAGE"));  // refused silently
}

TEST(RoomMessageConvertersTest, IpRedirectNeedsBothFields) {
  sigtest::SignalTestEnv env;
  access::S2CIpRedirectReq in;
  in.set_redirect_data("10.1.2.3:8000");
  tagS2CIpRedirectReq out;
  EXPECT_FALSE(DecodeS2CIpRedirectReq(in, out));
  EXPECT_EQ(1, env.CountLog("AV_ASSERT_NO_MESSAGE"));
  in.set_redirect_type(7);
  ASSERT_TRUE(DecodeS2CIpRedirectReq(in, out));
  EXPECT_EQ(std::string("10.1.2.3:8000"), out.strSvrAddr.c_str());
  EXPECT_EQ(7u, out.dwValue);
}

TEST(RoomMessageConvertersTest, AccountNeedsTinyIdAndFlagAndTakesTheLowBytes) {
  access::AccountInfo in;
  tagUserInfo out;
  out.wUpdateKind = 3;
  out.uConnUser = 9;
  EXPECT_FALSE(DecodeAccount(in, &out));
  in.set_uin(77);
  EXPECT_FALSE(DecodeAccount(in, &out));
  EXPECT_EQ(77u, out.u64Uin);  // set before the missing flag was found
  in.set_flag(0x1D2);
  in.set_conn_user(true);
  ASSERT_TRUE(DecodeAccount(in, &out));
  EXPECT_EQ(0xD2, out.cFlag);
  EXPECT_EQ(0, out.cFlag2);
  in.set_field_3(0x301);
  ASSERT_TRUE(DecodeAccount(in, &out));
  EXPECT_EQ(0x01, out.cFlag2);
  EXPECT_EQ(3, out.wUpdateKind);
  EXPECT_EQ(9u, out.uConnUser);
  EXPECT_FALSE(DecodeAccount(in, nullptr));
}

}  // namespace
