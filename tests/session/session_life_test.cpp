// The room session's life on the loopback room server: one bridge however often it is opened, one
// proxy however often the room is requested, an enter request that cannot start answered with -2,
// the quit completed on the main thread in a later poll, the role type and audio category tables,
// the engine's events, and the relays of room-logic events to the sink on the main thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "session/support/quality_report_hook.h"
#include "session/support/session_rig.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"

namespace {

using sessiontest::SessionRig;

// These sub-commands are counted as the loopback server receives them, so a count of 0 means no
// such packet reached it, whatever the session reported to its caller.
constexpr uint32_t kEnter = 0x109;
constexpr uint32_t kQuit = 0x11;

// The first query fails because constructing the rig makes no audio logic. The later
// QueryCoreAudioLogic succeeds with no Get call before it, so Open itself must have made the
// object.
TEST(SessionLife, ASecondOpenCreatesNothingAndTheAudioLogicIsMadeOnce) {
  SessionRig rig;
  IDWKAudioLogic* none = nullptr;
  EXPECT_FALSE(rig.session->QueryAudioLogic(&none));
  rig.session->Open();
  rig.session->Open();
  EXPECT_EQ(1, rig.session->made);
  ICoreAudioLogic* first = nullptr;
  ICoreAudioLogic* again = nullptr;
  ASSERT_TRUE(rig.session->QueryCoreAudioLogic(&first));
  ASSERT_TRUE(rig.session->GetCoreAudioLogic(&again));
  EXPECT_EQ(first, again);
  // Query and Get each hand out a reference, so both pointers are released even though they name
  // the same object. The comparison comes first, while the references are still held.
  first->Release();
  again->Release();
  // The bridge got the session's sink and the process's own tiny id.
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("sink set"));
}

// RegisterFactory has to come before CreateSession here: the cast to CDWKSession below holds only
// if the SDK builds this class. The log count is taken beforehand and compared as a difference, so
// earlier "CreateSession" lines do not matter.
TEST(SessionLife, TheRoomSdkMakesThisSessionWithTheSinkItWasGiven) {
  SessionRig rig(false);
  CDWKSession::RegisterFactory();
  const int logged = rig.CountLog("CreateSession");
  IDWKSession* made = nullptr;
  EXPECT_EQ(0, DWKAPI_GetSDKInstance()->CreateSession(rig.sink.get(), &made));
  ASSERT_NE(nullptr, made);
  auto* session = dynamic_cast<CDWKSession*>(made);
  ASSERT_NE(nullptr, session);
  // The audio logic finds the audio category through the session it is given.
  EXPECT_NE(nullptr, dynamic_cast<nskyz::av::IAudioLogicSession*>(static_cast<ICoreSession*>(session)));
  // Raising an event on the new session and finding it in the rig's journal shows that the sink
  // passed to CreateSession is the one the session reports to. `session` is only a cast of `made`,
  // so the single Release below covers both.
  session->RoomLogic_OnConnectBreakup(nullptr);
  EXPECT_EQ(1u, rig.sink->journal.Count("breakup"));
  EXPECT_EQ(logged + 1, rig.CountLog("CreateSession"));
  made->Release();
}

// Query only looks up and Get creates on demand. The logic outlives the first Release, because the
// session keeps its own reference, which is why the second query succeeds. A null out pointer
// yields false even though the logic exists by then.
TEST(SessionLife, QueryAudioLogicIsFalseUntilGetAudioLogicMadeIt) {
  SessionRig rig(false);
  IDWKAudioLogic* logic = nullptr;
  EXPECT_FALSE(rig.session->QueryAudioLogic(&logic));
  ASSERT_TRUE(rig.session->GetAudioLogic(&logic));
  logic->Release();
  ASSERT_TRUE(rig.session->QueryAudioLogic(&logic));
  logic->Release();
  EXPECT_FALSE(rig.session->GetCoreAudioLogic(nullptr));
}

