// The room command head, the two body unions and the package's enumerations.
#include "protocol/groupvideo_access/room_envelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "protocol/support/generated_registry.h"
#include "support/wire_bytes.h"

namespace {

namespace gv = nskyz::im::groupvideo::access;
using kyz_test::Bytes;
using kyz_test::Hex;
using kyz_test::LengthDelimited;
using kyz_test::Tag;
using kyz_test::Varint;
using nskyz::av::FieldInfo;
using nskyz::av::MessageLite;

// Used to build request and reply bytes independently of the message classes, so a wrong number in
// a class can't cancel itself out.
std::string VarintField(uint32_t number, uint64_t value) { return Tag(number, 0) + Varint(value); }

TEST(RoomHead, MinimalRequestHeadWritesFieldsInTableOrder) {
  gv::GroupVideoHead head;
  head.set_head_type(gv::kAccessHeadType);
  head.mutable_access_head()->set_seq(5);
  // 0x109 is 265, which needs two varint bytes, 0x89 0x02. That brings the access head to the 5
  // bytes announced before it.
  head.mutable_access_head()->set_subcmd(0x109);
  EXPECT_EQ(Hex(head.SerializeAsString()),
            Hex(Bytes({0x08, 0x01, 0x12, 0x05, 0x08, 0x05, 0x10, 0x89, 0x02})));
}

TEST(RoomHead, ReceivedHeadIsRefusedUnlessTypeOneWithSeqAndSubcmd) {
  const std::string seq = VarintField(1, 7);
  const std::string subcmd = VarintField(2, 0x116);
  // Converting -101 to uint64_t sign-extends it, which is how a negative 32-bit field is encoded,
  // in ten bytes.
  const std::string result = Tag(11, 0) + Varint(static_cast<uint64_t>(-101));
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"complete reply head", VarintField(1, 1) + LengthDelimited(2, seq + subcmd + result), true},
      {"head type 2", VarintField(1, 2) + LengthDelimited(2, seq + subcmd), false},
      {"no head type", LengthDelimited(2, seq + subcmd), false},
      {"no access head", VarintField(1, 1), false},
      {"no seq", VarintField(1, 1) + LengthDelimited(2, subcmd), false},
      {"no subcmd", VarintField(1, 1) + LengthDelimited(2, seq), false},
      // Present with value 0 still counts as present.
      {"seq 0", VarintField(1, 1) + LengthDelimited(2, VarintField(1, 0) + subcmd), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gv::GroupVideoHead head;
    // Every case must parse, even those lacking a type, seq or subcmd. The refusal is therefore
    // the work of IsHeadAccepted, and code that stops at a successful parse has not yet checked
    // the head.
    ASSERT_TRUE(head.ParseFromString(c.bytes));
    EXPECT_EQ(gv::IsHeadAccepted(head), c.accepted);
  }
  gv::GroupVideoHead reply;
  // Reuses the first row, so the complete reply head has to stay at index 0.
  ASSERT_TRUE(reply.ParseFromString(cases[0].bytes));
  EXPECT_TRUE(reply.access_head().has_result());
  EXPECT_EQ(reply.access_head().result(), -101);
  gv::GroupVideoHead no_result;
  ASSERT_TRUE(no_result.ParseFromString(VarintField(1, 1) + LengthDelimited(2, seq + subcmd)));
  EXPECT_FALSE(no_result.access_head().has_result());  // such a reply is not decoded
}

TEST(RoomHead, HelloHeadCarriesItsSimpleBodyExtensionAtThirtyOne) {
  gv::GroupVideoHead head;
  head.set_head_type(1);
  gv::AccessHead* access = head.mutable_access_head();
  access->set_seq(9);
  access->set_subcmd(0x115);
  access->set_signature("sig", 3);
  access->set_terminal_type(gv::kThisTerminalType);
  // The extension is filled in three calls that return the same sub-message. The explicit zero in
  // audio_recved must appear in the bytes, between the 40 and the 100.
  access->mutable_simple_body_ext()->set_rtt(40);
  access->mutable_simple_body_ext()->set_audio_recved(0);
  access->mutable_simple_body_ext()->set_audio_recv_expect(100);
  const std::string ext = VarintField(1, 40) + VarintField(2, 0) + VarintField(3, 100);
  // The terminal type is written as the literal 12 rather than the constant, so a change of
  // kThisTerminalType shows up here.
  const std::string expected_access = VarintField(1, 9) + VarintField(2, 0x115) + LengthDelimited(6, "sig") +
                                      VarintField(7, 12) + LengthDelimited(31, ext);
  EXPECT_EQ(Hex(head.SerializeAsString()), Hex(VarintField(1, 1) + LengthDelimited(2, expected_access)));
}

