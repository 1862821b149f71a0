// The server's ability selection push: transport parameter defaults and the parts it may hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "support/wire_bytes.h"

namespace {

namespace gv = nskyz::im::groupvideo::access;
using kyz_test::Hex;
using kyz_test::LengthDelimited;
using kyz_test::Tag;
using kyz_test::Varint;
using nskyz::av::FieldInfo;

// Numbers up to 15 fit a one-byte tag and larger ones need two: 13 encodes as 0x68, 25 as 0xC8
// 0x01.
std::string VarintField(uint32_t number, uint64_t value) { return Tag(number, 0) + Varint(value); }

// What each absent UDTParam field reads as, by field number (index 0 unused).
const uint64_t kUdtParamAbsent[39] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,               // 1 to 11
    1,               // 12
    500,             // 13
    80,              // 14
    0x101040A14ull,  // 15 (uint64)
    5,               // 16
    20,              // 17
    4,               // 18
    0,
    0,
    0,
    0,            // 19 to 22
    4000,         // 23
    0,            // 24
    0xFFFFFFFFu,  // 25
    0,
    0,
    0,            // 26 to 28
    0xFFFFFFFFu,  // 29
    0,
    0,
    0,
    0,
    0,            // 30 to 34
    0xFFFFFFFFu,  // 35
    0xFFFFFFFFu,  // 36
    0,
    0,  // 37, 38
};

// The value of UDTParam field `number` through its generated getter.
uint64_t Get(const gv::UDTParam& p, int number) {
  // The field number is known only at run time while each getter has its own name, so the macro
  // maps one to the other. Results widen to uint64_t without sign extension, so a default of
  // 0xFFFFFFFF compares equal to the table entry.
  switch (number) {
// clang-format off
#define KYZ_UDT_FIELD(n) case n: return p.field_##n();
    KYZ_UDT_FIELD(1) KYZ_UDT_FIELD(2) KYZ_UDT_FIELD(3) KYZ_UDT_FIELD(4) KYZ_UDT_FIELD(5)
    KYZ_UDT_FIELD(6) KYZ_UDT_FIELD(7) KYZ_UDT_FIELD(8) KYZ_UDT_FIELD(9) KYZ_UDT_FIELD(10)
    KYZ_UDT_FIELD(11) KYZ_UDT_FIELD(12) KYZ_UDT_FIELD(13) KYZ_UDT_FIELD(14) KYZ_UDT_FIELD(15)
    KYZ_UDT_FIELD(16) KYZ_UDT_FIELD(17) KYZ_UDT_FIELD(18) KYZ_UDT_FIELD(19) KYZ_UDT_FIELD(20)
    KYZ_UDT_FIELD(21) KYZ_UDT_FIELD(22) KYZ_UDT_FIELD(23) KYZ_UDT_FIELD(24) KYZ_UDT_FIELD(25)
    KYZ_UDT_FIELD(26) KYZ_UDT_FIELD(27) KYZ_UDT_FIELD(28) KYZ_UDT_FIELD(29) KYZ_UDT_FIELD(30)
    KYZ_UDT_FIELD(31) KYZ_UDT_FIELD(32) KYZ_UDT_FIELD(33) KYZ_UDT_FIELD(34) KYZ_UDT_FIELD(35)
    KYZ_UDT_FIELD(36) KYZ_UDT_FIELD(37) KYZ_UDT_FIELD(38)
#undef KYZ_UDT_FIELD
    default:
      // Records a failure but lets the caller go on, so a value must still be returned.
      ADD_FAILURE() << "no field " << number;
      return 0;
  }
  // clang-format on
}

TEST(UdtParam, AbsentFieldsReadAsTheirDefaults) {
  gv::UDTParam p;
  int count = 0;
  const FieldInfo* table = p.GetFieldInfoArray(&count);
  ASSERT_EQ(count, 38);
  for (int n = 1; n <= 38; ++n) {
    // The 38 entries run from 1 without gaps, which is why entry n - 1 describes field n here.
    EXPECT_EQ(table[n - 1].number, static_cast<uint32_t>(n));
    // Field 15 is the one 64-bit entry; its default 0x101040A14 needs 33 bits and would lose its
    // top bit in a uint32.
    EXPECT_EQ(table[n - 1].type, n == 15 ? nskyz::av::kFieldUint64 : nskyz::av::kFieldUint32) << n;
    EXPECT_EQ(Get(p, n), kUdtParamAbsent[n]) << "field " << n;
  }
  EXPECT_EQ(p.ByteSize(), 0);  // defaults are never written
}

