// How much heap a parse may build from the bytes it was given: repeated sub-messages that are
// empty on the wire but whole objects in memory must not turn a packet into many times its size,
// while real answers with many members, and a few empty elements, still parse.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "protocol/support/heap_meter.h"
#include "support/wire_bytes.h"

namespace {

using kyz_test::HeapMeter;
using kyz_test::LengthDelimited;
using kyz_test::Tag;
using kyz_test::Varint;
using nskyz::av::MessageLite;
namespace access = nskyz::im::groupvideo::access;

constexpr size_t kMiB = 1 << 20;
constexpr int64_t kBound = MessageLite::kDecodedBytesPerInputByte;
constexpr int64_t kAllowance = MessageLite::kDecodedBytesAllowance;

std::string Repeat(const std::string& one, size_t count) {
  std::string out;
  out.reserve(one.size() * count);
  for (size_t i = 0; i < count; ++i) out += one;
  return out;
}

// count elements of a repeated sub-message field, each holding body.
std::string Elements(uint32_t number, size_t count, const std::string& body = "") {
  return Repeat(LengthDelimited(number, body), count);
}

struct Parsed {
  bool ok;
  int64_t growth;  // peak heap growth during the parse
};

Parsed ParseMetered(MessageLite* m, const std::string& input) {
  HeapMeter meter;
  const bool ok = m->ParseFromString(input);
  return {ok, meter.PeakGrowth()};
}

struct Amplifier {
  const char* what;
  std::function<MessageLite*()> create;
  uint32_t field;       // the repeated sub-message field
  uint32_t body_field;  // the message's field in a room answer
};

const Amplifier kAmplifiers[] = {
    {"GetInRoomRes.accounts", [] { return new access::GetInRoomRes(); }, 6, 2},
    {"CreateRoomRes.user_states", [] { return new access::CreateRoomRes(); }, 2, 7},
    {"CreateRoomRes.conn_rooms", [] { return new access::CreateRoomRes(); }, 3, 7},
    {"CreateRoomRes.video_transforms", [] { return new access::CreateRoomRes(); }, 4, 7},
};

// Before the bound, a mebibyte of these grew the heap by 42 MB (accounts) and 88 MB (user states).
TEST(DecodeBound, AMebibyteOfEmptyRepeatedSubMessagesIsRefusedEarly) {
  for (const Amplifier& a : kAmplifiers) {
    SCOPED_TRACE(a.what);
    const std::string elements = Elements(a.field, kMiB / 2);
    std::unique_ptr<MessageLite> m(a.create());
    const Parsed direct = ParseMetered(m.get(), elements);
    EXPECT_FALSE(direct.ok);
    EXPECT_LT(direct.growth, 1 << 20);
    // The same inside a room answer: the bound holds across the nesting.
    access::GroupVideoBodyRes body;
    const Parsed nested = ParseMetered(&body, LengthDelimited(a.body_field, elements));
    EXPECT_FALSE(nested.ok);
    EXPECT_LT(nested.growth, 1 << 20);
    // The message is usable again afterwards.
    EXPECT_TRUE(m->ParseFromString(Elements(a.field, 3)));
  }
}

// Whatever the shape, what a parse builds stays within the bound of what it read, accepted or not.
TEST(DecodeBound, TheHeapAParseBuildsStaysWithinTheBoundOfItsInput) {
  const struct {
    const char* what;
    std::function<MessageLite*()> create;
    std::string input;
  } kShapes[] = {
      {"empty accounts", [] { return new access::GetInRoomRes(); }, Elements(6, kMiB / 2)},
      {"accounts with one bool", [] { return new access::GetInRoomRes(); },
       Elements(6, kMiB / 4, Tag(6, 0) + Varint(1))},
      {"user states with a one-byte uin", [] { return new access::CreateRoomRes(); },
       Elements(2, kMiB / 4, Tag(1, 0) + Varint(7))},
      {"user states with one packed scalar each", [] { return new access::CreateRoomRes(); },
       Elements(2, kMiB / 8, LengthDelimited(11, Varint(1) + Varint(2) + Varint(3)))},
      {"a packed run of one-byte scalars", [] { return new access::ReqUserState(); },
       LengthDelimited(11, Repeat(Varint(1), kMiB))},
      {"user states with an empty string", [] { return new access::CreateRoomRes(); },
       Elements(2, kMiB / 4, LengthDelimited(8, ""))},
  };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.what);
    std::unique_ptr<MessageLite> m(shape.create());
    const Parsed p = ParseMetered(m.get(), shape.input);
    EXPECT_LE(p.growth, kBound * static_cast<int64_t>(shape.input.size()) + kAllowance);
  }
}