TEST(SessionLife, ASecondRequestIsFalseAndKeepsTheProxy) {
  SessionRig rig;
  ASSERT_TRUE(rig.Enter());
  // Holding this reference across the second request keeps the first room logic alive, so a
  // replacement could not turn up at the same address and pass the pointer comparison.
  AVScopePtr<CDWKRoomLogic> logic = rig.Logic();
  EXPECT_FALSE(rig.Request(rig.request.get()));
  EXPECT_EQ(logic.get(), rig.Logic().get());
  EXPECT_EQ(EDWKROOM_IN_ROOM, rig.session->GetRoomState());
  EXPECT_EQ(1u, rig.CountSubCmd(kEnter));
  // The second request used the same callback object, so a completion for it would appear as a
  // second line here. Refusal is told by the return value alone.
  EXPECT_EQ((std::vector<std::string>{"result 0 ret 0 room 1001 type 1"}), rig.request->journal.Lines());
  // Entering the room started the heartbeat and told the sink, on the main thread.
  EXPECT_EQ(1u, rig.sink->journal.Count("state 1>3"));
  EXPECT_EQ(0, rig.sink->offMain.load());
}

// A request that returns false must leave no proxy behind. If one stayed, the Enter at the end
// would be refused as a second request, as in the test above.
TEST(SessionLife, ARequestThatFailsDropsItsProxySoTheNextOneCanStart) {
  SessionRig rig;
  rig.session->Open();
  tagRoomSvrInfo servers[] = {rig.Server()};
  const uint8_t sig[] = {0xAB, 0xCD};
  EXPECT_FALSE(rig.session->Request(0, servers, 1, nullptr, sig, sizeof sig, rig.request.get(), 1));
  EXPECT_FALSE(rig.session->HasRoomLogicProxy());
  EXPECT_TRUE(rig.Enter());
}

// Request still returns true here: the failure travels through the callback, not the return value.
// The recorded line has "ret none" and room 0 because no server reply exists, and no enter packet
// was sent.
TEST(SessionLife, WithoutAnEngineTheRequestCompletesWithMinusTwoAtOnce) {
  SessionRig rig(false);
  rig.session->Open();
  ASSERT_TRUE(rig.Request(rig.request.get()));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return rig.request->journal.Lines().size() == 1; }));
  EXPECT_EQ("result -2 ret none room 0 type 0", rig.request->journal.Lines()[0]);
  EXPECT_EQ(0u, rig.CountSubCmd(kEnter));
}

// With a null callback the failure has nowhere to go, and one assert line in the log is its only
// trace. Flush and PollAll run the queued work first, so the counts are read after the request has
// been dealt with.
TEST(SessionLife, WithoutAnEngineAndACallbackNothingIsReported) {
  SessionRig rig(false);
  rig.session->Open();
  ASSERT_TRUE(rig.Request(nullptr));
  ASSERT_TRUE(rig.Flush());
  kyz_test::PollAll();
  EXPECT_EQ(0u, rig.CountSubCmd(kEnter));
  EXPECT_EQ(1, rig.CountLog("AV_ASSERT_NO_MESSAGE Failed"));
}

// Two latches fix the order. `held` tells the test that the worker is inside the blocking task,
// and `hold` lets it go on. In between, the request is queued and the state changed, so the
// request is certain to run after the change.
TEST(SessionLife, AsynRequestDoesNothingOnceAQuitCameFirst) {
  SessionRig rig;
  rig.session->Open();
  kyz_test::Latch hold;
  kyz_test::Latch held;
  // The worker task waits, so the request queued there runs only after the state changed.
  nskyz::av::CXPTaskBase::PushTask(rig.worker->GetTask(), kyz_test::MakeVoidCall([&] {
                                     held.CountDown();
                                     hold.Wait();
                                   }));
  ASSERT_TRUE(held.Wait());
  ASSERT_TRUE(rig.Request(rig.request.get()));
  // The state is set directly on the room logic, not through Close, so the only thing that can
  // stop the queued request is its own look at the state when it runs.
  rig.Logic()->SetRoomState(EDWKROOM_NONE);
  hold.CountDown();
  // Both queues are drained before checking that nothing happened. Without this, the empty journal
  // and the zero count could merely mean that the request had not run yet.
  ASSERT_TRUE(rig.Flush());
  kyz_test::PollAll();
  EXPECT_EQ(0u, rig.CountSubCmd(kEnter));
  EXPECT_TRUE(rig.request->journal.Lines().empty());
}

