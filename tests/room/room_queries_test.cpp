// The room object's queries and room data: endpoints by index and id, statistics, range and list
// calls once the session is gone, peer data sent to another member through the loopback room server
// and received from one, room events passed on, room sharing and its completion codes.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "room/support/stand_in_context.h"
#include "signalling/records/kyz_c2c_data.h"
#include "support/deep_json.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::EndpointInfoInternal;
using nskyz::av::StatisticsParam;
using nskyz::testservice::RoomServer;
using roomtest::StandInContext;

constexpr uint64_t kB = 0xB2;
constexpr uint64_t kC = 0xC3;

EndpointInfoInternal Member(uint64_t tinyId) {
  EndpointInfoInternal info;
  info.tinyId = tinyId;
  info.identifier = std::to_string(tinyId);
  return info;
}

TEST(RoomQueries, EndpointsByIndexAndById) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  context.room->EndpointsEnter({Member(kC), Member(kB)}, true);
  // Our own entry comes with the room's member list, which may follow the enter completion.
  ASSERT_TRUE(context.PollUntil([&] { return context.room->GetEndpointCount() == 3; }));
  const int count = context.room->GetEndpointCount();
  EXPECT_EQ(nullptr, context.room->GetEndpointByIndex(-1));
  EXPECT_EQ(nullptr, context.room->GetEndpointByIndex(count));
  ASSERT_NE(nullptr, context.room->GetEndpointByIndex(0));
  // Our own entry (0xA1) has the smallest tiny id.
  EXPECT_EQ(StandInContext::kSelfTinyId, context.room->GetEndpointByIndex(0)->GetTinyId());
  EXPECT_EQ(kB, context.room->GetEndpointByIndex(1)->GetTinyId());
  EXPECT_EQ(count, context.room->GetEndpointCount());
  ASSERT_NE(nullptr, context.room->GetEndpointById("195"));
  EXPECT_EQ(kC, context.room->GetEndpointById("195")->GetTinyId());
  EXPECT_EQ(nullptr, context.room->GetEndpointById("999"));
  std::list<std::string> ids;
  context.room->GetEndpointList(ids);
  EXPECT_EQ((std::list<std::string>{"161", "178", "195"}), ids);
  std::list<std::string> speaking{"kept"};
  context.room->GetAudioEndpointList(speaking);
  EXPECT_EQ((std::list<std::string>{"kept"}), speaking);
}

TEST(RoomQueries, StatisticsAreScaledAndSanitised) {
  StandInContext context;
  ASSERT_TRUE(context.Make());
  StatisticsParam out;
  context.haveStatistics = true;
  for (int i = 0; i < StatisticsParam::kCount; ++i)
    context.statistics.values[i] = static_cast<uint32_t>(i + 1) << 8;
  context.statistics.values[6] = 20 << 8;  // audio evaluation 20
  context.statistics.values[13] = 0;       // video evaluation 0: the video values go
  context.statistics.values[14] = 100000;
  context.statistics.values[15] = 100001;
  // Each read first has the session publish its audio figures (here to no statistics record).
  const int published = context.CountLog("DWKQualityStatistics::GetInstance fialed");
  ASSERT_TRUE(context.room->GetStatisticsParam(out));
  EXPECT_EQ(published + 1, context.CountLog("DWKQualityStatistics::GetInstance fialed"));
  EXPECT_EQ(1u, out.values[0]);
  EXPECT_EQ(6u, out.values[5]);
  EXPECT_EQ(20u, out.values[6]);
  for (int i = 7; i <= 12; ++i) EXPECT_EQ(0u, out.values[i]) << i;
  EXPECT_EQ(100000u, out.values[14]);
  EXPECT_EQ(0u, out.values[15]);
  // Both evaluations out of range: the record is refused and left alone.
  context.statistics.values[6] = 60 << 8;
  context.statistics.values[13] = 60;
  StatisticsParam untouched;
  untouched.values[0] = 7;
  EXPECT_FALSE(context.room->GetStatisticsParam(untouched));
  EXPECT_EQ(7u, untouched.values[0]);
  EXPECT_EQ(1, context.CountLog("illegal qualityeva audio:60,video:60"));
}

TEST(RoomQueries, RangeAndListCallsAnswer1201OnceTheSessionIsGone) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  EXPECT_EQ(0, context.room->UpdateAudioRecvRange(100));
  EXPECT_EQ(0, context.room->AddSpatializerBlacklist("178"));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context.room->AddSpatializerBlacklist("178"));
  context.session->Close(0, nullptr);
  context.session->CloseAV();
  ASSERT_TRUE(context.PollUntil([&] { return !context.Logic(); }));
  int position[3] = {1, 2, 3};
  std::list<uint64_t> receivers{kB};
  const std::vector<int> results = {
      context.room->UpdateAudioRecvRange(100),
      context.room->UpdateSpatializerRecvRange(100),
      context.room->UpdateSelfPosition(position, nullptr, nullptr, nullptr),
      context.room->UpdateOtherPosition(kB, position),
      context.room->AddSameTeamSpatializer("178"),
      context.room->RemoveSameTeamSpatializer("178"),
      context.room->AddSpatializerBlacklist("178"),
      context.room->RemoveSpatializerBlacklist("178"),
      context.room->ClearSpatializerBlacklist(),
      context.room->StartRoomSharing("2002", "178", "", 0),
      context.room->StopRoomSharing(),
      context.room->SendC2CData(0, static_cast<nskyz::av::KYZ_AV_C2C_DATA_FLAG>(1), receivers, "{}")};
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(AV_ERR_ROOM_NOT_EXIST, results[i]) << i;
}