TEST(DecodeBound, RealAnswersWithManyMembersParseWhole) {
  // Members as a service sends them (ten-digit ids), and as a test service might (small ids only).
  for (uint64_t first_uin : {uint64_t{3000000000}, uint64_t{1}}) {
    SCOPED_TRACE(first_uin);
    access::GetInRoomRes in_room;
    in_room.set_field_1(0);
    for (uint64_t i = 0; i < 20000; ++i) {
      access::AccountInfo* a = in_room.add_accounts();
      a->set_uin(first_uin + i);
      if (first_uin > 1) a->set_flag(static_cast<uint32_t>(i % 4));
    }
    const std::string bytes = in_room.SerializeAsString();
    access::GetInRoomRes parsed;
    ASSERT_TRUE(parsed.ParseFromString(bytes));
    EXPECT_EQ(parsed.accounts_size(), 20000);
    EXPECT_EQ(parsed.accounts(19999).uin(), first_uin + 19999);
    EXPECT_EQ(parsed.SerializeAsString(), bytes);
  }
  access::CreateRoomRes created;
  created.set_field_1(42);
  for (uint64_t i = 0; i < 5000; ++i) {
    access::ReqUserState* u = created.add_user_states();
    u->set_field_1(3000000000 + i);
    u->set_field_2(1);
    u->mutable_video_transform()->set_field_1(static_cast<uint32_t>(i));
    created.add_conn_rooms()->set_field_1(7000000000 + i);
  }
  const std::string bytes = created.SerializeAsString();
  access::CreateRoomRes parsed;
  ASSERT_TRUE(parsed.ParseFromString(bytes));
  EXPECT_EQ(parsed.user_states_size(), 5000);
  EXPECT_EQ(parsed.conn_rooms_size(), 5000);
  EXPECT_EQ(parsed.SerializeAsString(), bytes);
}

TEST(DecodeBound, EmptyButPresentElementsInSmallNumbersParse) {
  // A few hundred empty elements in every repeated field of both answers, in a room answer.
  const std::string in_room = Elements(6, 500);
  const std::string created = Elements(2, 500) + Elements(3, 500) + Elements(4, 500);
  access::GroupVideoBodyRes body;
  ASSERT_TRUE(body.ParseFromString(LengthDelimited(2, in_room) + LengthDelimited(7, created)));
  EXPECT_EQ(body.get_in_room_res().accounts_size(), 500);
  EXPECT_EQ(body.create_room_res().user_states_size(), 500);
  EXPECT_EQ(body.create_room_res().conn_rooms_size(), 500);
  EXPECT_EQ(body.create_room_res().video_transforms_size(), 500);
}

// A message that parsed parses again from its own bytes. Here one account carries a 10,000-byte
// unknown field, read before 7,000 empty accounts: those bytes paid for the accounts, but the
// message's own bytes drop the field and cannot, so the first parse is refused as well.
TEST(DecodeBound, WhatParsesReparsesFromItsOwnBytes) {
  const std::string carrier = LengthDelimited(6, LengthDelimited(100, std::string(10000, 'x')));
  const std::string input = LengthDelimited(2, carrier + Elements(6, 7000));
  access::GroupVideoBodyRes body;
  const bool parsed = body.ParseFromString(input);
  EXPECT_FALSE(parsed);
  if (parsed) {
    access::GroupVideoBodyRes again;
    EXPECT_TRUE(again.ParseFromString(body.SerializeAsString()));
  }
  // Without the carrier's unknown field the same accounts are refused too; 500 parse and re-parse.
  EXPECT_FALSE(body.ParseFromString(LengthDelimited(2, Elements(6, 7001))));
  ASSERT_TRUE(body.ParseFromString(LengthDelimited(2, LengthDelimited(6, "") + Elements(6, 500))));
  access::GroupVideoBodyRes again;
  EXPECT_TRUE(again.ParseFromString(body.SerializeAsString()));
  EXPECT_EQ(again.get_in_room_res().accounts_size(), 501);
}

}  // namespace