// Close works in two stages. Before it returns, the bridge is uninitialised, its sink cleared and
// the audio logic dropped. The callback comes only from a later poll, after the quit exchange with
// the server, and by then the proxy is gone.
TEST(SessionLife, TheQuitCompletesOnTheMainThreadInALaterPollAndTheProxyGoes) {
  SessionRig rig;
  ASSERT_TRUE(rig.Enter());
  auto quit = sessiontest::New<sessiontest::QuitRecorder>();
  rig.session->Close(0, quit.get());
  EXPECT_TRUE(quit->journal.Lines().empty());
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("uninit"));
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("sink null"));
  IDWKAudioLogic* logic = nullptr;
  EXPECT_FALSE(rig.session->QueryAudioLogic(&logic));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return quit->journal.Lines().size() == 1; }));
  EXPECT_EQ("result 0 reply some", quit->journal.Lines()[0]);
  EXPECT_FALSE(rig.session->HasRoomLogicProxy());
  EXPECT_EQ(1u, rig.CountSubCmd(kQuit));
}

// The push switches UDT sending on in the room logic, and the test waits for that before closing.
// RoomContent goes from 0 to 1 with no poll around Close, so the figure is copied during the call
// itself, while the room logic still exists.
TEST(SessionLife, CloseHandsTheRoomLogicsFiguresToTheStatistics) {
  SessionRig rig;
  ASSERT_TRUE(rig.Enter());
  rig.PushPB(0x11B, sessiontest::QosBody(1));
  ASSERT_TRUE(kyz_test::PollUntil([&] {
    AVScopePtr<CDWKRoomLogic> logic = rig.Logic();
    return logic && logic->IsUdtSendEnabled();
  }));
  // The guard removes the hook even when a failed ASSERT returns early from the test. It is
  // declared after `rig`, so it is destroyed first and the hook is gone before the session is torn
  // down.
  struct Uninstall {
    ~Uninstall() { sessiontest::QualityReportHook::Uninstall(); }
  } uninstall;
  sessiontest::QualityReportHook& hook = sessiontest::QualityReportHook::Install();
  EXPECT_EQ(0u, hook.RoomContent().dwUdtEnable);
  // A null quit callback is allowed: the quit packet is still sent and the proxy still dropped,
  // which the two checks at the end confirm.
  rig.session->Close(0, nullptr);
  EXPECT_EQ(1u, hook.RoomContent().dwUdtEnable);
  ASSERT_TRUE(kyz_test::PollUntil([&] { return !rig.session->HasRoomLogicProxy(); }));
  EXPECT_EQ(1u, rig.CountSubCmd(kQuit));
}

// With no room to leave there is nothing to wait for, so the callback runs inside Close and no
// poll is needed. "reply none" sets this apart from the "reply some" of a real quit.
TEST(SessionLife, CloseWithoutAProxyCompletesTheCallerAtOnce) {
  SessionRig rig;
  rig.session->Open();
  auto quit = sessiontest::New<sessiontest::QuitRecorder>();
  rig.session->Close(0, quit.get());
  EXPECT_EQ((std::vector<std::string>{"result 0 reply none"}), quit->journal.Lines());
}

// Room type, capture on, the force flags -> role, audio category, real audio category.
struct CategoryCase {
  int roomType;
  bool capture;
  // Affects role 1 only: its category goes from 8 to 5, while role 2 stays at 6.
  bool type1;
  // Affects role 2 only: its category goes from 6 to 5, while role 1 stays at 8.
  bool type2;
  // Affects both roles 1 and 2, giving category 5 for either.
  bool record;
  uint32_t role;
  int category;
  // The category before the force flags are applied. It equals `category` unless a flag took
  // effect: room type 2 with capture and type2 set gives category 5 but real 6.
  int real;
};

class SessionCategory : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(SessionCategory, RoleAndCategoryFollowTheRoomTypeCaptureAndForceFlags) {
  const CategoryCase& c = GetParam();
  SessionRig rig(false);
  // The flags are static members shared by all sessions in the process, so they are put back to
  // false at the end. A flag left on would change the expected category of later cases.
  ICoreSession::isForceUseMediaVolumeType1 = c.type1;
  ICoreSession::isForceUseMediaVolumeType2 = c.type2;
  ICoreSession::isForceUseMediaVolumeRecord = c.record;
  ICoreAudioLogic* logic = nullptr;
  ASSERT_TRUE(rig.session->GetCoreAudioLogic(&logic));
  // Capture is switched on the audio logic, and the session reads it from there when asked for
  // role or category. The session keeps the logic after the Release, so the setting is still in
  // force for the checks.
  logic->EnableAudioCapture(c.capture);
  logic->Release();
  rig.session->SetRoomType(c.roomType);
  EXPECT_EQ(c.role, rig.session->GetTarnRoleType());
  EXPECT_EQ(c.category, rig.session->GetAudioCategory());
  EXPECT_EQ(c.real, rig.session->GetRealAudioCategory());
  ICoreSession::isForceUseMediaVolumeType1 = false;
  ICoreSession::isForceUseMediaVolumeType2 = false;
  ICoreSession::isForceUseMediaVolumeRecord = false;
}