TEST(RoomQueries, RoomSharingRefusesAMemberIdThatIsNoNumber) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context.room->StartRoomSharing("2002", "17x", "", 0));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context.room->StartRoomSharing("2002", "", "", 0));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, context.room->StartRoomSharing("2002", nullptr, "", 0));
}

struct SharingCase {
  int result;
  int returnCode;  // with a reply when not 1 << 30
  int expected;
};

TEST(RoomQueries, RoomSharingCompletionsBecomeEventsWithTheirCodes) {
  const SharingCase cases[] = {{0, -3, 700003},     {0, 0, 0},      {0, 7, 7},
                               {-2, 1 << 30, 1005}, {-1, 0, 10001}, {0, 1 << 30, 10001}};
  for (const SharingCase& c : cases) {
    StandInContext context;
    ASSERT_TRUE(context.Make());
    AVScopePtr<tagCsCmdDataReply> reply;
    if (c.returnCode != 1 << 30) {
      reply.Attach(new tagCsCmdDataReply(0x20A));
      reply->dwResult = static_cast<uint32_t>(c.returnCode);
    }
    context.room->CGDWKRoomSharingStartCallback_OnCallback(static_cast<EDWKCALLBACK_RESULT>(c.result),
                                                           reply.get());
    context.room->CGDWKRoomSharingStopCallback_OnCallback(static_cast<EDWKCALLBACK_RESULT>(c.result),
                                                          reply.get());
    const std::vector<std::string> lines = context.RoomLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("event 401 0", lines[0]);
    EXPECT_EQ("event 402 0", lines[1]);
    EXPECT_EQ(c.expected, context.delegate->lastCode.load()) << c.result << " " << c.returnCode;
  }
}

TEST(RoomPeerData, ReceivedDataGoesToItsHandlerOrIsDropped) {
  StandInContext context;
  context.recordPeerData = true;
  ASSERT_TRUE(context.Make());
  auto* room = static_cast<roomtest::RecordingRoom*>(context.room.get());
  const std::vector<std::string> texts = {R"({"eventID":0,"cmd":"start"})",
                                          R"({"eventID":1,"op":3})",
                                          R"({"eventID":2})",
                                          R"({"eventID":"1"})",
                                          "not json",
                                          R"([1,2])",
                                          R"({"x":1})",
                                          kyz_test::DeepJsonObject(),
                                          R"({"eventID":0,"cmd":)" + kyz_test::DeepJsonObject() + "}"};
  for (const std::string& text : texts) {
    nskyz::av::KYZ_C2CDATA data;
    data.u64SrcUin = kB;
    data.data = text;
    context.fanOut->RoomLogic_OnRoomEvent(405, 1, &data);
  }
  EXPECT_EQ((std::vector<std::string>{R"(chorus 178 {"cmd":"start","eventID":0})",
                                      R"(manager 178 {"eventID":1,"op":3})"}),
            room->peerData.Lines());
  // No room event for received peer data; sub-type 0 and other events pass unchanged.
  EXPECT_TRUE(context.RoomLines().empty());
  int payload = 5;
  context.fanOut->RoomLogic_OnRoomEvent(1002, 3, nullptr);
  context.fanOut->RoomLogic_OnRoomEvent(405, 0, &payload);
  EXPECT_EQ((std::vector<std::string>{"event 1002 3", "event 405 0"}), context.RoomLines());
  EXPECT_EQ(&payload, context.delegate->lastData.load());
}

// A member's custom data (and its end, with empty content) comes from the room logic as event 404
// with its JSON text, which reaches the host unchanged.
TEST(RoomPeerData, CustomDataReachesTheHostAsEvent404) {
  StandInContext context;
  ASSERT_TRUE(context.Make());
  const char* texts[] = {R"({"content":"aGk=","senderid":"178"})", R"({"content":"","senderid":"178"})"};
  for (const char* text : texts) {
    context.fanOut->RoomLogic_OnRoomEvent(404, 0, const_cast<char*>(text));
    EXPECT_EQ(static_cast<const void*>(text), context.delegate->lastData.load());
  }
  EXPECT_EQ((std::vector<std::string>{"event 404 0", "event 404 0"}), context.RoomLines());
}

TEST(RoomPeerData, SentDataReachesTheServerAsCommand0x199) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  std::list<uint64_t> receivers{kB};
  const auto toReceivers = static_cast<nskyz::av::KYZ_AV_C2C_DATA_FLAG>(1);
  EXPECT_EQ(0, context.room->SendC2CData(1, toReceivers, receivers, R"({"op":3})"));
  ASSERT_TRUE(context.server.WaitFor([](const std::vector<nskyz::testservice::RoomPacket>& packets,
                                        const std::vector<nskyz::testservice::RoomPeerEvent>&) {
    for (const auto& p : packets)
      if (p.subCmd == 0x199) return true;
    return false;
  }));
}

}  // namespace