TEST(RoomCommands, ReplyIsRequestPlusOneExceptSignalTransfer) {
  // 0x199 is the exception: its reply is 0x200, not 0x19A. Each other row adds one, for example
  // 0x109 to 0x10A. Both numbers of a pair must also belong to the command enumeration.
  const std::pair<uint32_t, uint32_t> pairs[] = {
      {0x109, 0x10A}, {0x115, 0x116}, {0x11B, 0x11C}, {0x129, 0x12A}, {0x12B, 0x12C},
      {0x14F, 0x150}, {0x187, 0x188}, {0x199, 0x200}, {0x1B9, 0x1BA}, {0x209, 0x20A},
      {0x20B, 0x20C}, {0x31F, 0x320}, {0x387, 0x388}, {0x403, 0x404}, {0x7B9, 0x7BA},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(gv::ReplySubCmd(p.first), p.second) << std::hex << p.first;
    EXPECT_TRUE(gv::SUB_CMD_IsValid(static_cast<int>(p.first)));
    EXPECT_TRUE(gv::SUB_CMD_IsValid(static_cast<int>(p.second)));
  }
}

// Body number -> request class, response class ("" where the union has none).
const std::map<uint32_t, std::pair<std::string, std::string>>& BodyTable() {
  // Built once on first use and returned by reference. Numbers 17 and 39 are left out because
  // neither union uses them. Rows 30 and 31 repeat the classes of 28 and 29 but stand for separate
  // fields.
  static const std::map<uint32_t, std::pair<std::string, std::string>> table = {
      {1, {"CreateRoomAndInReq", "CreateRoomAndInRes"}},
      {2, {"GetInRoomReq", "GetInRoomRes"}},
      {3, {"LostDataUploadReq", "LostDataUploadRes"}},
      {4, {"SelectAbilityReq", "SelectAbilityRes"}},
      {5, {"ChangeAbilityReq", "ChangeAbilityRes"}},
      {6, {"RoomStateReq", "RoomStateRes"}},
      {7, {"CreateRoomReq", "CreateRoomRes"}},
      {8, {"DestoryRoomReq", "DestoryRoomRes"}},
      {9, {"PrivilegeDiffNotifyReq", "PrivilegeDiffNotifyRes"}},
      {10, {"QueryRoomInfoReq", "QueryRoomInfoRes"}},
      {11, {"PstnStatusReportReq", "PstnStatusReportRes"}},
      {12, {"ApplyAudioMixerReq", "ApplyAudioMixerRes"}},
      {13, {"C2SCommonChannelReq", "C2SCommonChannelRes"}},
      {14, {"S2CCommonChannelReq", "S2CCommonChannelRes"}},
      {15, {"ThirdSrvStatusReportReq", "ThirdSrvStatusReportRes"}},
      {16, {"S2CIpRedirectReq", "S2CIpRedirectRes"}},
      {18, {"S2SPstnProxySendToMixerReq", "S2SPstnProxySendToMixerRes"}},
      {19, {"S2SMixerSendToPstnProxyReq", "S2SMixerSendToPstnProxyRes"}},
      {20, {"TransferMsgReq", "TransferMsgRes"}},
      {21, {"S2CProbeSummaryReq", ""}},
      {22, {"ConnRoomReq", "ConnRoomRes"}},
      {23, {"CancelConnRoomReq", "CancelConnRoomRes"}},
      {24, {"S2CPushSpecUserlistReq", "S2CPushSpecUserlistRes"}},
      {25, {"VideoFastCtrlReq", "VideoFastCtrlRes"}},
      {26, {"S2CVideFastCtrlReq", "S2CVideFastCtrlRes"}},
      {27, {"AudioListenCtrlReq", "AudioListenCtrlRes"}},
      {28, {"WebRTCBroadcastReq", "WebRTCBroadcastRes"}},
      {29, {"WebRTCC2CReq", "WebRTCC2CRes"}},
      {30, {"WebRTCBroadcastReq", "WebRTCBroadcastRes"}},
      {31, {"WebRTCC2CReq", "WebRTCC2CRes"}},
      {32, {"GroupVideoChangeStateReq", "GroupVideoChangeStateRes"}},
      {33, {"GameAudioModeReq", "GameAudioModeRes"}},
      {34, {"GameReportReq", "GameReportRes"}},
      {35, {"ChangeRoomTypeReq", "ChangeRoomTypeRes"}},
      {36, {"C2SAudioBanOrOnReq", "C2SAudioBanOrOnRes"}},
      {37, {"C2CSignalTransferReq", "C2CSignalTransferRes"}},
      {38, {"C2SAudioModTeamReq", "C2SAudioModTeamRes"}},
      {40, {"C2SMicStatusReq", "C2SMicStatusRes"}},
  };
  return table;
}

