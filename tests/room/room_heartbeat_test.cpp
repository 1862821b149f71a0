// The room object in a real heartbeat on the loopback room server, on the moved clock: it gives the
// heartbeat the process's CPU figures in range and raises room event 500, and the member counts of
// the reply are the session's, which the room object answers and reports as event 450.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"

namespace {

using roomtest::StandInContext;
namespace access = nskyz::im::groupvideo::access;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomReply;

constexpr uint32_t kHelloSubCmd = 0x115;

std::vector<RoomPacket> Hellos(StandInContext& context) {
  std::vector<RoomPacket> out;
  for (const RoomPacket& p : context.server.Received())
    if (p.subCmd == kHelloSubCmd && p.kind == RoomPacketKind::kPB) out.push_back(p);
  return out;
}

// Answers heartbeats with the entered room type and these member counts.
nskyz::testservice::RoomScript AnswerCounts(uint32_t all, uint32_t acc, uint32_t proxy) {
  return [=](RoomReply& r) {
    if (r.packet().kind != RoomPacketKind::kPB) return;
    access::GroupVideoBodyRes body;
    access::LostDataUploadRes* res = body.mutable_lost_data_upload_res();
    res->set_room_type(1);
    res->set_all_user_num(all);
    res->set_acc_user_num(acc);
    res->set_proxy_user_num(proxy);
    const std::string bytes = body.SerializeAsString();
    r.RespondPB(0, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
}

TEST(RoomHeartbeat, CarriesOurCpuFiguresAndRaisesTheRoomQuality) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  context.server.SetScript(kHelloSubCmd, AnswerCounts(5, 2, 3));
  const size_t before = Hellos(context).size();
  const size_t qualityBefore = context.delegate->journal.Count("event 500 0");
  roomtest::Advance(2000);
  ASSERT_TRUE(context.PollUntil([&] { return Hellos(context).size() > before; }));
  // This reply's counts reached the host (an earlier heartbeat may have reported others).
  ASSERT_TRUE(context.PollUntil([&] { return context.delegate->users[0].load() == 5; }));
  // Event 500 came from the room object while the heartbeat was built.
  EXPECT_GT(context.delegate->journal.Count("event 500 0"), qualityBefore);

  const RoomPacket hello = Hellos(context).back();
  access::GroupVideoBodyReq req;
  ASSERT_TRUE(req.ParseFromArray(hello.body.data(), static_cast<int>(hello.body.size())));
  ASSERT_TRUE(req.has_lost_data_upload_req());
  const access::LostDataUploadReq& r = req.lost_data_upload_req();
  // Hundredths of a percent: never above full load, the application never above the system.
  EXPECT_LE(r.sys_cpu_rate(), 10000u);
  EXPECT_LE(r.exe_cpu_rate(), r.sys_cpu_rate());

  // The counts are the session's, from the reply.
  EXPECT_EQ(5u, context.delegate->users[0].load());
  EXPECT_EQ(2u, context.delegate->users[1].load());
  EXPECT_EQ(3u, context.delegate->users[2].load());
  EXPECT_EQ(5u, context.room->GetAllUserNum());
  EXPECT_EQ(2u, context.room->GetAccUserNum());
  EXPECT_EQ(3u, context.room->GetProxyUserNum());

  // The same counts again are no change: no further 450.
  const size_t reported = context.delegate->journal.Count("event 450 0");
  roomtest::Advance(2000);
  ASSERT_TRUE(context.PollUntil([&] { return Hellos(context).size() > before + 1; }));
  roomtest::Settle();
  EXPECT_EQ(reported, context.delegate->journal.Count("event 450 0"));
}

}  // namespace
