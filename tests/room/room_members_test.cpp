// The room object's members: other members' changes cued on the loopback room server reach the host
// as member events in their order, in numeric and in string open-id mode (where records wait for
// the stand-in's open-id lookup), and the connection, count and heartbeat notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "room/support/room_test_env.h"
#include "room/support/stand_in_context.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVRoomMultiImpl;
using nskyz::av::EndpointInfoInternal;
using nskyz::testservice::RoomMemberChange;
using roomtest::StandInContext;

constexpr uint64_t kB = 0xB2;  // 178
constexpr uint64_t kC = 0xC3;  // 195
constexpr uint8_t kMic = 0x02;
constexpr uint8_t kCamera = 0x01;
constexpr uint8_t kScreen = 0x10;
constexpr uint8_t kMedia = 0x20;

// The member events but our own entry (the room's list holds us too: entered with the microphone on).
std::vector<std::string> Events(StandInContext& context) {
  const std::string self = std::to_string(StandInContext::kSelfTinyId);
  const std::vector<std::string> own = {"members 1 " + self, "members 11 " + self, "members 1 user-" + self,
                                        "members 11 user-" + self};
  std::vector<std::string> out;
  for (const std::string& line : context.delegate->journal.Lines())
    if (line.rfind("members ", 0) == 0 && std::find(own.begin(), own.end(), line) == own.end())
      out.push_back(line);
  return out;
}

std::vector<std::string> From(const std::vector<std::string>& lines, size_t first) {
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())),
                                  lines.end());
}

bool WaitEvents(StandInContext& context, size_t n) {
  return context.PollUntil([&] { return Events(context).size() >= n; });
}

// Enters and waits for our own entry, which the room's first member fetch brings: members cued
// before that fetch is answered would come in its list, one join with ours.
bool EnterAndSeeOurselves(StandInContext& context) {
  if (!context.Enter()) return false;
  const std::string own = "members 1 " + std::to_string(StandInContext::kSelfTinyId);
  return context.PollUntil([&] { return context.delegate->journal.Count(own) == 1; });
}

TEST(RoomMembers, JoinUpdateAndExitEventsComeInTheirOrder) {
  StandInContext context;
  ASSERT_TRUE(EnterAndSeeOurselves(context));
  context.Cue({RoomMemberChange{1, kB, kMic, 0}, RoomMemberChange{1, kC, kCamera | kScreen, 0}});
  ASSERT_TRUE(WaitEvents(context, 4));
  EXPECT_EQ(
      (std::vector<std::string>{"members 1 178,195", "members 11 178", "members 3 195", "members 7 195"}),
      Events(context));
  EXPECT_EQ(3, context.room->GetEndpointCount());

  // B: microphone off, camera on; C: camera and screen off, media on.
  context.Cue({RoomMemberChange{3, kB, kCamera, 0}, RoomMemberChange{3, kC, kMedia, 0}});
  ASSERT_TRUE(WaitEvents(context, 9));
  EXPECT_EQ((std::vector<std::string>{"members 4 195", "members 8 195", "members 12 178", "members 3 178",
                                      "members 9 195"}),
            From(Events(context), 4));

  context.Cue({RoomMemberChange{2, kB, 0, 0}, RoomMemberChange{2, kC, 0, 0}});
  ASSERT_TRUE(WaitEvents(context, 12));
  EXPECT_EQ((std::vector<std::string>{"members 4 178", "members 10 195", "members 2 178,195"}),
            From(Events(context), 9));
  EXPECT_EQ(1, context.room->GetEndpointCount());
  EXPECT_EQ((std::vector<uint64_t>{kB, kC}), context.removedOpenIds);
}

TEST(RoomMembers, EnterReportsEachKindInItsOrderAndARepeatAgain) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  // C speaks before it is announced with camera, screen ... as a member of a linked room.
  context.room->UpdateSpeakingEndpointList({kC}, {});
  EndpointInfoInternal b;
  b.tinyId = kB;
  b.identifier = "178";
  b.hasMic = true;
  b.hasMediaVideo = true;
  EndpointInfoInternal c;
  c.tinyId = kC;
  c.identifier = "195";
  c.hasCameraVideo = true;
  c.hasScreenVideo = true;
  context.room->EndpointsEnter({b, c}, true);
  EXPECT_EQ((std::vector<std::string>{"members 5 195", "members 1 178,195", "members 11 178", "members 5 195",
                                      "members 3 195", "members 7 195", "members 9 178"}),
            Events(context));
  // Applied again without events when existing members are not to be announced.
  c.hasCameraVideo = false;
  context.room->EndpointsEnter({c}, false);
  EXPECT_EQ(7u, Events(context).size());
  nskyz::av::AVEndpoint* endpoint = context.room->FindEndpoint(kC);
  ASSERT_NE(nullptr, endpoint);
  EXPECT_FALSE(endpoint->HasCameraVideo());
  EXPECT_TRUE(endpoint->HasAudio());
  EXPECT_EQ(kC, endpoint->GetTinyId());
}

