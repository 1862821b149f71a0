// The room facade against a scripted room object and audio control behind the stand-in context:
// the result codes and the order of their checks, the deferred room-type completion, the open-id
// conversions, the route and custom-data checks with their usage reports, chorus, and the log lines.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "foundation/result/av_result_codes.h"
#include "room/proxy/av_room_proxy.h"
#include "room/support/room_test_env.h"
#include "room/support/scripted_room.h"

namespace {

using nskyz::av::AV_ERR_CHORUS_NOT_PARTNER;
using nskyz::av::AV_ERR_CONTEXT_NOT_START;
using nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_NOT_ON_MAIN_THREAD;
using nskyz::av::AV_ERR_REPETITIVE_OPERATION;
using nskyz::av::AV_ERR_ROOM_NOT_EXIST;
using nskyz::av::AV_ERR_SERVER_FAIL;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::AVRoomProxy;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;
using nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using nskyz::av::KYZ_AV_C2C_DATA_FLAG;
using roomtest::ScriptedAudio;
using roomtest::ScriptedRoom;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;
using Ids = std::list<std::string>;

// The two table tests install this as gmock's default int, so a case that expects it shows two
// things: the call passed the facade's own checks, and the room's answer came back unchanged.
constexpr int kForwarded = 4242;  // what the scripted room answers unless told otherwise

// Plain numbers are cast here so that a test can also hand in values the facade must refuse, such
// as Recv(0), Send(5) or Send(7).
IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE Send(int t) { return static_cast<IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE>(t); }
IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE Recv(int t) { return static_cast<IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE>(t); }
KYZ_AV_C2C_DATA_FLAG Flag(int f) { return static_cast<KYZ_AV_C2C_DATA_FLAG>(f); }

// Gives n distinct decimal ids counted up from "100": OpenIds(11) runs from "100" to "110", one id
// more than a route list may hold.
Ids OpenIds(int n) {
  Ids ids;
  for (int i = 0; i < n; ++i) ids.push_back(std::to_string(100 + i));
  return ids;
}

// Keeps the completions in arrival order, so a test can check both how many came and when. The
// tests hold it through an AVScopePtr, as they do the proxy and the mocks.
class RecordingAVCallback : public nskyz::av::AVCallback {
 public:
  struct Completion {
    int code;
    std::string message;
    bool inPoll;
  };
  void OnComplete(int code, const std::string& message) override {
    // InPoll() has to be sampled here, while the callback runs. Asked later from the test body, it
    // would no longer tell a deferred completion from one made inside the API call.
    completions.push_back({code, message, roomtest::InPoll()});
  }
  std::vector<Completion> completions;
};

// The proxy is the real object under test; the room and the audio control are mocks it finds
// through the context script. A test takes a dependency away by setting its script entry to
// nullptr, while the fixture's scope pointers keep the mock itself alive for later use.
class RoomFacade : public ::testing::Test {
 protected:
  void SetUp() override {
    roomtest::InitProcess();
    // NiceMock lets calls without an expectation pass without a warning. The two table tests
    // depend on this, since they set a default answer and no expectations.
    room_.Attach(new NiceMock<ScriptedRoom>());
    audio_.Attach(new NiceMock<ScriptedAudio>());
    info_ = roomtest::MakeRoomInfo("123");
    proxy_.Attach(new AVRoomProxy());
    Script().room = room_.get();
    Script().audio = audio_.get();
    Script().info = info_.get();
    // The usage tests count reports from zero and address them by index, so whatever was reported
    // earlier has to go before the test body starts.
    roomtest::Reports().Clear();
  }
  // The gmock default int is global to the process, so it is cleared first; otherwise a kForwarded
  // set by one test would leak into the next.
  void TearDown() override {
    ::testing::DefaultValue<int>::Clear();
    proxy_.reset();
    // The script is emptied before the mocks are released, so that it does not go on naming a room
    // or audio object that is gone. Settle() comes last and runs what is still queued before the
    // next test starts.
    Script() = roomtest::ContextScript();
    room_.reset();
    audio_.reset();
    roomtest::Settle();
  }
  roomtest::ContextScript& Script() { return hooks_.Script(); }
  ScriptedRoom& Room() { return *room_; }
  ScriptedAudio& Audio() { return *audio_; }