TEST(UdtParam, PresentValuesWinOverDefaultsEvenWhenZero) {
  gv::UDTParam p;
  // The fields arrive as 15, 13, 25, 1, out of number order, so the write check further down shows
  // real reordering. The two zeros replace nonzero defaults, 0x101040A14 and 500, so presence
  // rather than value must decide what a getter returns.
  ASSERT_TRUE(
      p.ParseFromString(VarintField(15, 0) + VarintField(13, 0) + VarintField(25, 7) + VarintField(1, 9)));
  EXPECT_EQ(p.field_15(), 0u);
  EXPECT_EQ(p.field_13(), 0u);
  EXPECT_EQ(p.field_25(), 7u);
  EXPECT_EQ(p.field_1(), 9u);
  EXPECT_EQ(p.field_14(), 80u);
  // Writing keeps table order and the present zeros.
  EXPECT_EQ(Hex(p.SerializeAsString()),
            Hex(VarintField(1, 9) + VarintField(13, 0) + VarintField(15, 0) + VarintField(25, 7)));
  // Clearing must bring back the nonzero defaults, not zero the storage.
  p.Clear();
  EXPECT_EQ(p.field_13(), 500u);
  EXPECT_EQ(p.field_15(), 0x101040A14ull);
  EXPECT_EQ(p.field_25(), 0xFFFFFFFFu);
}

TEST(SelectAbility, NetControlWithoutItsUdtParamFailsThePush) {
  gv::GroupVideoBodyReq body;
  // Field 4 of the body holds the selection, whose field 3 is the net control, here with no
  // content. The required udt_param is therefore missing two levels down, and the outer parse must
  // notice it.
  const std::string empty_net = LengthDelimited(4, LengthDelimited(3, ""));
  EXPECT_FALSE(body.ParseFromString(empty_net));
  // The partial parse skips the required-field check, so the same bytes are accepted; this shows
  // that the refusal above comes from that check and not from malformed input.
  EXPECT_TRUE(body.ParsePartialFromString(empty_net));
  // With the parameters, even empty ones, it parses.
  ASSERT_TRUE(body.ParseFromString(LengthDelimited(4, LengthDelimited(3, LengthDelimited(1, "")))));
  EXPECT_TRUE(body.select_ability_req().has_net_control());
  // The parameter block was sent empty, so this 4000 is the getter's default.
  EXPECT_EQ(body.select_ability_req().net_control().udt_param().field_23(), 4000u);
}

TEST(SelectAbility, OnlyThePartsSentArePresent) {
  gv::SelectAbilityReq req;
  // Field 41 is sent before field 1 so that writing the message again has an order to correct.
  const std::string view2 = LengthDelimited(2, VarintField(41, 3) + VarintField(1, 2));
  ASSERT_TRUE(req.ParseFromString(LengthDelimited(2, view2)));
  EXPECT_FALSE(req.has_audio_control());
  EXPECT_FALSE(req.has_net_control());
  ASSERT_TRUE(req.has_video_control());
  EXPECT_FALSE(req.video_control().has_view_1());
  EXPECT_TRUE(req.video_control().has_view_2());
  EXPECT_FALSE(req.video_control().has_view_3());
  EXPECT_EQ(req.video_control().view_2().field_41(), 3u);
  EXPECT_EQ(req.video_control().view_2().field_1(), 2u);
  // Written again in table order.
  EXPECT_EQ(Hex(req.SerializeAsString()),
            Hex(LengthDelimited(2, LengthDelimited(2, VarintField(1, 2) + VarintField(41, 3)))));
}

TEST(SelectAbility, AudioControlArqParametersSitAtTheirNumbers) {
  gv::AudioControl audio;
  // Six numbers are sent shuffled, and each value is then read through its own accessor: 34 must
  // reach j_delay as 120 and 24 must reach kth as 5. A getter bound to a neighbouring number would
  // return another value from this list.
  ASSERT_TRUE(audio.ParseFromString(VarintField(25, 1) + VarintField(26, 2) + VarintField(34, 120) +
                                    VarintField(24, 5) + VarintField(35, 1) + VarintField(22, 9)));
  EXPECT_TRUE(audio.arq());
  EXPECT_EQ(audio.arq_mode(), 2u);
  EXPECT_EQ(audio.j_delay(), 120u);
  EXPECT_EQ(audio.kth(), 5u);
  EXPECT_TRUE(audio.field_35());
  EXPECT_EQ(audio.field_22(), 9u);
  EXPECT_EQ(Hex(audio.SerializeAsString()),
            Hex(VarintField(22, 9) + VarintField(24, 5) + VarintField(25, 1) + VarintField(26, 2) +
                VarintField(34, 120) + VarintField(35, 1)));
}

}  // namespace