TEST(RoomMembers, SpeakingStartsOnceAndStopsOnceAndTheOwnIdWaitsForSelection) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  const uint64_t self = nskyz::av::AVContextInfo::selfTinyId();
  context.fanOut->AudioLogic_OnUserSwitch({kB, kB, self}, {}, {}, {});
  context.fanOut->AudioLogic_OnUserSwitch({}, {kB, kB, kC}, {}, {});
  EXPECT_EQ((std::vector<std::string>{"members 5 178", "members 6 178"}), Events(context));
  std::list<std::string> speaking;
  context.room->GetAudioEndpointList(speaking);
  EXPECT_TRUE(speaking.empty());
  context.fanOut->RoomLogic_OnSelfAudioBeSelected(true);
  context.fanOut->AudioLogic_OnUserSwitch({self}, {}, {}, {});
  EXPECT_EQ("members 5 " + std::to_string(self), Events(context).back());
  EXPECT_EQ(3u, Events(context).size());
}

TEST(RoomMembers, SpeakingFromTheWorkerTaskIsAppliedOnTheMainThread) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  ASSERT_TRUE(kyz_test::RunOn(context.worker->GetTask(),
                              [&] { context.room->AudioLogic_OnUserSwitch({kB}, {}, {}, {}); }));
  EXPECT_TRUE(Events(context).empty());
  ASSERT_TRUE(WaitEvents(context, 1));
  EXPECT_EQ((std::vector<std::string>{"members 5 178"}), Events(context));
}

TEST(RoomMembersStringIds, AJoinWaitsForItsOpenIdAndIsReportedWithIt) {
  StandInContext context(true);
  ASSERT_TRUE(context.Enter());
  context.Cue({RoomMemberChange{1, kB, kMic, 0}});
  ASSERT_TRUE(context.PollUntil([&] { return !context.lookups.empty(); }));
  EXPECT_EQ((std::vector<uint64_t>{kB}), context.lookups[0]);
  EXPECT_TRUE(Events(context).empty());
  EXPECT_EQ(nullptr, context.room->GetEndpointById("user-178"));
  context.AnswerLookups();
  ASSERT_TRUE(WaitEvents(context, 2));
  EXPECT_EQ((std::vector<std::string>{"members 1 user-178", "members 11 user-178"}), Events(context));
  ASSERT_NE(nullptr, context.room->GetEndpointById("user-178"));
  EXPECT_EQ(kB, context.room->GetEndpointById("user-178")->GetTinyId());
}

TEST(RoomMembersStringIds, AMemberWhoLeavesWhileParkedIsNotReportedLater) {
  StandInContext context(true);
  ASSERT_TRUE(context.Enter());
  context.Cue({RoomMemberChange{1, kB, kMic, 0}});
  ASSERT_TRUE(context.PollUntil([&] { return !context.lookups.empty(); }));
  context.Cue({RoomMemberChange{2, kB, 0, 0}});
  ASSERT_TRUE(context.PollUntil([&] { return !context.removedOpenIds.empty(); }));
  context.AnswerLookups();
  context.Settle();
  EXPECT_TRUE(Events(context).empty());
  EXPECT_EQ(nullptr, context.room->FindEndpoint(kB));
  EXPECT_EQ(1, context.CountLog("can not get openid, tinyid=178"));
}

TEST(RoomMembersStringIds, AParkedBatchDoesNotOverwriteAMemberUpdatedMeanwhile) {
  StandInContext context(true);
  ASSERT_TRUE(context.Enter());
  // C is known first.
  context.Cue({RoomMemberChange{1, kC, kMic, 0}});
  ASSERT_TRUE(context.PollUntil([&] { return context.lookups.size() == 1; }));
  context.AnswerLookups();
  ASSERT_TRUE(WaitEvents(context, 2));
  // A batch with C (known) and B (unknown): C is applied at once, the batch waits for B.
  context.Cue({RoomMemberChange{1, kC, kMic, 0}, RoomMemberChange{1, kB, 0, 0}});
  ASSERT_TRUE(context.PollUntil([&] { return context.lookups.size() == 2; }));
  // C closes its microphone meanwhile.
  context.Cue({RoomMemberChange{3, kC, 0, 0}});
  ASSERT_TRUE(context.PollUntil([&] { return Events(context).back() == "members 12 user-195"; }));
  context.AnswerLookups();
  ASSERT_TRUE(context.PollUntil([&] { return Events(context).back() == "members 1 user-178"; }));
  ASSERT_NE(nullptr, context.room->FindEndpoint(kC));
  EXPECT_FALSE(context.room->FindEndpoint(kC)->HasMic());
}

