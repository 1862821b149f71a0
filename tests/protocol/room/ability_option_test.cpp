// The ability option's "value not given" rule, the enter-room request fields that follow it, the
// skip tables of the server's answer and the statistics key of the enter-room reply.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/groupvideo_access/ability_values.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "protocol/groupvideo_access/room_statistics_key.h"
#include "support/wire_bytes.h"

namespace {

namespace gv = nskyz::im::groupvideo::access;
using gv::kAbilityValueNotGiven;
using gv::SetUnlessNotGiven;
using kyz_test::Hex;
using kyz_test::LengthDelimited;
using kyz_test::Tag;
using kyz_test::Varint;

// Wire type 0 means a varint follows the tag, so VarintField(6, 3) gives the two bytes 0x30 0x03.
std::string VarintField(uint32_t number, uint64_t value) { return Tag(number, 0) + Varint(value); }

// The client's audio record order: codec, fs, ch, duration, bitrate, the aec, agc, ans, ains, vad
// and fec flags, then the four jitter values; ains goes to field 15.
using AudSetter = void (gv::SpeciAudParam::*)(uint32_t);
// The index is the slot in the client's record, not the field number. Slot 8 is the case that
// shows the difference, because its setter writes field 15 rather than 9.
const AudSetter kAudRecordOrder[15] = {
    &gv::SpeciAudParam::set_codec,
    &gv::SpeciAudParam::set_fs,
    &gv::SpeciAudParam::set_ch,
    &gv::SpeciAudParam::set_duration,
    &gv::SpeciAudParam::set_bitrate,
    &gv::SpeciAudParam::set_aec_flag,
    &gv::SpeciAudParam::set_agc_flag,
    &gv::SpeciAudParam::set_ans_flag,
    &gv::SpeciAudParam::set_ains_flag,
    &gv::SpeciAudParam::set_vad_flag,
    &gv::SpeciAudParam::set_fec_flag,
    &gv::SpeciAudParam::set_sp_jitter_minmax_delay_ms,
    &gv::SpeciAudParam::set_sp_jitter_maxmax_delay_ms,
    &gv::SpeciAudParam::set_sp_jitter_drop_scalefactor,
    &gv::SpeciAudParam::set_sp_jitter_min_delay_ms,
};

TEST(AbilityValues, NotGivenCodecLeavesOnlyFieldOneAbsent) {
  gv::SpeciAudParam aud;
  // An aggregate initializer sets just the first element and zeroes the other fourteen. Those
  // zeros count as given values, so fields 2 to 15 must be present and written, each as a tag byte
  // and a zero byte.
  uint32_t record[15] = {kAbilityValueNotGiven};  // codec -1, the rest 0
  for (int i = 0; i < 15; ++i) SetUnlessNotGiven(&aud, kAudRecordOrder[i], record[i]);
  EXPECT_FALSE(aud.has_codec());
  for (uint32_t n = 2; n <= 15; ++n) EXPECT_TRUE(aud.HasField(static_cast<int>(n))) << n;
  std::string expected;
  for (uint32_t n = 2; n <= 15; ++n) expected += VarintField(n, 0);
  EXPECT_EQ(Hex(aud.SerializeAsString()), Hex(expected));
}

TEST(AbilityValues, AinsFlagFromTheRecordsNinthSlotIsFieldFifteen) {
  gv::SpeciAudParam aud;
  for (int i = 0; i < 15; ++i) {
    // One slot gets a real value and the other fourteen are marked as not given, so the output can
    // hold a single field: 0x78 0x01, which is number 15 with value 1.
    SetUnlessNotGiven(&aud, kAudRecordOrder[i], i == 8 ? 1u : kAbilityValueNotGiven);
  }
  EXPECT_EQ(Hex(aud.SerializeAsString()), Hex(VarintField(15, 1)));
}

TEST(AbilityValues, OnlyAllBitsSetMeansNotGiven) {
  struct Case {
    uint32_t value;
    bool written;
  };
  // 0x7FFFFFFF and 0xFFFFFFFE sit on either side of the sign bit. They would expose a rule that
  // treats every negative or every large value as not given, instead of the one pattern
  // 0xFFFFFFFF.
  const Case cases[] = {{0, true}, {3, true}, {0x7FFFFFFF, true}, {0xFFFFFFFE, true}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    // Both messages are built anew for each case, so presence left by an earlier value can't hide
    // a skipped write.
    gv::CreateRoomAndInReq req;
    EXPECT_EQ(SetUnlessNotGiven(&req, &gv::CreateRoomAndInReq::set_tarn_scene, c.value), c.written)
        << c.value;
    EXPECT_EQ(req.has_tarn_scene(), c.written);
    gv::GeneralLimit general;
    SetUnlessNotGiven(&general, &gv::GeneralLimit::set_general_role_type, c.value);
    EXPECT_EQ(general.has_general_role_type(), c.written);
  }
  gv::CreateRoomAndInReq req;
  SetUnlessNotGiven(&req, &gv::CreateRoomAndInReq::set_tarn_scene, 3);
  EXPECT_EQ(Hex(req.SerializeAsString()), Hex(VarintField(6, 3)));
  // A null target is reported as not written instead of being dereferenced. The template argument
  // is spelled out because nullptr gives the compiler no message type to deduce.
  EXPECT_FALSE(SetUnlessNotGiven<gv::SpeciVidParam>(nullptr, &gv::SpeciVidParam::set_fps, 25));
}

TEST(AbilityOption, EnterRequestWritesTheAlwaysWrittenFieldsInOrder) {
  gv::GroupVideoBodyReq body;
  gv::CreateRoomAndInReq* req = body.mutable_create_room_and_in_req();
  gv::AbilityOption* option = req->mutable_ability_option();
  // Calling the mutable accessor is enough to make a sub-message present. With nothing set inside,
  // it goes out as a tag and a zero length, which is what the empty LengthDelimited parts below
  // stand for.
  option->mutable_general_limit();
  option->mutable_audio_limit();
  gv::VideoLimit* video = option->mutable_video_limit();
  for (int i = 0; i < 10; ++i) video->add_codec_limits()->set_field_1(0);
  option->mutable_speci_param();  // always written, possibly empty
  // The skipped scene value leaves number 6 out, so the expected request goes from field 1
  // straight to field 8.
  SetUnlessNotGiven(req, &gv::CreateRoomAndInReq::set_tarn_scene, kAbilityValueNotGiven);
  req->set_team_id(0);
  req->set_game_audio_mode(1);
  req->set_room_type(2);

  std::string codec_limits;
  // Each entry is 0x4A 0x02 0x08 0x00, so the ten of them make a 40-byte video limit.
  for (int i = 0; i < 10; ++i) codec_limits += LengthDelimited(9, VarintField(1, 0));
  const std::string ability = LengthDelimited(1, "") + LengthDelimited(2, "") +
                              LengthDelimited(3, codec_limits) + LengthDelimited(4, "");
  const std::string enter =
      LengthDelimited(1, ability) + VarintField(8, 0) + VarintField(9, 1) + VarintField(12, 2);
  EXPECT_EQ(Hex(body.SerializeAsString()), Hex(LengthDelimited(1, enter)));
  gv::GroupVideoBodyReq back;
  ASSERT_TRUE(back.ParseFromString(body.SerializeAsString()));
  EXPECT_EQ(back.create_room_and_in_req().ability_option().video_limit().codec_limits_size(), 10);
  EXPECT_FALSE(back.create_room_and_in_req().has_tarn_scene());
}

TEST(AbilityOptionRes, SkipTablesKeepTheirOrderAndAbsentOnesStayEmpty) {
  std::string rules;
  // Columns are data_len, left_frm and total_frm, matching fields 1, 2 and 3 of an entry. The loop
  // below relies on the parsed entries keeping the order in which they were sent.
  const uint32_t rows[3][3] = {{100, 1, 2}, {300, 1, 4}, {800, 0, 1}};
  for (const auto& row : rows) {
    rules += LengthDelimited(2, VarintField(1, row[0]) + VarintField(2, row[1]) + VarintField(3, row[2]));
  }
  const std::string mic = LengthDelimited(4, VarintField(1, 50));  // left_frm and total_frm absent
  gv::AbilityOptionRes res;
  ASSERT_TRUE(res.ParseFromString(LengthDelimited(1, VarintField(1, 9)) + rules + mic));
  ASSERT_EQ(res.skip_table_size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(res.skip_table(i).data_len(), rows[i][0]);
    EXPECT_EQ(res.skip_table(i).left_frm(), rows[i][1]);
    EXPECT_EQ(res.skip_table(i).total_frm(), rows[i][2]);
  }
  ASSERT_EQ(res.mic_skip_table_size(), 1);
  EXPECT_FALSE(res.mic_skip_table(0).has_left_frm());
  EXPECT_EQ(res.mic_skip_table(0).total_frm(), 0u);
  EXPECT_EQ(res.video_limit_res().field_1(), 9u);

  gv::ChangeAbilityRes change;
  // An option that is present but empty must still parse, and its repeated tables then have size
  // 0.
  ASSERT_TRUE(change.ParseFromString(LengthDelimited(1, LengthDelimited(1, ""))));
  EXPECT_TRUE(change.has_ability_option_res());
  EXPECT_EQ(change.ability_option_res().skip_table_size(), 0);
}

TEST(EnterRoomReply, AbsentRoomExistedReadsAsNewRoomAndRoomTypeAsZero) {
  gv::GroupVideoBodyRes body;
  const std::string reply =
      VarintField(2, 1234) + VarintField(3, 56) + VarintField(4, 77) + VarintField(12, 0x1FF);
  ASSERT_TRUE(body.ParseFromString(LengthDelimited(1, reply)));
  ASSERT_TRUE(body.has_create_room_and_in_res());
  const gv::CreateRoomAndInRes& res = body.create_room_and_in_res();
  EXPECT_FALSE(res.has_room_existed());
  EXPECT_EQ(res.room_existed(), 0u);
  EXPECT_EQ(res.room_type(), 0u);
  EXPECT_EQ(static_cast<uint8_t>(res.field_12()), 0xFF);
  EXPECT_FALSE(res.has_ability_option_res());
  EXPECT_EQ(gv::CombinedRoomKey(res.room_id(), res.room_instance()), 123456u);
}

TEST(EnterRoomReply, StatisticsKeyJoinsTheDecimalTexts) {
  struct Case {
    uint32_t room_id;
    uint32_t instance;
    uint64_t key;
  };
  // The key equals room_id times ten to the number of digits in instance, plus instance. For (7,
  // 0) the zero still has one digit, giving 70; for (0, 56) the leading zero adds nothing, giving
  // 56.
  const Case cases[] = {
      {1234, 56, 123456u},
      {12, 345, 12345u},
      {12, 3, 123u},  // shares its key with (1, 23): the reported form has no separator
      {1, 23, 123u},
      {7, 0, 70u},
      {0, 56, 56u},
      {0, 0, 0u},
      {1000, 1000000000, 10001000000000ull},
      {4294967295u, 0, 42949672950ull},
      // Largest that fits: 1844674407 followed by 3709551615 = 18446744073709551615.
      {1844674407u, 3709551615u, 18446744073709551615ull},
      {1844674407u, 3709551614u, 18446744073709551614ull},
      // Beyond 64 bits: the decimal reading saturates instead of wrapping.
      {1844674407u, 3709551616u, UINT64_MAX},
      {1844674408u, 1000000000u, UINT64_MAX},
      {4294967295u, 4294967295u, UINT64_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gv::CombinedRoomKey(c.room_id, c.instance), c.key) << c.room_id << " " << c.instance;
  }
}

}  // namespace
