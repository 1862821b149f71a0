// The chorus of an entered room object against the loopback room server: the inviter's route
// requests reach the server as 0x187 (opened to the partner alone, closed back to the confirmed
// route), its status goes out as peer data 0x199, and the scripted partner's answers come back as
// the room logic hands them over, stamped by the test.
#include <gtest/gtest.h>
#include <json/json.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "room/support/stand_in_context.h"
#include "signalling/records/kyz_c2c_data.h"
#include "tools/testservice/room/room_audio_routes.h"
#include "tools/testservice/room/room_peer_relay.h"

namespace {

using nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
using nskyz::testservice::RoomAudioRoutes;
using roomtest::StandInContext;

// The scripted partner's id, the same number that StartChorus gets as the text "178".
constexpr uint64_t kPartner = 178;

// Writes one side of a route as "all flag", followed by " id/flag" for each member: "0 2 178/2"
// names the partner alone, and "2 0" names no member.
std::string Side(const RoomAudioRoutes::Side& side) {
  std::string out = std::to_string(side.all) + " " + std::to_string(side.flag);
  for (const RoomAudioRoutes::Member& m : side.members)
    out += " " + std::to_string(m.tinyId) + "/" + std::to_string(m.flag);
  return out;
}

// Runs one real room against the loopback server and plays the partner by hand. What the room
// sends is read from the server's packet log, while the partner's messages go straight into the
// context's fan-out. The room works asynchronously, so the tests poll for a count before they look
// at an entry.
class RoomChorusWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before entering, so the script is in place for the first status the room sends.
    context.server.SetScript(0x199, nskyz::testservice::RelayPeerData());
    // A fatal failure in SetUp keeps the test body from running against a room that was never
    // entered.
    ASSERT_TRUE(context.Enter());
  }
  // The chorus statuses the server got as peer data.
  std::vector<Json::Value> Sent() {
    // Rebuilt from the server's whole log at each call, so index 0 stays the first status of the
    // test. Packets of other commands and bodies that do not parse are skipped.
    std::vector<Json::Value> out;
    for (const nskyz::testservice::RoomPacket& p : context.server.Received()) {
      if (p.subCmd != 0x199) continue;
      nskyz::im::groupvideo::access::GroupVideoBodyReq req;
      if (!req.ParseFromArray(p.body.data(), static_cast<int>(p.body.size()))) continue;
      const std::string& text = req.c2c_signal_transfer_req().payload();
      Json::Value v;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
      if (reader->parse(text.data(), text.data() + text.size(), &v, &errors)) out.push_back(v);
    }
    return out;
  }
  // The count is cumulative: after the invitation, the stop is waited for with 2, not 1.
  bool WaitSent(size_t n) {
    return context.PollUntil([&] { return Sent().size() >= n; });
  }
  // These lines are not cleared by reading, so this count runs over the whole test too.
  bool WaitEvents(size_t n) {
    return context.PollUntil([&] { return context.delegate->jsonEvents.Lines().size() >= n; });
  }
  // The chorus id must be the one from the room's own invitation, and the stamps must not go
  // backwards; the test uses 10 and then 11.
  void FromPartner(int status, uint64_t chorusId, uint64_t stamp) {
    nskyz::av::KYZ_C2CDATA data;
    data.flag = 1;
    data.u64SrcUin = kPartner;
    data.dstUins = {StandInContext::kSelfTinyId};
    data.u64Value5 = stamp;
    data.data = "{\"eventID\":0,\"chorusStatus\":" + std::to_string(status) +
                ",\"UUID\":" + std::to_string(chorusId) + "}";
    context.fanOut->RoomLogic_OnRoomEvent(405, 1, &data);
  }

  StandInContext context;
  // Built from context.server, so it has to be declared after context.
  RoomAudioRoutes routes{context.server};
};

TEST_F(RoomChorusWire, TheInvitersRouteOpensToThePartnerAndClosesBack) {
  ASSERT_EQ(0, context.room->StartChorus("178"));
  ASSERT_TRUE(context.PollUntil([&] { return routes.Requests().size() >= 1; }));
  EXPECT_EQ("0 2 178/2", Side(routes.Requests()[0].send)) << "send to the partner alone";
  EXPECT_EQ("2 0", Side(routes.Requests()[0].recv)) << "receive from nobody";
  ASSERT_TRUE(WaitSent(1));
  const Json::Value invitation = Sent()[0];
  EXPECT_EQ(0, invitation["eventID"].asInt());
  EXPECT_EQ(3, invitation["chorusStatus"].asInt());
  // The room chose this id itself, so the test reads it from the invitation in order to answer
  // with it.
  const uint64_t id = invitation["UUID"].asUInt64();
  EXPECT_TRUE(context.delegate->jsonEvents.Lines().empty()) << "the route's own result is no 403";

  FromPartner(8, id, 10);
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ("406 3 {\"Accompanier_Openid\":\"178\",\"ErrorCode\":0,\"error_info\":\"\"}",
            context.delegate->jsonEvents.Lines()[0]);
  std::list<std::string> none;
  EXPECT_EQ(AV_ERR_EXCLUSIVE_OPERATION,
            context.room->SetServerAudioRoute(nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE(1), none,
                                              nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE(1), none, 0))
      << "no host route change during a chorus";

  // The room logic carries one peer-data message at a time: the invitation's answer first.
  ASSERT_TRUE(context.PollUntil([&] { return context.CountLog("CDWKC2CDATACallback_OnCallback") >= 1; }));
  ASSERT_EQ(0, context.room->StopChorus());
  ASSERT_TRUE(WaitSent(2));
  EXPECT_EQ(4, Sent().back()["chorusStatus"].asInt());
  // The partner's acknowledgement lets the route close without waiting for the resends to run out.
  FromPartner(10, id, 11);
  ASSERT_TRUE(context.PollUntil([&] { return routes.Requests().size() >= 2; }));
  EXPECT_EQ("2 0", Side(routes.Requests()[1].send)) << "back to the confirmed route";
  EXPECT_EQ("2 0", Side(routes.Requests()[1].recv));
  ASSERT_TRUE(WaitEvents(2));
  // The end is told to the host as sub-event 6, after the closing route request has reached the
  // server.
  EXPECT_EQ("406 6 {\"Accompanier_Openid\":\"178\",\"ErrorCode\":0,\"error_info\":\"\"}",
            context.delegate->jsonEvents.Lines()[1]);
  EXPECT_FALSE(context.room->IsChorusUnderWay());
}

TEST_F(RoomChorusWire, ARefusedOpeningRouteEndsTheChorus) {
  // Must be set before StartChorus, which sends the request.
  routes.SetAnswer(RoomAudioRoutes::Answer::kRefuse, 7);
  // Still 0: the request goes out, and the refusal comes back later as an event. The server's 7 is
  // not shown to the host, who gets 10001.
  ASSERT_EQ(0, context.room->StartChorus("178"));
  ASSERT_TRUE(WaitEvents(1));
  EXPECT_EQ(
      "406 3 {\"Accompanier_Openid\":\"178\",\"ErrorCode\":10001,\"error_info\":\"set audioroute failed\"}",
      context.delegate->jsonEvents.Lines()[0]);
  EXPECT_FALSE(context.room->IsChorusUnderWay());
  EXPECT_TRUE(Sent().empty()) << "no invitation went out";
}

}  // namespace