  // Declared first and therefore destroyed last: the hooks outlast the proxy and the mocks, which
  // are reached through them.
  roomtest::ContextHooks hooks_;
  AVScopePtr<ScriptedRoom> room_;
  AVScopePtr<ScriptedAudio> audio_;
  // SetRoomType() on this record is how a test changes the room type that SendCustomData checks.
  AVScopePtr<nskyz::av::AVRoomMultiInfo> info_;
  AVScopePtr<AVRoomProxy> proxy_;
};

// What stands behind the facade when a row's call is made.
struct Setup {
  // 0 is stopped, 1 is starting and 2 is started, as the presets below name them. The first two
  // can give different codes: AddAudioBlackList answers AV_ERR_CONTEXT_NOT_START in state 0 but
  // AV_ERR_ROOM_NOT_EXIST in state 1.
  int state;     // the context's state
  bool room;     // a room object exists
  bool audio;    // an audio control exists
  bool offMain;  // called from another thread
  int roomType;  // of the room information record
};
// The baseline in which nothing stands in the way of a call. Most presets below change one
// condition, so the code that comes back points at one check; those that change two show which
// check wins.
constexpr Setup kStarted{2, true, true, false, 2};
constexpr Setup kStartedOffMain{2, true, true, true, 2};
constexpr Setup kStartedNoRoom{2, false, true, false, 2};
constexpr Setup kStartedNoRoomOffMain{2, false, true, true, 2};
constexpr Setup kStartedNoAudio{2, true, false, false, 2};
constexpr Setup kStopped{0, true, true, false, 2};
constexpr Setup kStarting{1, true, true, false, 2};
// Two reasons to refuse SendCustomData at once. Its row expects AV_ERR_INVALID_ARGUMENT, so the
// room type is checked before the thread.
constexpr Setup kType1RoomOffMain{2, true, true, true, 1};
// Type 1 again, but with the context stopped. SendCustomData then answers AV_ERR_ROOM_NOT_EXIST,
// so the type-1 refusal does not apply without a started context.
constexpr Setup kType1RoomStopped{0, true, true, false, 1};

// The call is a std::function because some rows capture the local auth buffer by reference; rows
// must therefore not outlive the test body that builds them.
struct Row {
  const char* name;
  Setup setup;
  std::function<int(AVRoomProxy&)> call;
  int expected;
};

// The order of checks differs between methods, and callers can see it. SwitchRoom with a null id
// off the main thread gives AV_ERR_INVALID_ARGUMENT, so its arguments come first; SendC2CData with
// bad arguments off the main thread gives AV_ERR_NOT_ON_MAIN_THREAD, so its thread comes first.
// AddAudioBlackList and UpdateOtherPosition are forwarded from another thread.
TEST_F(RoomFacade, CodesComeInTheirCheckOrder) {
  ::testing::DefaultValue<int>::Set(kForwarded);
  const char auth[] = "auth";
  // A row that breaks two conditions fixes their order. Moving a check in the facade can leave the
  // single-fault rows passing and still fail one of these.
  const std::vector<Row> rows = {
      {"ChangeRoomType off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.ChangeRoomType(1, nullptr); }, AV_ERR_NOT_ON_MAIN_THREAD},
      {"SwitchRoom null room id off main", kStartedOffMain,
       [&](AVRoomProxy& p) { return p.SwitchRoom(nullptr, auth, 4); }, AV_ERR_INVALID_ARGUMENT},
      {"SwitchRoom null auth", kStarted, [](AVRoomProxy& p) { return p.SwitchRoom("9", nullptr, 0); },
       AV_ERR_INVALID_ARGUMENT},
      {"SwitchRoom negative length", kStarted, [&](AVRoomProxy& p) { return p.SwitchRoom("9", auth, -1); },
       AV_ERR_INVALID_ARGUMENT},
      {"SwitchRoom off main", kStartedOffMain, [&](AVRoomProxy& p) { return p.SwitchRoom("9", auth, 4); },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"SwitchRoom no room", kStartedNoRoom, [&](AVRoomProxy& p) { return p.SwitchRoom("9", auth, 4); },
       AV_ERR_ROOM_NOT_EXIST},
      {"SwitchRoom no audio", kStartedNoAudio, [&](AVRoomProxy& p) { return p.SwitchRoom("9", auth, 4); },
       AV_ERR_ROOM_NOT_EXIST},
      {"SwitchRoom", kStarted, [&](AVRoomProxy& p) { return p.SwitchRoom("9", auth, 4); }, kForwarded},
      {"AddAudioBlackList stopped", kStopped, [](AVRoomProxy& p) { return p.AddAudioBlackList("7"); },
       AV_ERR_CONTEXT_NOT_START},
      {"AddAudioBlackList starting", kStarting, [](AVRoomProxy& p) { return p.AddAudioBlackList("7"); },
       AV_ERR_ROOM_NOT_EXIST},
      {"AddAudioBlackList no room", kStartedNoRoom, [](AVRoomProxy& p) { return p.AddAudioBlackList("7"); },
       AV_ERR_ROOM_NOT_EXIST},
      {"AddAudioBlackList off main", kStartedOffMain, [](AVRoomProxy& p) { return p.AddAudioBlackList("7"); },
       kForwarded},
      {"RemoveAudioBlackList stopped", kStopped, [](AVRoomProxy& p) { return p.RemoveAudioBlackList("7"); },
       AV_ERR_ROOM_NOT_EXIST},
      {"AddSpatializerBlacklist empty", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.AddSpatializerBlacklist(""); }, AV_ERR_INVALID_ARGUMENT},
      {"RemoveSpatializerBlacklist empty", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.RemoveSpatializerBlacklist(""); }, AV_ERR_INVALID_ARGUMENT},
      {"AddSameTeamSpatializer empty", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.AddSameTeamSpatializer(""); }, AV_ERR_INVALID_ARGUMENT},
      {"RemoveSameTeamSpatializer no room", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.RemoveSameTeamSpatializer("7"); }, AV_ERR_ROOM_NOT_EXIST},
      {"ClearSpatializerBlacklist no room", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.ClearSpatializerBlacklist(); }, AV_ERR_ROOM_NOT_EXIST},
      {"UpdateAudioRecvRange off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.UpdateAudioRecvRange(5); }, AV_ERR_NOT_ON_MAIN_THREAD},
      {"UpdateSpatializerRecvRange no room", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.UpdateSpatializerRecvRange(5); }, AV_ERR_ROOM_NOT_EXIST},
      {"UpdateSelfPosition off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.UpdateSelfPosition(nullptr, nullptr, nullptr, nullptr); },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"UpdateOtherPosition null open id", kStarted,
       [](AVRoomProxy& p) { return p.UpdateOtherPosition(nullptr, nullptr); }, AV_ERR_INVALID_ARGUMENT},
      {"UpdateOtherPosition off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.UpdateOtherPosition("7", nullptr); }, kForwarded},
      {"SetServerAudioRoute type 5 no room", kStartedNoRoom,
       [](AVRoomProxy& p) {
         // Send type 5 is out of range and there is no room either. The argument error wins, so
         // the types are checked before the room is looked up.
         Ids a, b;
         return p.SetServerAudioRoute(Send(5), a, Recv(1), b);
       },
       AV_ERR_INVALID_ARGUMENT},
      {"SetServerAudioRoute recv type 0", kStarted,
       [](AVRoomProxy& p) {
         Ids a, b;
         return p.SetServerAudioRoute(Send(1), a, Recv(0), b);
       },
       AV_ERR_INVALID_ARGUMENT},
      {"SetServerAudioRoute listed type without ids", kStarted,
       [](AVRoomProxy& p) {
         // Receive type 4 works on a list and so needs at least one id; b is empty. Send type 1
         // needs none, so the receive side alone causes the refusal.
         Ids a, b;
         return p.SetServerAudioRoute(Send(1), a, Recv(4), b);
       },
       AV_ERR_INVALID_ARGUMENT},
      {"SetServerAudioRoute off main", kStartedOffMain,
       [](AVRoomProxy& p) {
         // The same bad send type as in the row without a room, now off the main thread. With that
         // row this fixes the order for routes: thread, then arguments, then room.
         Ids a, b;
         return p.SetServerAudioRoute(Send(5), a, Recv(1), b);
       },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"SetServerAudioRoute no room", kStartedNoRoom,
       [](AVRoomProxy& p) {
         // Send type 1 and receive type 2 are both valid with empty lists, so the call gets as far
         // as the room lookup and fails there.
         Ids a, b;
         return p.SetServerAudioRoute(Send(1), a, Recv(2), b);
       },
       AV_ERR_ROOM_NOT_EXIST},
      {"GetServerAudioRoute no room", kStartedNoRoom,
       [](AVRoomProxy& p) {
         IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE s;
         IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE r;
         Ids a, b;
         return p.GetServerAudioRoute(s, a, r, b);
       },
       AV_ERR_ROOM_NOT_EXIST},
      {"SendC2CData flag 0 empty", kStarted,
       [](AVRoomProxy& p) {
         // Flag 0 with neither receivers nor a message is refused as a bad argument.
         std::list<uint64_t> none;
         return p.SendC2CData(1, Flag(0), none, "");
       },
       AV_ERR_INVALID_ARGUMENT},
      {"SendC2CData flag 1 no receivers", kStarted,
       [](AVRoomProxy& p) {
         // The message is not empty here, so the empty receiver list alone makes flag 1 fail.
         std::list<uint64_t> none;
         return p.SendC2CData(1, Flag(1), none, "x");
       },
       AV_ERR_INVALID_ARGUMENT},
      {"SendC2CData flag 2 nothing", kStartedNoRoom,
       [](AVRoomProxy& p) {
         // Flag 2 accepts an empty list and an empty message. The missing room makes that visible:
         // the call passes the argument checks and fails one step later.
         std::list<uint64_t> none;
         return p.SendC2CData(1, Flag(2), none, "");
       },
       AV_ERR_ROOM_NOT_EXIST},
      {"SendC2CData off main", kStartedOffMain,
       [](AVRoomProxy& p) {
         // The arguments of the flag 0 row again, but off the main thread: the thread code
         // replaces the argument code.
         std::list<uint64_t> none;
         return p.SendC2CData(1, Flag(0), none, "");
       },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"SendCustomData type-1 room off main", kType1RoomOffMain,
       [](AVRoomProxy& p) { return p.SendCustomData("d", 1, 1); }, AV_ERR_INVALID_ARGUMENT},
      {"SendCustomData negative length", kStarted,
       [](AVRoomProxy& p) { return p.SendCustomData("d", -1, 1); }, AV_ERR_INVALID_ARGUMENT},
      {"SendCustomData off main", kStartedOffMain, [](AVRoomProxy& p) { return p.SendCustomData("d", 1, 1); },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"SendCustomData context stopped", kType1RoomStopped,
       [](AVRoomProxy& p) { return p.SendCustomData("d", 1, 1); }, AV_ERR_ROOM_NOT_EXIST},
      {"SendCustomStreamData negative length off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.SendCustomStreamData("d", -2); }, AV_ERR_INVALID_ARGUMENT},
      {"SendCustomStreamData off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.SendCustomStreamData("d", 1); }, AV_ERR_NOT_ON_MAIN_THREAD},
      {"StartRoomSharing negative length", kStarted,
       [](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", "a", -1); }, AV_ERR_INVALID_ARGUMENT},
      {"StartRoomSharing null auth with a length", kStarted,
       [](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", nullptr, 3); }, AV_ERR_INVALID_ARGUMENT},
      {"StartRoomSharing null texts", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.StartRoomSharing(nullptr, nullptr, nullptr, 0); },
       AV_ERR_INVALID_ARGUMENT},
      {"StartRoomSharing without a ticket no room", kStartedNoRoom,
       [](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", nullptr, 0); }, AV_ERR_ROOM_NOT_EXIST},
      {"StopRoomSharing off main", kStartedOffMain, [](AVRoomProxy& p) { return p.StopRoomSharing(); },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"StopSendCustomData no room", kStartedNoRoom, [](AVRoomProxy& p) { return p.StopSendCustomData(); },
       AV_ERR_ROOM_NOT_EXIST},
      {"StartChorus empty", kStartedOffMain, [](AVRoomProxy& p) { return p.StartChorus(""); },
       AV_ERR_INVALID_ARGUMENT},
      {"StartChorus null", kStarted, [](AVRoomProxy& p) { return p.StartChorus(nullptr); },
       AV_ERR_INVALID_ARGUMENT},
      {"StartChorus off main", kStartedOffMain, [](AVRoomProxy& p) { return p.StartChorus("7"); },
       AV_ERR_NOT_ON_MAIN_THREAD},
      {"StopChorus no room", kStartedNoRoom, [](AVRoomProxy& p) { return p.StopChorus(); },
       AV_ERR_ROOM_NOT_EXIST},
      {"StartChorusVocalAccompaniment empty", kStarted,
       [](AVRoomProxy& p) { return p.StartChorusVocalAccompaniment(""); }, AV_ERR_INVALID_ARGUMENT},
      {"StartChorusVocalAccompaniment no audio", kStartedNoAudio,
       [](AVRoomProxy& p) { return p.StartChorusVocalAccompaniment("7"); }, AV_ERR_ROOM_NOT_EXIST},
      {"StopChorusVocalAccompainement no audio", kStartedNoAudio,
       [](AVRoomProxy& p) { return p.StopChorusVocalAccompainement(); }, AV_ERR_ROOM_NOT_EXIST},
      {"StopChorusVocalAccompainement off main", kStartedOffMain,
       [](AVRoomProxy& p) { return p.StopChorusVocalAccompainement(); }, AV_ERR_NOT_ON_MAIN_THREAD},
      {"SetCustomStreamDataCallback off main no room", kStartedNoRoomOffMain,
       [](AVRoomProxy& p) { return p.SetCustomStreamDataCallback(nullptr, nullptr); }, AV_ERR_ROOM_NOT_EXIST},
      {"GetEndpointList starting", kStarting,
       [](AVRoomProxy& p) {
         Ids ids;
         return p.GetEndpointList(ids);
       },
       AV_ERR_ROOM_NOT_EXIST},
  };
  // All four parts of the setup are written again for each row, so a row does not inherit the
  // state, room, audio or room type of the row before it.
  for (const Row& row : rows) {
    // The expectation below is shared by the whole table, so the trace is what names the failing
    // row.
    SCOPED_TRACE(row.name);
    Script().state = row.setup.state;
    Script().room = row.setup.room ? room_.get() : nullptr;
    Script().audio = row.setup.audio ? audio_.get() : nullptr;
    info_->SetRoomType(row.setup.roomType);
    int got = -1;
    if (row.setup.offMain) {
      // Joining at once makes the write to got visible before it is compared, and keeps the script
      // unchanged while the other thread reads it.
      std::thread([&] { got = row.call(*proxy_); }).join();
    } else {
      got = row.call(*proxy_);
    }
    EXPECT_EQ(got, row.expected);
  }
}

// Room ids and tickets have the bounds of entering: a room id of 1 to 127 bytes, a ticket of 1 to
// 511; room sharing may leave the ticket out. Refused before anything is read, in a room or not.
TEST_F(RoomFacade, RoomIdsTicketsAndOpenIdsHaveTheBoundsOfEntering) {
  ::testing::DefaultValue<int>::Set(kForwarded);
  // Digits throughout, so length is the one thing that separates the accepted 127-byte id from the
  // refused 128-byte one.
  const std::string id127(127, '9');
  const std::string id128(128, '9');
  const std::string ticket(511, 't');  // a 512-byte buffer: 1 << 30 would be read far past it
  const char* t = ticket.c_str();
  // 16 << 20 is 16,777,216 characters, again all digits, so that nothing but the length can cause
  // the refusal.
  const std::string longText(16 << 20, '9');
  struct Case {
    const char* name;
    std::function<int(AVRoomProxy&)> call;
    int expected;
  } cases[] = {
      {"switch", [&](AVRoomProxy& p) { return p.SwitchRoom("9", t, 1); }, kForwarded},
      {"switch 127-byte id, 511-byte ticket",
       [&](AVRoomProxy& p) { return p.SwitchRoom(id127.c_str(), t, 511); }, kForwarded},
      {"switch empty id", [&](AVRoomProxy& p) { return p.SwitchRoom("", t, 1); }, AV_ERR_INVALID_ARGUMENT},
      {"switch 128-byte id", [&](AVRoomProxy& p) { return p.SwitchRoom(id128.c_str(), t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"switch 16 MiB id", [&](AVRoomProxy& p) { return p.SwitchRoom(longText.c_str(), t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"switch ticket 0", [&](AVRoomProxy& p) { return p.SwitchRoom("9", t, 0); }, AV_ERR_INVALID_ARGUMENT},
      {"switch ticket 512", [&](AVRoomProxy& p) { return p.SwitchRoom("9", t, 512); },
       AV_ERR_INVALID_ARGUMENT},
      {"switch ticket 1 GiB", [&](AVRoomProxy& p) { return p.SwitchRoom("9", t, 1 << 30); },
       AV_ERR_INVALID_ARGUMENT},
      {"switch ticket INT_MIN", [&](AVRoomProxy& p) { return p.SwitchRoom("9", t, -2147483647 - 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"share", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", t, 511); }, kForwarded},
      {"share without a ticket", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", nullptr, 0); },
       kForwarded},
      {"share null room id", [&](AVRoomProxy& p) { return p.StartRoomSharing(nullptr, "7", t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"share empty room id", [&](AVRoomProxy& p) { return p.StartRoomSharing("", "7", t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"share 16 MiB room id",
       [&](AVRoomProxy& p) { return p.StartRoomSharing(longText.c_str(), "7", t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"share null open id", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", nullptr, t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"share 128-byte open id", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", id128.c_str(), t, 1); },
       AV_ERR_INVALID_ARGUMENT},
      {"share ticket 0 with a buffer", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", t, 0); },
       AV_ERR_INVALID_ARGUMENT},
      {"share ticket 512", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", t, 512); },
       AV_ERR_INVALID_ARGUMENT},
      {"share ticket 1 GiB", [&](AVRoomProxy& p) { return p.StartRoomSharing("9", "7", t, 1 << 30); },
       AV_ERR_INVALID_ARGUMENT},
      {"route ids of 127 bytes",
       [&](AVRoomProxy& p) {
         // The longest accepted id, in both directions at once: each list has one entry of 127
         // bytes and the call reaches the room.
         Ids ids = {id127};
         return p.SetServerAudioRoute(Send(3), ids, Recv(4), ids);
       },
       kForwarded},
      {"route id of 128 bytes",
       [&](AVRoomProxy& p) {
         // The long id is the second entry of the receive list, behind a good one and a good send
         // list. A check that looked at the first id or at the send list alone would let it
         // through.
         Ids ok = {"7"};
         Ids ids = {"7", id128};
         return p.SetServerAudioRoute(Send(3), ok, Recv(4), ids);
       },
       AV_ERR_INVALID_ARGUMENT},
      {"route empty id of an unlisted type",
       [&](AVRoomProxy& p) {
         // Send type 1 does not require a list, yet ids that are given are still checked. This
         // matters because such a list is passed on to the room and not dropped.
         Ids none;
         Ids ids = {""};
         return p.SetServerAudioRoute(Send(1), ids, Recv(1), none);
       },
       AV_ERR_INVALID_ARGUMENT},
  };
  // These cases share the fixture's default setup, with a room and audio present and the call made
  // on the test's own thread, so they differ in their arguments alone.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(*proxy_), c.expected) << c.name;
  }
}

TEST_F(RoomFacade, QueriesWithoutARoomAnswerEmpty) {
  for (int state : {0, 1}) {
    Script().state = state;  // the room object exists, but the context hands it out only when started
    // A marker entry: it must still be the sole content after the refused list calls, which shows
    // that a failed query leaves the caller's list alone.
    Ids ids = {"keep"};
    EXPECT_EQ(proxy_->GetRoomId(), 0u);
    EXPECT_EQ(proxy_->GetQualityTips(), "");
    EXPECT_EQ(proxy_->GetRoomType(), 0);
    EXPECT_EQ(proxy_->GetEndpointCount(), 0);
    EXPECT_EQ(proxy_->GetEndpointList(ids), AV_ERR_ROOM_NOT_EXIST);
    EXPECT_EQ(proxy_->GetAudioEndpointList(ids), AV_ERR_ROOM_NOT_EXIST);
    EXPECT_EQ(ids, Ids{"keep"});
    EXPECT_EQ(proxy_->GetEndpointById("7"), nullptr);
    EXPECT_EQ(proxy_->GetQualityParam(nullptr), 0);
    EXPECT_FALSE(proxy_->IsOpenIdInAudioBlackList("7"));
  }
  // The same room object now becomes reachable through the state alone; nothing else in the script
  // changes.
  Script().state = 2;
  EXPECT_CALL(Room(), GetRoomId()).WillOnce(Return(31u));
  // The room appends "b" to a list that already holds "a", and the caller gets both: the facade
  // does not clear the list before the query.
  EXPECT_CALL(Room(), GetEndpointList(_)).WillOnce(Invoke([](Ids& ids) {
    ids.push_back("b");
    return 0;
  }));
  // The room answers with a result code and the facade with a bool, and the sense turns round: 0
  // means the id is listed and gives true, while an error code gives false.
  EXPECT_CALL(Room(), IsOpenIdInAudioBlackList("7"))
      .WillOnce(Return(0))
      .WillOnce(Return(AV_ERR_ROOM_NOT_EXIST));
  EXPECT_EQ(proxy_->GetRoomId(), 31u);
  Ids ids = {"a"};
  EXPECT_EQ(proxy_->GetEndpointList(ids), 0);
  EXPECT_EQ(ids, (Ids{"a", "b"}));
  EXPECT_TRUE(proxy_->IsOpenIdInAudioBlackList("7"));
  EXPECT_FALSE(proxy_->IsOpenIdInAudioBlackList("7"));
}

TEST_F(RoomFacade, ChangeRoomTypeCompletesOnlyInALaterPoll) {
  AVScopePtr<RecordingAVCallback> cb;
  cb.Attach(new RecordingAVCallback());
  // Without a room the call still returns 0. The failure is reported through the callback alone,
  // so a caller that looks only at the return value misses it.
  Script().room = nullptr;
  EXPECT_EQ(proxy_->ChangeRoomType(2, cb.get()), 0);
  EXPECT_TRUE(cb->completions.empty());
  // Runs the queued completion. Up to this point the callback must stay silent, so that a caller
  // is not re-entered from within its own ChangeRoomType call.
  roomtest::Settle();
  ASSERT_EQ(cb->completions.size(), 1u);
  EXPECT_EQ(cb->completions[0].code, AV_ERR_ROOM_NOT_EXIST);
  EXPECT_EQ(cb->completions[0].message, "room not exist");
  EXPECT_TRUE(cb->completions[0].inPoll);

  Script().room = room_.get();
  // The scripted room completes before its ChangeRoomType returns. The facade has to catch that
  // and pass it on later, so the count is still 1 after the call and becomes 2 after Settle().
  EXPECT_CALL(Room(), ChangeRoomType(3u, _)).WillOnce(Invoke([](uint32_t, nskyz::av::AVCallback* done) {
    done->OnComplete(1001, "repetitive operation");  // inside the call, as the room object does
  }));
  EXPECT_EQ(proxy_->ChangeRoomType(3, cb.get()), 0);
  EXPECT_EQ(cb->completions.size(), 1u);
  roomtest::Settle();
  ASSERT_EQ(cb->completions.size(), 2u);
  EXPECT_EQ(cb->completions[1].code, AV_ERR_REPETITIVE_OPERATION);
  EXPECT_TRUE(cb->completions[1].inPoll);

  // Off the main thread the return code is the whole answer: nothing is queued, and the count
  // stays at 2 even after another Settle().
  std::thread([&] { EXPECT_EQ(proxy_->ChangeRoomType(3, cb.get()), AV_ERR_NOT_ON_MAIN_THREAD); }).join();
  roomtest::Settle();
  EXPECT_EQ(cb->completions.size(), 2u);
}

TEST_F(RoomFacade, OpenIdsBecomeTinyIdsAndComeBack) {
  roomtest::StringOpenIDManager ids({{"alice", 1001}, {"bob", 1002}});
  ids.Install();
  // The room works with tiny ids, here as decimal text: "alice" goes in and "1001" arrives.
  EXPECT_CALL(Room(), AddAudioBlackList("1001")).WillOnce(Return(0));
  EXPECT_EQ(proxy_->AddAudioBlackList("alice"), 0);
  EXPECT_CALL(Room(), StartChorus("1002")).WillOnce(Return(0));
  EXPECT_EQ(proxy_->StartChorus("bob"), 0);
  // This method hands the tiny id over as a number, 1002, where the chorus and blacklist calls use
  // text.
  EXPECT_CALL(Room(), UpdateOtherPosition(1002u, _)).WillOnce(Return(0));
  int position[3] = {1, 2, 3};
  EXPECT_EQ(proxy_->UpdateOtherPosition("bob", position), 0);
  EXPECT_CALL(Room(), SetServerAudioRoute(_, _, _, _, 0))
      .WillOnce(Invoke([](ScriptedRoom::SendType s, Ids& send, ScriptedRoom::RecvType r, Ids& recv, int) {
        EXPECT_EQ(s, 3);
        EXPECT_EQ(send, (Ids{"1001", "1002"}));
        EXPECT_EQ(r, 1);
        EXPECT_EQ(recv, (Ids{"1001"}));  // a type-1 list is passed on, converted
        return 0;
      }));
  Ids send = {"alice", "bob"};
  Ids recv = {"alice"};
  EXPECT_EQ(proxy_->SetServerAudioRoute(Send(3), send, Recv(1), recv), 0);
  EXPECT_CALL(Room(), GetServerAudioRoute(_, _, _, _))
      .WillOnce(Invoke([](ScriptedRoom::SendType& s, Ids& sendIds, ScriptedRoom::RecvType& r, Ids& recvIds) {
        s = Send(3);
        r = Recv(4);
        sendIds = {"1002"};
        // Only "1001" has an open id. "55" is unknown and "not-a-number" is no id at all; both
        // become an empty string and are not dropped, so three entries from the room stay three
        // entries in the same order.
        recvIds = {"1001", "55", "not-a-number"};
        return 0;
      }));
  // Both types start at 0, so the 3 and 4 checked below can only have come from the room.
  IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE s = Send(0);
  IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE r = Recv(0);
  // The converted ids are added behind what the caller already had: "before" stays in front of
  // "bob". A caller that reuses a list has to clear it first.
  Ids gotSend = {"before"};
  Ids gotRecv;
  EXPECT_EQ(proxy_->GetServerAudioRoute(s, gotSend, r, gotRecv), 0);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(gotSend, (Ids{"before", "bob"}));
  EXPECT_EQ(gotRecv, (Ids{"alice", "", ""}));
}

TEST_F(RoomFacade, RouteListsHoldOneToTenOpenIds) {
  roomtest::LogCapture log;
  Ids none;
  Ids eleven = OpenIds(11);
  EXPECT_EQ(proxy_->SetServerAudioRoute(Send(3), eleven, Recv(1), none), AV_ERR_INVALID_ARGUMENT);
  // A list that is too long is logged with the same line as an empty one, so this text in a log
  // can also mean more than ten ids.
  EXPECT_TRUE(log.Has("open ID for Send is Empty SendType :3"));
  // Send type 1 passes with its empty list, which leaves the eleven receive ids as the reason for
  // the refusal.
  EXPECT_EQ(proxy_->SetServerAudioRoute(Send(1), none, Recv(4), eleven), AV_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(log.Has("open ID for Recv is Empty Recvtype :4"));
  EXPECT_EQ(proxy_->SetServerAudioRoute(Send(7), none, Recv(1), none), AV_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(log.Has("Sendtype is Out of range value :7"));
  Ids ten = OpenIds(10);
  // The two answers are used up in order: 0 for the lists of ten, then AV_ERR_HAS_IN_THE_STATE for
  // the call without lists. The three refused calls above must not reach the room.
  EXPECT_CALL(Room(), SetServerAudioRoute(_, _, _, _, 0))
      .WillOnce(Return(0))
      .WillOnce(Return(AV_ERR_HAS_IN_THE_STATE));
  EXPECT_EQ(proxy_->SetServerAudioRoute(Send(3), ten, Recv(4), ten), 0);
  EXPECT_EQ(proxy_->SetServerAudioRoute(Send(1), none, Recv(2), none), AV_ERR_HAS_IN_THE_STATE);
  const auto usages = roomtest::Reports().Usages();
  // One report for each of the five calls, refused or not. Indexes 0 to 2 were stopped by the
  // facade, 3 succeeded, and 4 was refused by the room, so success is true at index 3 alone.
  ASSERT_EQ(usages.size(), 5u);
  for (size_t i = 0; i < usages.size(); ++i) {
    EXPECT_EQ(usages[i].name, "SetServerAudioRoute");
    EXPECT_EQ(usages[i].success, i == 3);
  }
}

TEST_F(RoomFacade, CustomDataIsRefusedInARoomOfTypeOneAndReported) {
  info_->SetRoomType(1);
  // Stands for the type-1 call only. It is verified and cleared before the next expectation is
  // set, so the ban does not carry over to the type-2 call that must reach the room.
  EXPECT_CALL(Room(), SendCustomData(_, _, _)).Times(0);
  EXPECT_EQ(proxy_->SendCustomData("data", 4, 1), AV_ERR_INVALID_ARGUMENT);
  info_->SetRoomType(2);
  ::testing::Mock::VerifyAndClearExpectations(&Room());
  EXPECT_CALL(Room(), SendCustomData(_, 4, 2)).WillOnce(Return(0));
  EXPECT_EQ(proxy_->SendCustomData("data", 4, 2), 0);
  // The third way to end: no room at all. It is reported as a failure as well, which makes three
  // reports for three calls.
  Script().room = nullptr;
  EXPECT_EQ(proxy_->SendCustomData("data", 4, 2), AV_ERR_ROOM_NOT_EXIST);
  const auto usages = roomtest::Reports().Usages();
  ASSERT_EQ(usages.size(), 3u);
  EXPECT_EQ(usages[0].name, "SendCustomData");
  EXPECT_FALSE(usages[0].success);
  EXPECT_TRUE(usages[1].success);
  EXPECT_FALSE(usages[2].success);
}

TEST_F(RoomFacade, ChorusAccompanimentAsksThePartnerCheckFirst) {
  roomtest::LogCapture log;
  // Asked once in each of the three start calls. The first answer is not 0, so that call ends with
  // AV_ERR_CHORUS_NOT_PARTNER and does not get to the audio control.
  EXPECT_CALL(Room(), CheckAcceptChorus("7"))
      .WillOnce(Return(720000))
      .WillOnce(Return(0))
      .WillOnce(Return(0));
  EXPECT_CALL(Audio(), StartChorusVocalAccompaniment("7"))
      .WillOnce(Return(AV_ERR_UNKNOWN))
      .WillOnce(Return(0));
  // Expected exactly once for three start calls: the room is told only after both the partner
  // check and the audio start returned 0. The second call fails in the audio control and must
  // leave the room untouched.
  EXPECT_CALL(Room(), StartChorusVocalAccompaniment("7")).WillOnce(Return(0));
  EXPECT_EQ(proxy_->StartChorusVocalAccompaniment("7"), AV_ERR_CHORUS_NOT_PARTNER);
  EXPECT_TRUE(log.Has("ERROR. CheckAcceptChorus Failed."));
  EXPECT_EQ(proxy_->StartChorusVocalAccompaniment("7"), AV_ERR_UNKNOWN);
  EXPECT_TRUE(log.Has("ERROR. StartChorusVocalAccompaniment Failed."));
  EXPECT_EQ(proxy_->StartChorusVocalAccompaniment("7"), 0);
  EXPECT_TRUE(log.Has("StartChorusVocalAccompaniment: 7"));

  // Stopping does not break off as starting does. The audio control fails, the room is still told
  // to stop, and the room's code is the one returned.
  EXPECT_CALL(Audio(), StopChorusVocalAccompaniment()).WillOnce(Return(AV_ERR_UNKNOWN));
  EXPECT_CALL(Room(), StopChorusVocalAccompaniment()).WillOnce(Return(AV_ERR_HAS_IN_THE_STATE));
  EXPECT_EQ(proxy_->StopChorusVocalAccompainement(), AV_ERR_HAS_IN_THE_STATE);
}

TEST_F(RoomFacade, ForwardsWhatTheRoomNeeds) {
  // The fourth argument of the room's SwitchRoom comes from this answer, which is why switching
  // needs an audio control as well as a room.
  EXPECT_CALL(Audio(), IsAudioSendEnabled()).WillOnce(Return(true));
  EXPECT_CALL(Room(), SwitchRoom(_, _, 4, true))
      .WillOnce(Invoke([](const char* id, const char* auth, int, bool) {
        EXPECT_STREQ(id, "9");
        // The ticket travels with a length, so it is compared over exactly 4 bytes and not up to a
        // terminator.
        EXPECT_EQ(std::string(auth, 4), "auth");
        return 1002;
      }));
  EXPECT_EQ(proxy_->SwitchRoom("9", "auth", 4), AV_ERR_EXCLUSIVE_OPERATION);
  // Null pointers do not reach the room. A missing position becomes 0, 0, 0 and the three missing
  // axes become the unit vectors, so the room can read three values from each pointer.
  EXPECT_CALL(Room(), UpdateSelfPosition(_, _, _, _))
      .WillOnce(Invoke([](int* p, float* x, float* y, float* z) {
        EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(std::vector<float>(x, x + 3), (std::vector<float>{1, 0, 0}));
        EXPECT_EQ(std::vector<float>(y, y + 3), (std::vector<float>{0, 1, 0}));
        EXPECT_EQ(std::vector<float>(z, z + 3), (std::vector<float>{0, 0, 1}));
        return 0;
      }));
  EXPECT_EQ(proxy_->UpdateSelfPosition(nullptr, nullptr, nullptr, nullptr), 0);
  // A missing ticket is passed on as it came, as nullptr with length 0, so the room object has to
  // accept that pair.
  EXPECT_CALL(Room(), StartRoomSharing(_, _, nullptr, 0))
      .WillOnce(Invoke([](const char* r, const char*, const char*, int) {
        EXPECT_STREQ(r, "9");
        return 10001;
      }));
  EXPECT_EQ(proxy_->StartRoomSharing("9", "7", nullptr, 0), AV_ERR_SERVER_FAIL);
}

TEST_F(RoomFacade, LogLinesCarryTheirLevelsAndFullIds) {
  roomtest::LogCapture log;
  // This id needs 61 bits. Cut to 32 bits it would be logged as 2596069104, so the full decimal
  // number expected below proves that nothing is lost.
  std::list<uint64_t> receivers = {0x123456789ABCDEF0ull};
  EXPECT_CALL(Room(), SendC2CData(5, _, _, "hi")).WillOnce(Return(0));
  EXPECT_EQ(proxy_->SendC2CData(5, Flag(1), receivers, "hi"), 0);
  EXPECT_TRUE(log.Has("send flag 1, recverList size:1, messageSize:2"));
  EXPECT_TRUE(log.Has("recevierID :1311768467463790320"));
  // A null callback is accepted; the call still returns 0 and logs its arguments.
  EXPECT_EQ(proxy_->ChangeRoomType(1, nullptr), 0);
  EXPECT_EQ(log.LevelOf("[API]type=1, callback=0x"), 'U');
  Script().room = nullptr;
  Script().state = 0;
  EXPECT_EQ(proxy_->AddAudioBlackList("7"), AV_ERR_CONTEXT_NOT_START);
  // The arguments are logged even though the call is refused. No id table is installed in this
  // test, so "7" maps to the number 7.
  EXPECT_EQ(log.LevelOf("[API]openID=7, tinyID=7"), 'U');
  EXPECT_EQ(log.LevelOf("[API]ret=1101"), 'E');
  // There is no room at this point either, yet the thread code is returned: StopChorus checks the
  // thread before it looks for the room.
  std::thread([&] { EXPECT_EQ(proxy_->StopChorus(), AV_ERR_NOT_ON_MAIN_THREAD); }).join();
  EXPECT_EQ(log.LevelOf("AV_ASSERT_MESSAGE ERROR. AV_ERR_NOT_ON_MAIN_THREAD."), 'E');
  // The context is still stopped, but this method answers AV_ERR_ROOM_NOT_EXIST, logged as 1201,
  // where AddAudioBlackList answered 1101 for the same state.
  EXPECT_EQ(proxy_->SetCustomStreamDataCallback(nullptr, nullptr), AV_ERR_ROOM_NOT_EXIST);
  EXPECT_TRUE(log.Has("[API]ret=1201"));
  // With the context stopped and no room, an empty id is still reported as a bad argument, so that
  // check comes before the room lookup.
  EXPECT_EQ(proxy_->AddSameTeamSpatializer(""), AV_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(log.Has("AddSameTeamSpatializer, openID size is 0"));
  EXPECT_EQ(proxy_->UpdateOtherPosition(nullptr, nullptr), AV_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(log.Has("UpdateOtherPosition, openID is null"));
}

}  // namespace
