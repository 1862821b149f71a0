// Bodies of the hello, the server pushes, the member control requests and the room state.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "support/wire_bytes.h"

namespace {

namespace gv = nskyz::im::groupvideo::access;
using kyz_test::Bytes;
using kyz_test::Hex;
using kyz_test::LengthDelimited;
using kyz_test::Tag;
using kyz_test::Varint;

// Large numbers just lengthen the tag: field 502 is written as 0xB0 0x1F before its value.
std::string VarintField(uint32_t number, uint64_t value) { return Tag(number, 0) + Varint(value); }

TEST(HelloReply, AbsentCountsReadAsZeroAndEmptySignatureIsPresent) {
  gv::GroupVideoBodyRes body;
  // The first value is wider than 16 bits so that the narrowing below has something to drop:
  // 0x12345 becomes 0x2345. Fields for the total and proxy counts are left out on purpose.
  const std::string reply =
      VarintField(1, 0x12345) + LengthDelimited(2, "") + VarintField(7, 3) + VarintField(502, 4);
  ASSERT_TRUE(body.ParseFromString(LengthDelimited(3, reply)));
  const gv::LostDataUploadRes& res = body.lost_data_upload_res();
  EXPECT_EQ(static_cast<uint16_t>(res.field_1()), 0x2345);
  EXPECT_TRUE(res.has_signature());
  EXPECT_TRUE(res.signature().empty());  // present but empty: the room keeps its signature
  EXPECT_EQ(res.all_user_num(), 0u);
  EXPECT_EQ(res.acc_user_num(), 4u);
  EXPECT_EQ(res.proxy_user_num(), 0u);
  EXPECT_EQ(res.room_type(), 3u);
}

TEST(HelloRequest, AudioStateWithoutChannelsHasNoFieldEleven) {
  gv::LostDataUploadReq hello;
  gv::AudioReportState* audio = hello.mutable_audio_report_state();
  audio->set_recv_expect(100);
  audio->set_mic_status(0);
  audio->set_arq_receive_count(1);
  hello.mutable_video_report_state()->set_uint32_send_real_pkg(8);
  // The product is formed before the division: 250000 * 8 = 2000000, which fits in 32 bits, and
  // dividing by 2000 gives the 1000 expected in field 29.
  hello.set_send_kbps(250000u * 8u / 2000u);
  hello.set_audio_bandwidth_status(2);
  const std::string audio_bytes = VarintField(1, 100) + VarintField(8, 0) + VarintField(29, 1);
  EXPECT_EQ(Hex(hello.SerializeAsString()),
            Hex(LengthDelimited(26, audio_bytes) + LengthDelimited(27, VarintField(16, 8)) +
                VarintField(29, 1000) + VarintField(40, 2)));
  // The channel is added last but its number is 11, so it must be written between fields 8 and 29.
  audio->add_channels()->set_fec_loss_rate(10000);
  EXPECT_EQ(Hex(audio->SerializeAsString()),
            Hex(VarintField(1, 100) + VarintField(8, 0) + LengthDelimited(11, VarintField(18, 10000)) +
                VarintField(29, 1)));
}

TEST(MemberListPush, ElementsWithoutFieldThreeAreStillCounted) {
  // Builds one list element, already wrapped as field 1 of the push, so several can simply be
  // joined. Field 3 is the one part that may be left out.
  auto member = [](uint64_t uin, bool with_field_3) {
    std::string m = VarintField(1, uin) + VarintField(2, 1);
    if (with_field_3) m += VarintField(3, 2);
    return LengthDelimited(1, m + VarintField(8, 1));
  };
  gv::GroupVideoBodyReq body;
  ASSERT_TRUE(
      body.ParseFromString(LengthDelimited(24, member(10, true) + member(11, false) + member(12, true))));
  const gv::S2CPushSpecUserlistReq& push = body.s2c_push_spec_userlist_req();
  ASSERT_EQ(push.accounts_size(), 3);
  int complete = 0;
  for (int i = 0; i < push.accounts_size(); ++i) {
    const gv::AccountInfo& a = push.accounts(i);
    // An element counts as complete when all three fields were sent. Of the three accounts the
    // middle one lacks field 3, so the list size stays 3 while complete ends at 2.
    if (a.has_uin() && a.has_flag() && a.has_field_3()) ++complete;
  }
  EXPECT_EQ(complete, 2);
  EXPECT_TRUE(push.accounts(1).conn_user());
  gv::AccountInfo absent;
  EXPECT_FALSE(absent.conn_user());
}

TEST(RedirectPush, BothFieldsAreRequired) {
  struct Case {
    const char* what;
    std::string body;
    bool parses;
  };
  const Case cases[] = {
      {"both", LengthDelimited(1, "10.0.0.1:8000") + VarintField(2, 1), true},
      {"no type", LengthDelimited(1, "10.0.0.1:8000"), false},
      {"no data", VarintField(2, 1), false},
      {"neither", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gv::GroupVideoBodyReq push;
    const std::string bytes = LengthDelimited(16, c.body);
    EXPECT_EQ(push.ParseFromString(bytes), c.parses);
    // The partial parse accepts every case, including the empty body, and leaves the push for the
    // presence check that follows. A refusal by the full parse thus means a missing required
    // field, not unreadable bytes.
    EXPECT_TRUE(push.ParsePartialFromString(bytes));
    EXPECT_TRUE(push.has_s2c_ip_redirect_req());
  }
}

TEST(SignalTransfer, ReceiversAreWrittenUnpackedInTheirOrder) {
  gv::C2CSignalTransferReq signal;
  signal.set_event_id(3);
  signal.set_src_tiny_id(77);
  signal.add_dst_tiny_ids(9);
  // This id needs more than 32 bits, so a list stored in a narrower type would lose it. The ids
  // are also not sorted, which shows that insertion order is kept.
  signal.add_dst_tiny_ids(1ull << 40);
  signal.add_dst_tiny_ids(2);
  // -2 becomes 0xFFFFFFFFFFFFFFFE and takes ten bytes on the wire; going through uint32_t first
  // would have given 0xFFFFFFFE.
  signal.set_random(static_cast<uint64_t>(int64_t{-2}));  // sign-extended from 32 bits
  signal.set_payload("hi", 2);
  EXPECT_EQ(Hex(signal.SerializeAsString()),
            Hex(VarintField(1, 3) + VarintField(2, 77) + VarintField(3, 9) + VarintField(3, 1ull << 40) +
                VarintField(3, 2) + VarintField(6, 0xFFFFFFFFFFFFFFFEull) + LengthDelimited(7, "hi")));
  // A packed list from a peer reads the same.
  gv::C2CSignalTransferReq packed;
  // A packed list is one length-delimited block with the values back to back, unlike the unpacked
  // form above, where each value has its own tag.
  ASSERT_TRUE(packed.ParseFromString(LengthDelimited(3, Varint(9) + Varint(2))));
  ASSERT_EQ(packed.dst_tiny_ids_size(), 2);
  EXPECT_EQ(packed.dst_tiny_ids(1), 2u);
  EXPECT_FALSE(packed.has_event_id());
}

TEST(AudioRoute, ListsAndFlagsSitAtTheirNumbers) {
  gv::C2SAudioBanOrOnReq route;
  route.set_uint64_src_account(5);
  route.set_cover_flag(2);  // receive setting 4
  for (uint64_t id : {100u, 200u}) {
    gv::AudioUserInfo* user = route.add_recv_list();
    user->set_tiny_id(id);
    user->set_flag(2);
  }
  // Zeros set explicitly are present, so fields 4 and 5 appear in the output rather than being
  // dropped as defaults.
  route.set_uint32_opr_all(0);
  route.set_uint32_send_flag(0);
  route.set_uint32_send_all_flag(2);  // send setting 2: all members, no list
  const std::string user100 = LengthDelimited(3, VarintField(1, 100) + VarintField(2, 2));
  const std::string user200 = LengthDelimited(3, VarintField(1, 200) + VarintField(2, 2));
  EXPECT_EQ(Hex(route.SerializeAsString()), Hex(VarintField(1, 5) + VarintField(2, 2) + user100 + user200 +
                                                VarintField(4, 0) + VarintField(5, 0) + VarintField(7, 2)));
}

TEST(RoomState, UnknownFieldTwoIsSkippedAndRepeatedScalarsAreUnpacked) {
  gv::RoomStateReq state;
  const std::string field2 = LengthDelimited(2, "ignored");
  // The unknown field comes first, so the parser must step over its full length to reach field 10.
  // It is also not kept: the message is written back without it.
  ASSERT_TRUE(state.ParseFromString(field2 + VarintField(10, 4)));
  EXPECT_EQ(Hex(state.SerializeAsString()), Hex(VarintField(10, 4)));

  gv::ReqUserState user;
  user.add_field_11(1);
  // 300 needs a two-byte varint and 0 follows it, so the check covers both a longer element and a
  // zero that must not be left out of the list.
  user.add_field_11(300);
  user.add_field_11(0);
  EXPECT_EQ(Hex(user.SerializeAsString()),
            Hex(VarintField(11, 1) + VarintField(11, 300) + VarintField(11, 0)));

  gv::GroupVideoBodyReq body;
  // Each mutable call makes its level present, giving the nesting 6, 9, 1 and then field 25. The
  // same audio control class is reached here through the room state.
  body.mutable_room_state_req()->mutable_select_ability()->mutable_audio_control()->set_arq(true);
  EXPECT_EQ(Hex(body.SerializeAsString()),
            Hex(LengthDelimited(6, LengthDelimited(9, LengthDelimited(1, VarintField(25, 1))))));
}

TEST(CommonChannel, ResponseUnionsPutTheirFirstBodyAtOne) {
  gv::C2SCommonChannelRes res;
  // The accessor alone makes the empty body present; it appears as a tag and a zero length.
  res.mutable_noise_notify();
  res.set_field_2(1);
  EXPECT_EQ(Hex(res.SerializeAsString()), Hex(LengthDelimited(1, "") + VarintField(2, 1)));
  gv::C2SCommonChannelReq req;
  req.set_field_1(1);
  req.mutable_noise_notify()->set_field_2(6);
  EXPECT_EQ(Hex(req.SerializeAsString()), Hex(VarintField(1, 1) + LengthDelimited(2, VarintField(2, 6))));
  gv::S2CCommonChannelReq push;
  // The text sits four levels deep, at 4, 2, 3 and 3, and each parent comes into being through its
  // mutable call.
  push.mutable_pstn_status_notify()->mutable_account()->mutable_tel_info()->set_field_3("t", 1);
  EXPECT_EQ(Hex(push.SerializeAsString()),
            Hex(LengthDelimited(4, LengthDelimited(2, LengthDelimited(3, LengthDelimited(3, "t"))))));
}

TEST(MemberControl, SmallRequestsCarryTheirValuesAtTheirNumbers) {
  gv::GroupVideoBodyReq body;
  body.mutable_c2s_mic_status_req()->set_mic_status(false);
  // Number 40 needs the two-byte tag 0xC2 0x02. The value false was set explicitly, so it still
  // goes out as 0x08 0x00.
  EXPECT_EQ(Hex(body.SerializeAsString()), Hex(Bytes({0xC2, 0x02, 0x02, 0x08, 0x00})));
  gv::GameReportReq report;
  // The two arguments share the bit pattern 0xFFFFFFFF in 32 bits but differ on the wire: the
  // signed -1 is extended to 64 bits and takes ten bytes, while the unsigned one takes five.
  report.set_game_report_arg1(-1);
  report.set_game_report_arg4(0xFFFFFFFFu);
  EXPECT_EQ(Hex(report.SerializeAsString()),
            Hex(VarintField(1, 0xFFFFFFFFFFFFFFFFull) + VarintField(4, 0xFFFFFFFFu)));
  gv::ConnRoomReq conn;
  // Room id 0 and an empty buffer are both present values, so all three fields are written.
  conn.set_target_room_id(0);
  conn.set_target_tiny_id(123);
  conn.set_auth_buffer("");
  EXPECT_EQ(Hex(conn.SerializeAsString()),
            Hex(VarintField(1, 0) + VarintField(2, 123) + LengthDelimited(3, "")));
}

}  // namespace