struct CpuCase {
  uint16_t app;
  uint16_t system;
  uint16_t appOut;
  uint16_t systemOut;
};

TEST(RoomHeartbeat, CpuFiguresAreBroughtIntoRange) {
  const CpuCase cases[] = {{13000, 9000, 7000, 9000},
                           {13000, 15000, 8000, 10000},
                           {13000, 1000, 1000, 1000},
                           {5000, 3000, 3000, 3000},
                           {4000, 6000, 4000, 6000}};
  for (const CpuCase& c : cases) {
    uint16_t app = c.app;
    uint16_t system = c.system;
    AVRoomMultiImpl::ClampCpu(app, system);
    EXPECT_EQ(c.appOut, app) << c.app << " " << c.system;
    EXPECT_EQ(c.systemOut, system) << c.app << " " << c.system;
  }
}

TEST(RoomEvents, CountsResumeAndRefusalsReachTheDelegate) {
  const std::pair<int, std::string> refusals[] = {
      {1000, "disconnect 10007 room dissolved because of overuse"},
      {-10, "disconnect 10003 server response error"}};
  for (const auto& refusal : refusals) {
    StandInContext context;
    ASSERT_TRUE(context.Enter());
    context.fanOut->RoomLogic_OnRoomUserUpdate(3, 1, 2);
    EXPECT_EQ("event 450 0", context.delegate->journal.Lines().back());
    EXPECT_EQ(3u, context.delegate->users[0].load());
    EXPECT_EQ(2u, context.delegate->users[2].load());
    context.fanOut->RoomLogic_OnConnectResume();
    EXPECT_EQ("event 1001 0", context.delegate->journal.Lines().back());
    context.fanOut->RoomLogic_OnServerRefused(0x116, static_cast<EDWKCSRET_CODE>(refusal.first));
    EXPECT_EQ(refusal.second, context.delegate->journal.Lines().back());
    EXPECT_EQ(3, context.roomState);
  }
}

TEST(RoomEvents, TheStreamCountIsRaisedOnlyWhenItChanges) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  context.fanOut->RoomLogic_OnAudioStreamsNumUpdate();
  context.fanOut->RoomLogic_OnAudioStreamsNumUpdate();
  context.room->UpdateSpeakingEndpointList({kB}, {});
  context.fanOut->RoomLogic_OnAudioStreamsNumUpdate();
  context.fanOut->RoomLogic_OnAudioStreamsNumUpdate();
  size_t streams = 0;
  for (const std::string& line : context.delegate->journal.Lines()) streams += line == "event 451 0";
  EXPECT_EQ(2u, streams);
  EXPECT_EQ(1, context.room->GetNumberofAudioStreams());
}

TEST(RoomEvents, AConnectionTheServerClosesIsRedirected) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  int peer = 0;
  for (const auto& e : context.server.PeerEvents())
    if (e.kind == nskyz::testservice::RoomPeerEventKind::kConnected) peer = e.peer;
  ASSERT_NE(0, peer);
  ASSERT_TRUE(context.server.Close(peer));
  ASSERT_TRUE(context.PollUntil([&] { return context.delegate->journal.Count("event 1000 0") == 1; }));
}

}  // namespace

namespace {

// The engine's speaking event for a member, as the engine raises it while it decodes that member's
// voice; the session's audio logic ages the member out on its 400 ms check timer (on the moved
// clock), and the room object reports both through the real relay to the main thread.
TEST(RoomMembers, AMemberTheEngineHearsSpeaksAndFallsSilentOnTheFourthTick) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  static const uint64_t kSpeaker = kB;
  context.session->OnMEEvent(0, CDWKSession::kEventMemberSpeaking, 0,
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&kSpeaker)));
  ASSERT_TRUE(WaitEvents(context, 1));
  EXPECT_EQ((std::vector<std::string>{"members 5 178"}), Events(context));
  // Heard again before it aged: no second start.
  context.session->OnMEEvent(0, CDWKSession::kEventMemberSpeaking, 0,
                             static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&kSpeaker)));
  roomtest::Settle();
  for (int tick = 1; tick <= 3; ++tick) {
    roomtest::Advance(400);
    EXPECT_EQ(1u, Events(context).size()) << "tick " << tick;
  }
  roomtest::Advance(400);
  ASSERT_TRUE(WaitEvents(context, 2));
  EXPECT_EQ((std::vector<std::string>{"members 5 178", "members 6 178"}), Events(context));
}

}  // namespace