// Number -> type name of every field of a union, read from its field table and its members.
std::map<uint32_t, std::string> UnionBodies(const MessageLite& body) {
  std::map<uint32_t, std::string> out;
  int count = 0;
  const FieldInfo* table = body.GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    // The pointer read below is valid only for a single message field, so the type and the repeat
    // flag are checked first.
    EXPECT_EQ(table[i].type, nskyz::av::kFieldMessage) << table[i].number;
    EXPECT_EQ(table[i].repeated, 0) << table[i].number;
    // Strictly rising numbers rule out duplicates as well as disorder; a repeated number would
    // otherwise overwrite its own map entry unnoticed.
    if (i > 0) {
      EXPECT_LT(table[i - 1].number, table[i].number);
    }
    // The table gives the byte offset of the member inside the message, and that member is a
    // pointer to the sub-message. The bodies are passed in freshly built, so the pointer must
    // already refer to an object before any field is set, or the type name couldn't be read.
    const MessageLite* sub =
        *reinterpret_cast<MessageLite* const*>(reinterpret_cast<const char*>(&body) + table[i].offset);
    out[table[i].number] = sub->GetTypeName();
  }
  return out;
}

TEST(RoomBodies, UnionFieldNumbersHoldTheClassesOfTheirBodies) {
  const std::string prefix = "nskyz.im.groupvideo.access.";
  std::map<uint32_t, std::string> want_req, want_res;
  for (const auto& row : BodyTable()) {
    want_req[row.first] = prefix + row.second.first;
    // An empty response name means there is no such field, so number 21 gets no entry here.
    // Comparing whole maps then fails on an extra field as well as on a missing or misnamed one.
    if (!row.second.second.empty()) want_res[row.first] = prefix + row.second.second;
  }
  gv::GroupVideoBodyReq req;
  gv::GroupVideoBodyRes res;
  EXPECT_EQ(UnionBodies(req), want_req);
  EXPECT_EQ(UnionBodies(res), want_res);
  EXPECT_EQ(want_req.count(17) + want_req.count(39) + want_res.count(17) + want_res.count(39), 0u);
  EXPECT_EQ(want_res.count(21), 0u);
}

