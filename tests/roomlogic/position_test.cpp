// Position and range reports of a room logic to the loopback server: acknowledged at once without
// a team, sent with one, repeated (each on its own clock of at least 1001 ms) until the server
// acknowledges them; and room sharing on the wire.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/support/room_logic_rig.h"
#include "tools/testservice/room/room_command_answers.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_server.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomReply;
using nskyz::testservice::RoomServer;
using rltest::RoomLogicRig;

constexpr uint32_t kGameReport = 0x12B;

// "x,y,z range" of each game report the server received.
std::vector<std::string> Reports(RoomLogicRig& rig) {
  std::vector<std::string> out;
  for (const RoomPacket& p : rig.server.Received()) {
    if (p.subCmd != kGameReport) continue;
    access::GroupVideoBodyReq body;
    if (!body.ParseFromArray(p.body.data(), static_cast<int>(p.body.size()))) continue;
    const access::GameReportReq& r = body.game_report_req();
    out.push_back(std::to_string(r.game_report_arg1()) + "," + std::to_string(r.game_report_arg2()) + "," +
                  std::to_string(r.game_report_arg3()) + " " + std::to_string(r.game_report_arg4()));
  }
  return out;
}

class PositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Game reports: refused while the range asked for is `refusedRange_`, acknowledged otherwise.
    rig_.server.SetScript(kGameReport, [this](RoomReply& r) {
      access::GroupVideoBodyReq body;
      body.ParseFromArray(r.packet().body.data(), static_cast<int>(r.packet().body.size()));
      const bool refuse = static_cast<int>(body.game_report_req().game_report_arg4()) == refusedRange_.load();
      r.RespondPB(refuse ? -1 : 0, nskyz::testservice::RoomCommandReplyBody(r.packet()));
    });
    nskyz::testservice::ServeRoomMedia(rig_.server, 1);
    ASSERT_TRUE(rig_.CreateWithServer());
    ASSERT_TRUE(rig_.Enter());
  }

  void Move(int32_t x, int32_t y, int32_t z) {
    const int32_t p[3] = {x, y, z};
    const float axis[3] = {0, 1, 0};
    rig_.logic->UpdateSelfPosition(p, axis, axis, axis);
  }

  void Run(uint64_t ms) { ASSERT_TRUE(rig_.Run(ms)); }

  RoomLogicRig rig_;
  std::atomic<int> refusedRange_{-1};
};

TEST_F(PositionTest, WithoutATeamReportsAreAcknowledgedHereAndNothingGoesOut) {
  ASSERT_TRUE(rig_.StartHello());
  Move(5, 6, 7);
  rig_.logic->UpdateAudioRecvRange(40);
  Run(3000);
  EXPECT_TRUE(Reports(rig_).empty());
  EXPECT_EQ(40, rig_.logic->GetAudioRecvRange());
  EXPECT_EQ(1u, rig_.sink->media.Count("self 5 6 7 range 0"));
}

TEST_F(PositionTest, WithATeamPositionAndRangeAreReportedUntilAcknowledged) {
  rig_.logic->SetTeamId(5);
  ASSERT_TRUE(rig_.StartHello());
  Move(5, 6, 7);
  ASSERT_TRUE(rig_.PollUntil([&] { return Reports(rig_).size() == 1; }));
  ASSERT_TRUE(rig_.Settle());
  rig_.Advance(1001);
  // The server refuses range 100: asked at once, then again only by the 500 ms check once a
  // second has passed since the refused report.
  refusedRange_.store(100);
  rig_.logic->UpdateAudioRecvRange(100);
  ASSERT_TRUE(rig_.PollUntil([&] { return Reports(rig_).size() == 2; }));
  ASSERT_TRUE(rig_.Settle());
  uint64_t elapsed = 0;
  while (Reports(rig_).size() == 2 && elapsed < 5000) {
    Run(500);
    elapsed += 500;
  }
  EXPECT_GE(elapsed, 1001u);
  EXPECT_LE(elapsed, 2000u);
  // Acknowledged from now on: nothing more.
  refusedRange_.store(-1);
  Run(1500);
  ASSERT_TRUE(rig_.PollUntil([&] { return Reports(rig_).size() == 4; }));
  Run(3000);
  EXPECT_EQ((std::vector<std::string>{"5,6,7 0", "5,6,7 100", "5,6,7 100", "5,6,7 100"}), Reports(rig_));
}

TEST_F(PositionTest, RoomSharingStartsAndStopsThroughItsCommands) {
  class Recorder : public IDWKRoomSharingCallback {
   public:
    void OnCallback(EDWKCALLBACK_RESULT result, tagCsCmdDataReply*) override {
      journal.Add("result " + std::to_string(result));
    }
    rltest::Journal journal;
  };
  rig_.server.SetScript(0x209, nskyz::testservice::AnswerRoomCommands());
  rig_.server.SetScript(0x20B, nskyz::testservice::AnswerRoomCommands());
  auto recorder = rltest::New<Recorder>();
  const uint8_t key[] = {'k', 'e', 'y'};
  EXPECT_EQ(1, rig_.logic->StartRoomSharing("4321", 77, key, 3, recorder.get()));
  ASSERT_TRUE(rig_.PollUntil([&] { return recorder->journal.Count("result 0") == 1; }));
  EXPECT_EQ(1, rig_.logic->StopRoomSharing(recorder.get()));
  ASSERT_TRUE(rig_.PollUntil([&] { return recorder->journal.Count("result 0") == 2; }));
  access::GroupVideoBodyReq body;
  const RoomPacket start = rig_.LastOf(0x209);
  ASSERT_TRUE(body.ParseFromArray(start.body.data(), static_cast<int>(start.body.size())));
  EXPECT_EQ(4321, static_cast<int>(body.conn_room_req().target_room_id()));
  EXPECT_EQ(77u, body.conn_room_req().target_tiny_id());
  EXPECT_EQ("key", body.conn_room_req().auth_buffer());
  EXPECT_EQ(1u, rig_.CountSubCmd(0x20B));
}

}  // namespace