// Capture changes the role as well as the category. Room type 3 gives role 6 and category 7 with
// capture off, but role 5 and category 5 with it on. Room type 1 goes from role 4 to role 1, and
// there the category becomes 8.
INSTANTIATE_TEST_SUITE_P(Table, SessionCategory,
                         ::testing::Values(
                             // Capture off: role by room type, the category by the audience setting (7).
                             CategoryCase{-1, false, false, false, false, 1, 7, 7},
                             CategoryCase{0, false, false, false, false, 1, 7, 7},
                             CategoryCase{1, false, false, false, false, 4, 7, 7},
                             CategoryCase{2, false, false, false, false, 3, 7, 7},
                             CategoryCase{3, false, false, false, false, 6, 7, 7},
                             // Capture on.
                             CategoryCase{-1, true, false, false, false, 1, 8, 8},
                             CategoryCase{1, true, false, false, false, 1, 8, 8},
                             CategoryCase{2, true, false, false, false, 2, 6, 6},
                             CategoryCase{3, true, false, false, false, 5, 5, 5},
                             // The force flags turn the media volume type on for their roles only.
                             CategoryCase{1, true, true, false, false, 1, 5, 8},
                             CategoryCase{1, true, false, true, false, 1, 8, 8},
                             CategoryCase{2, true, false, true, false, 2, 5, 6},
                             CategoryCase{2, true, true, false, false, 2, 6, 6},
                             CategoryCase{1, true, false, false, true, 1, 5, 8},
                             CategoryCase{2, true, false, false, true, 2, 5, 6},
                             CategoryCase{0, true, true, true, true, 1, 5, 8}));

// Setting the audience category to 1 yields 2 in place of the 7 that the table above shows for
// capture off, for both the plain and the real category.
TEST(SessionLife, TheAudienceCategoryGivesTwoWhileCaptureIsOff) {
  SessionRig rig(false);
  rig.session->SetDefaultAudienceAudioCategory(1);
  EXPECT_EQ(2, rig.session->GetAudioCategory());
  EXPECT_EQ(2, rig.session->GetRealAudioCategory());
  // The role the ability option is filled with is the speaking one whatever the capture.
  rig.session->SetRoomType(3);
  // The second argument stands in for the capture state: 1 gives 5 and 0 gives 6, the same roles
  // as the table's rows for room type 3. The session's own capture is off throughout, so it plays
  // no part.
  EXPECT_EQ(5u, rig.session->GetTarnRoleTypeFromRoomType(3, 1));
  EXPECT_EQ(6u, rig.session->GetTarnRoleTypeFromRoomType(3, 0));
  EXPECT_EQ(3, rig.session->GetTarnScene());
}

TEST(SessionLife, EngineEventsReachTheAudioLogicAndTheSink) {
  SessionRig rig;
  rig.session->Open();
  ICoreAudioLogic* logic = nullptr;
  ASSERT_TRUE(rig.session->GetCoreAudioLogic(&logic));
  logic->SetCheckTimer(3600 * 1000, 3);
  AVScopePtr<nskyz::av::IMediaEngineSink> sink = rig.session->bridge->Sink();
  ASSERT_TRUE(sink);
  // The event carries this variable's address as an integer, not the id itself. The variable lives
  // to the end of the test, so the address stays valid while the queues are drained.
  uint64_t speaker = 77;
  sink->OnMEEvent(0, 13, 0, reinterpret_cast<uintptr_t>(&speaker));
  // The self-speaking notification, raised again before it ran: the session checks its own audio.
  std::thread capture([&] {
    for (int i = 0; i < 3; ++i) sink->OnMEEvent(0, 14, 0, 0);
  });
  // Joining here ensures that all three notifications have been raised before the later events and
  // before the queues are drained.
  capture.join();
  sink->OnMEEvent(0, 17, 0, 0);
  sink->OnMEEvent(0, 17, 1, 0);
  sink->OnMEEvent(0, 18, 0, 0);
  sink->OnMEEvent(0, 19, 0, 0);
  sink->OnMEEvent(0, 20, 0, 0);
  sink->OnMEEvent(0, 21, 0, 0);
  sink->OnAsyResumePYXO();
  ASSERT_TRUE(rig.Flush());
  kyz_test::PollAll();
  EXPECT_TRUE(logic->IsUinSpeaking(77));
  EXPECT_TRUE(logic->IsUinSpeaking(nskyz::av::AVContextInfo::selfTinyId()));
  logic->Release();
  EXPECT_EQ(1u, rig.sink->journal.Count("switch +77 -"));
  EXPECT_EQ(1u, rig.sink->journal.Count("event 2000 0"));
  EXPECT_EQ(1u, rig.sink->journal.Count("issue 0"));
  EXPECT_EQ(1u, rig.sink->journal.Count("issue 1"));
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("reselect 1"));
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("reselect 0"));
  EXPECT_EQ(1u, rig.session->bridge->journal.Count("start internal"));
  // Holds even though event 14 was raised on the capture thread: what reaches the sink is moved to
  // the main thread first.
  EXPECT_EQ(0, rig.sink->offMain.load());
}