TEST(RoomBodies, WebRtcBroadcastAtThirtyIsItsOwnFieldOnTheWire) {
  gv::GroupVideoBodyReq req;
  // The class is shared with number 28, so only the tag tells the two apart: 0xF2 0x01 is 30 and
  // 0xE2 0x01 is 28. Mixing them up would still decode cleanly, but into the wrong field.
  req.mutable_webrtc_broadcast_req_30()->set_field_2(7);
  const std::string bytes = req.SerializeAsString();
  EXPECT_EQ(Hex(bytes), Hex(Bytes({0xF2, 0x01, 0x02, 0x10, 0x07})));
  gv::GroupVideoBodyReq back;
  ASSERT_TRUE(back.ParseFromString(bytes));
  EXPECT_TRUE(back.has_webrtc_broadcast_req_30());
  EXPECT_FALSE(back.has_webrtc_broadcast_req_28());
  EXPECT_EQ(back.webrtc_broadcast_req_30().field_2(), 7u);
  // And 28 carries the same class under its own tag.
  gv::GroupVideoBodyReq at28;
  ASSERT_TRUE(at28.ParseFromString(Bytes({0xE2, 0x01, 0x02, 0x10, 0x07})));
  EXPECT_TRUE(at28.has_webrtc_broadcast_req_28());
  EXPECT_FALSE(at28.has_webrtc_broadcast_req_30());
}

TEST(RoomBodies, PushAcknowledgementIsTheEmptyResponseAtTheSameNumber) {
  gv::GroupVideoBodyRes ack;
  // Asking for the sub-message is all an acknowledgement needs. Number 24 gives the tag 0xC2 0x01
  // and the length is 0; number 16 below gives 0x82 0x01 in the same way.
  ack.mutable_s2c_push_spec_userlist_res();
  EXPECT_EQ(Hex(ack.SerializeAsString()), Hex(Bytes({0xC2, 0x01, 0x00})));
  gv::GroupVideoBodyRes redirect_ack;
  redirect_ack.mutable_s2c_ip_redirect_res();
  EXPECT_EQ(Hex(redirect_ack.SerializeAsString()), Hex(Bytes({0x82, 0x01, 0x00})));
}

TEST(RoomBodies, RoomPackagesHoldAllTheirClasses) {
  int access = 0, media = 0;
  for (int i = 0; i < kyz_test::kGeneratedClassCount; ++i) {
    std::string name = kyz_test::kGeneratedClasses[i].type_name;
    // A result of 0 from rfind with start position 0 means the name begins with the prefix. The
    // longer prefix has to be tested first, since the access names also begin with the shorter one
    // and would be counted as media.
    if (name.rfind("nskyz.im.groupvideo.access.", 0) == 0) {
      ++access;
    } else if (name.rfind("nskyz.im.groupvideo.", 0) == 0) {
      ++media;
    }
  }
  // The counts are exact, so adding or removing a generated class in either package means updating
  // them.
  EXPECT_EQ(access, 150);
  EXPECT_EQ(media, 5);
}

// Expands "low..high" pairs into a set.
std::set<int> Values(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> out;
  for (const auto& r : ranges) {
    // Both ends are included, so {0x199, 0x199} yields one value and {0x109, 0x10E} yields six.
    for (int v = r.first; v <= r.second; ++v) out.insert(v);
  }
  return out;
}

TEST(RoomEnums, ValidityTablesMatchTheirValueLists) {
  const std::set<int> sub_cmd =
      Values({{0x0, 0x0},     {0x109, 0x10E}, {0x115, 0x116}, {0x11B, 0x11C}, {0x121, 0x12C}, {0x14F, 0x150},
              {0x164, 0x165}, {0x173, 0x174}, {0x187, 0x188}, {0x199, 0x199}, {0x1B9, 0x1BA}, {0x200, 0x202},
              {0x204, 0x204}, {0x209, 0x20C}, {0x211, 0x218}, {0x300, 0x301}, {0x31F, 0x320}, {0x325, 0x326},
              {0x387, 0x388}, {0x403, 0x404}, {0x501, 0x502}, {0x511, 0x514}, {0x600, 0x601}, {0x701, 0x704},
              {0x711, 0x712}, {0x7B9, 0x7BA}});
  // Overlapping ranges would merge silently in the set. The size check catches a slip in the list
  // before the validity function is compared with it.
  ASSERT_EQ(sub_cmd.size(), 76u);
  struct Table {
    // One row ties an enumeration's validity function to the full set of values it must accept;
    // the name labels a failure.
    const char* name;
    bool (*is_valid)(int);
    std::set<int> values;
  };
  const Table tables[] = {
      {"SUB_CMD", gv::SUB_CMD_IsValid, sub_cmd},
      {"TERMINAL_TYPE", gv::TERMINAL_TYPE_IsValid, Values({{1, 9}, {12, 15}, {101, 101}})},
      {"UIN_TYPE", gv::UIN_TYPE_IsValid, Values({{0, 1}})},
      {"PSTN_STATUS", gv::PSTN_STATUS_IsValid, Values({{1, 6}})},
      {"UserNetState", gv::UserNetState_IsValid, Values({{0, 3}})},
      {"ENUM_CONFMASTER_BIZTYPE", gv::ENUM_CONFMASTER_BIZTYPE_IsValid, Values({{1000, 1002}})},
      {"ENUM_PURE_AUDIO_PUSH_MOD", gv::ENUM_PURE_AUDIO_PUSH_MOD_IsValid, Values({{1, 2}})},
      {"THIRD_SRV_TYPE", gv::THIRD_SRV_TYPE_IsValid, Values({{0, 1}})},
      {"VideoCtrlOpType", gv::VideoCtrlOpType_IsValid, Values({{1, 3}})},
      {"S2CVideoCtrlOpType", gv::S2CVideoCtrlOpType_IsValid, Values({{1, 3}})},
      {"AudioListenCtrlOpType", gv::AudioListenCtrlOpType_IsValid, Values({{1, 4}})},
      {"ZENKRA_ROOM_TYPE", gv::ZENKRA_ROOM_TYPE_IsValid, Values({{0, 3}})},
      {"CHANNEL_CMD_NO", gv::CHANNEL_CMD_NO_IsValid, Values({{1, 5}})},
      {"CONF_STATUS", gv::CONF_STATUS_IsValid, Values({{1, 4}})},
      {"AppCryptoType", gv::AppCryptoType_IsValid, Values({{1, 2}, {100, 100}})},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.name);
    // The sweep covers negative numbers and goes beyond 65535, so a check that cut its argument to
    // 16 bits would be caught: 65537 would look like 1. The assertion ends the whole test at the
    // first mismatch, leaving later rows unchecked.
    for (int v = -70000; v <= 70000; ++v) {
      ASSERT_EQ(t.is_valid(v), t.values.count(v) == 1) << v;
    }
  }
  // 0x19A is one above the signal transfer request and isn't a command, which is why ReplySubCmd
  // can't simply add one there.
  EXPECT_FALSE(gv::SUB_CMD_IsValid(0x19A));
  EXPECT_TRUE(gv::SUB_CMD_IsValid(0x200));
  EXPECT_FALSE(gv::TERMINAL_TYPE_IsValid(10));
  EXPECT_TRUE(gv::TERMINAL_TYPE_IsValid(101));
  EXPECT_FALSE(gv::AppCryptoType_IsValid(3));
  EXPECT_TRUE(gv::AppCryptoType_IsValid(100));
}

TEST(RoomEnums, EnumFieldsKeepValuesOutsideTheirEnumeration) {
  gv::AppCryptoParam param;
  // 3 lies outside the accepted set of 1, 2 and 100. The parser stores it anyway and writes it
  // back unchanged, so code that reads the field must call AppCryptoType_IsValid itself if it
  // needs a known value.
  ASSERT_TRUE(param.ParseFromString(VarintField(1, 3)));
  EXPECT_TRUE(param.has_crypto_type());
  EXPECT_EQ(param.crypto_type(), 3);
  EXPECT_EQ(Hex(param.SerializeAsString()), Hex(VarintField(1, 3)));
  // The enter request's field 503 has no known enumeration; any value passes through.
  gv::CreateRoomAndInReq req;
  // The cast through int64_t makes -7 a ten-byte varint, and getting back the same bytes shows
  // that neither the sign nor the length is lost.
  const std::string negative = Tag(503, 0) + Varint(static_cast<uint64_t>(int64_t{-7}));
  ASSERT_TRUE(req.ParseFromString(negative));
  EXPECT_EQ(req.field_503(), -7);
  EXPECT_EQ(Hex(req.SerializeAsString()), Hex(negative));
}

}  // namespace