// The engine's sink and the recorder are held outside the inner scope, so both outlive the
// session. This is the position of an engine that still calls back after the session has been
// destroyed.
TEST(SessionLife, EventsAfterTheSessionIsGoneAreDropped) {
  AVScopePtr<nskyz::av::IMediaEngineSink> sink;
  AVScopePtr<sessiontest::RecordingSessionSink> events;
  {
    SessionRig rig;
    rig.session->Open();
    sink = rig.session->bridge->Sink();
    events = rig.sink;
  }
  // Taken after the teardown, so lines written while the rig was being destroyed are not mistaken
  // for late events.
  const size_t before = events->journal.Lines().size();
  sink->OnMEEvent(0, 18, 0, 0);
  // Starts as true so that the false checked below must have been written by the call, not merely
  // left from the initial value.
  bool sent = true;
  const uint8_t head[6] = {0, 0, 0, 0, 1, 1};
  const uint8_t body[20] = {};
  sink->OnMESendStreamData(head, 6, body, 20, 0, &sent);
  sink->OnAsyResumePYXO();
  kyz_test::PollAll();
  EXPECT_FALSE(sent);
  EXPECT_EQ(before, events->journal.Lines().size());
}

// ---- relays

struct RelayCase {
  const char* name;
  std::function<void(CDWKSession&)> raise;
  // The exact text the recording sink writes for the event, arguments included: a refusal with 5
  // and -10 becomes "refused 0x5 -10".
  const char* line;
  bool later;  // queued even on the main thread
};

// The relay tests run the whole list on one rig and expect a count of exactly 1 for each line, so
// a new case needs a line that no other case produces.
std::vector<RelayCase> RelayCases() {
  return {
      {"state",
       [](CDWKSession& s) { s.RoomLogic_OnStateChanged(nullptr, EDWKROOM_NONE, EDWKROOM_REQUESTING); },
       "state 0>1", false},
      {"refused",
       [](CDWKSession& s) { s.RoomLogic_OnServerRefused(nullptr, 5, static_cast<EDWKCSRET_CODE>(-10)); },
       "refused 0x5 -10", false},
      {"breakup", [](CDWKSession& s) { s.RoomLogic_OnConnectBreakup(nullptr); }, "breakup", false},
      {"resume", [](CDWKSession& s) { s.RoomLogic_OnConnectResume(nullptr); }, "resume", true},
      {"kickout", [](CDWKSession& s) { s.RoomLogic_OnServerKickOut(nullptr, 6); }, "kickout 6", false},
      {"selected", [](CDWKSession& s) { s.RoomLogic_OnSelfAudioBeSelected(nullptr, 1); }, "selected 1",
       false},
      {"event", [](CDWKSession& s) { s.RoomLogic_OnRoomEvent(nullptr, 405, 0, nullptr); }, "event 405 0",
       false},
      {"roomtype", [](CDWKSession& s) { s.RoomLogic_OnRoomTypeChanged(nullptr, 1, 4); }, "roomtype 1>4",
       false},
      {"users", [](CDWKSession& s) { s.RoomLogic_OnRoomUserUpdate(nullptr, 3, 1, 0); }, "users 3 1 0", false},
      {"streams", [](CDWKSession& s) { s.RoomLogic_OnAudioStreamsNumUpdate(nullptr); }, "streams", false},
      {"redirect",
       [](CDWKSession& s) {
         s.RoomLogic_OnRecvIpRedirectScPush(nullptr, nskyz::av::xp::strutf8("10.0.0.1"), 8000, 0);
       },
       "redirect 10.0.0.1 8000 0", false},
      {"ipstatus", [](CDWKSession& s) { s.RoomLogic_OnIpRedirectStatus(0, 1); }, "ipstatus 0 1", true},
      {"switchstart", [](CDWKSession& s) { s.RoomLogic_OnRoomSwitchStart(); }, "switchstart", false},
      {"switchstatus", [](CDWKSession& s) { s.RoomLogic_OnRoomSwitchStatus(0, 1001, 1); },
       "switchstatus 0 1001 1", false},
      {"syncban", [](CDWKSession& s) { s.RoomLogic_OnNeedSyncAudioBanRequest(); }, "syncban", false},
      {"devstart", [](CDWKSession& s) { s.AudioLogic_OnDeviceStart("mic", 0); }, "devstart mic 0", false},
      {"devstop", [](CDWKSession& s) { s.AudioLogic_OnDeviceStop("mic", 2); }, "devstop mic 2", false},
      {"userswitch",
       [](CDWKSession& s) {
         // The first list becomes the "+" part and the second the "-" part, giving "switch +11,12
         // -13". The two empty lists leave no mark in the line.
         s.AudioLogic_OnUserSwitch({11, 12}, {13}, {}, {});
       },
       "switch +11,12 -13", false},
      {"issue", [](CDWKSession& s) { s.AudioLogic_OnDetectAudioDataIssue(1); }, "issue 1", false},
  };
}

// The count is read twice. Before the poll it is 1 for a direct relay and 0 for a queued one;
// after it, 1 for both. The second check also catches an event that is delivered directly and then
// queued again.
TEST(SessionRelay, OnTheMainThreadAnEventArrivesBeforeTheCallReturnsExceptResumeAndRedirectStatus) {
  SessionRig rig(false);
  for (const RelayCase& c : RelayCases()) {
    SCOPED_TRACE(c.name);
    c.raise(*rig.session);
    EXPECT_EQ(c.later ? 0u : 1u, rig.sink->journal.Count(c.line));
    kyz_test::PollAll();
    EXPECT_EQ(1u, rig.sink->journal.Count(c.line));
  }
  EXPECT_EQ(0, rig.sink->offMain.load());
}

TEST(SessionRelay, RaisedOnAnotherThreadAnEventIsAlwaysQueuedToTheMainThread) {
  SessionRig rig(false);
  for (const RelayCase& c : RelayCases()) {
    SCOPED_TRACE(c.name);
    // RunOn returns once the event has been raised on the worker, and the test has not polled yet.
    // A count of 0 therefore shows that even the cases with `later` false do not call the sink
    // from the raising thread.
    ASSERT_TRUE(kyz_test::RunOn(rig.worker->GetTask(), [&] { c.raise(*rig.session); }));
    EXPECT_EQ(0u, rig.sink->journal.Count(c.line));
    kyz_test::PollAll();
    EXPECT_EQ(1u, rig.sink->journal.Count(c.line));
  }
  EXPECT_EQ(0, rig.sink->offMain.load());
}

// The push is raised from both threads because the two take different paths, direct and queued,
// and neither may leave a line in the journal.
TEST(SessionRelay, WithoutASinkEventsAreDroppedAndOtherPushesNeverReachIt) {
  SessionRig rig(false);
  rig.session->RoomLogic_OnRecvOtherScPush(nullptr, nullptr);
  ASSERT_TRUE(kyz_test::RunOn(rig.worker->GetTask(),
                              [&] { rig.session->RoomLogic_OnRecvOtherScPush(nullptr, nullptr); }));
  kyz_test::PollAll();
  EXPECT_TRUE(rig.sink->journal.Lines().empty());
  // Create with null takes the sink away from the session, while the rig still holds the recorder,
  // so its journal can be checked afterwards. The direct cases then meet the missing sink inside
  // the raise, and the queued ones in the poll that follows.
  rig.session->Create(nullptr);
  for (const RelayCase& c : RelayCases()) c.raise(*rig.session);
  kyz_test::PollAll();
  EXPECT_TRUE(rig.sink->journal.Lines().empty());
}

}  // namespace
