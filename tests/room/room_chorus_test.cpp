// The chorus between two room objects over a scripted peer-data relay: the relay stamps each message
// with a server time the test sets, the route requests are answered by the test, and the timer ticks
// are driven by hand (one test runs the real timer on the shared tasks' clock).
#include <gtest/gtest.h>
#include <json/json.h>

#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/adapter/i_av_core_room_multi_delegate.h"
#include "foundation/result/av_result_codes.h"
#include "room/multi/av_room_multi_impl.h"
#include "signalling/records/kyz_c2c_data.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::AV_ERR_CHORUS_NOT_PARTNER;
using nskyz::av::AV_ERR_CHORUS_WRONG_STATUS;
using nskyz::av::AV_ERR_HAS_IN_THE_STATE;
using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AV_ERR_REPETITIVE_OPERATION;
using nskyz::av::AVRoomMultiImpl;
using nskyz::av::ChorusInfoStruct;
using nskyz::av::KYZ_C2CDATA;
using SendType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_SEND_TYPE;
using RecvType = nskyz::av::IZKW_SERVER_AUDIO_ROUTE_RECV_TYPE;

// The two sides' numeric ids. The host calls take them as decimal text, and an event line ends
// with the partner's id, so the inviter's events end in 178 and the invitee's in 161.
constexpr uint64_t kInviter = 161;
constexpr uint64_t kInvitee = 178;

// "406 <sub> <ErrorCode> <error_info> <Accompanier_Openid>".
class ChorusDelegate : public nskyz::av::IAVCoreRoomMultiDelegate {
 public:
  void OnEnterRoomComplete(int, const std::string&) override {}
  void OnExitRoomComplete() override {}
  void OnRoomDisconnect(int, const std::string&) override {}
  void OnEndpointsUpdateInfo(int, const std::vector<std::string>&) override {}
  void OnDeviceStateChangedEvent(int, const std::string&, bool) override {}
  void OnDisableAudioIssue() override {}
  // Flattens an event into one comparable line. The cast is unconditional, so an event that
  // reaches this delegate has to carry a Json::Value. An empty error_info leaves two spaces in a
  // row, as in "406 3 0  178"; an absent field reads as 0 or as empty text.
  void OnRoomEvent(int type, int subType, void* data) override {
    const Json::Value& v = *static_cast<const Json::Value*>(data);
    events.push_back(std::to_string(type) + " " + std::to_string(subType) + " " +
                     std::to_string(v["ErrorCode"].asInt()) + " " + v["error_info"].asString() + " " +
                     v["Accompanier_Openid"].asString());
  }
  // Swapping with an empty vector hands out the lines and forgets them, so a second Take shows
  // only what came after the first.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
  std::vector<std::string> events;
};

// One SetServerAudioRoute call as it was made, and also the shape of the confirmed route. The
// types are plain ints so that tests can compare them with numbers; subEvent is 2 on the opening
// request and 3 on the closing one.
struct Route {
  int sendType;
  std::list<std::string> sendList;
  int recvType;
  std::list<std::string> recvList;
  int subEvent;
};

// A room object without a session: its peer data goes to the relay, its route requests to the test.
class ChorusRoom : public AVRoomMultiImpl {
 public:
  ChorusRoom(uint64_t self, ChorusDelegate* delegate)
      : AVRoomMultiImpl(nullptr, nullptr, nullptr, delegate), self(self) {}

  // Turns an outgoing status into the record the other room would receive and queues it. Nothing
  // is delivered here: the message waits in outbox until the test relays or drops it, and sending
  // never fails.
  int SendC2CData(int id, nskyz::av::KYZ_AV_C2C_DATA_FLAG flag, std::list<uint64_t>& receivers,
                  const std::string& content) override {
    Json::Value message;
    std::string errors;
    // newCharReader returns an owning raw pointer, so the unique_ptr is what frees the reader.
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    reader->parse(content.data(), content.data() + content.size(), &message, &errors);
    // The id arrives beside the content, not in it, so it is written into the JSON that the
    // receiver will parse.
    message["eventID"] = id;
    // Noted at sending time, before a message can be dropped, so tests can count resends even when
    // the partner gets none of them.
    sent.push_back(message["chorusStatus"].asInt());
    KYZ_C2CDATA data;
    data.flag = flag;
    data.u64SrcUin = self;
    data.dstUins.assign(receivers.begin(), receivers.end());
    data.data = Json::FastWriter().write(message);
    for (uint64_t r : receivers) receiversSeen.push_back(r);
    outbox.push_back(data);
    return 0;
  }
  // Records the request and answers it with routeAnswer. A refused request is recorded too. An
  // accepted one completes only when the test calls OnChorusAudioRouteEvent, which lets a test
  // look at the room between request and result.
  int SetServerAudioRoute(SendType sendType, std::list<std::string>& sendList, RecvType recvType,
                          std::list<std::string>& recvList, int subEvent) override {
    routes.push_back(Route{sendType, sendList, recvType, recvList, subEvent});
    return routeAnswer;
  }
  // Answers with the route the test has set as confirmed. The chorus asks for this route again
  // when it closes, so a test can put recognisable values here and look for them in the second
  // recorded request.
  int GetServerAudioRoute(SendType& sendType, std::list<std::string>& sendList, RecvType& recvType,
                          std::list<std::string>& recvList) override {
    sendType = static_cast<SendType>(confirmed.sendType);
    sendList = confirmed.sendList;
    recvType = static_cast<RecvType>(confirmed.recvType);
    recvList = confirmed.recvList;
    return 0;
  }
  // Hands over a message as the room logic does with room event 405.
  void Receive(KYZ_C2CDATA data) { RoomLogic_OnRoomEvent(405, 1, &data); }
  const ChorusInfoStruct& Info() const { return GetChorusInfo(); }

  uint64_t self;
  std::vector<int> sent;
  std::vector<uint64_t> receiversSeen;
  // Messages in sending order, removed only by Relay; what is not relayed stays queued for the
  // next call.
  std::deque<KYZ_C2CDATA> outbox;
  std::vector<Route> routes;
  // The immediate answer to a route request: 0 accepts it, and the tests use 1003 to refuse it. It
  // stays in force until it is set again.
  int routeAnswer = 0;
  Route confirmed{1, {}, 1, {}, 0};
  // True leaves the ticks to ChorusTest::Tick; false lets the base class run its real timer.
  bool manualTimer = true;

 protected:
  // With manualTimer set, starting and stopping do nothing here. The tests still ask
  // IsChorusTimerRunning in that mode, so its answer must not come to depend on the base
  // implementation having run.
  void RunChorusTimer(bool run) override {
    if (!manualTimer) AVRoomMultiImpl::RunChorusTimer(run);
  }
  // Protected, so a test can neither put a room on the stack nor delete it; it is made with new
  // and handed to an AVScopePtr.
  ~ChorusRoom() override = default;
};

// The tick source of both rooms. It reads through the pointer at each call, so adding to the
// fixture's wallMs is enough to move the rooms' time.
uint64_t ReadClock(void* context) { return *static_cast<uint64_t*>(context); }

// Joins the two rooms by hand. A room's SendC2CData fills its outbox, Relay stamps the messages
// and passes them to the other room's Receive, and whatever that room answers waits in its own
// outbox for the next Relay. Two clocks are kept apart: wallMs is the local time behind silence
// checks and chorus ids, while serverMs only stamps messages. Nothing moves unless the test
// relays, ticks or reports a route result.
class ChorusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kyz_test::InitSchedTestProcess();
    // The list holds pointers to the two members, so Attach fills the fixture's own holders. The
    // delegates come first because the room constructors take their raw pointers.
    for (auto* d : {&inviterEvents, &inviteeEvents}) d->Attach(new ChorusDelegate());
    inviter.Attach(new ChorusRoom(kInviter, inviterEvents.get()));
    invitee.Attach(new ChorusRoom(kInvitee, inviteeEvents.get()));
    for (ChorusRoom* r : {inviter.get(), invitee.get()}) r->SetChorusTickSource({&ReadClock, &wallMs});
  }
  // The rooms go before the tasks are settled, while the clock they read through a raw pointer
  // still exists. One test also calls this itself to start over between cases.
  void TearDown() override {
    inviter.reset();
    invitee.reset();
    kyz_test::SettleMainAndWorker();
  }

  // Compares addresses; a room that is not the inviter counts as the invitee.
  ChorusRoom& Peer(ChorusRoom& r) { return &r == inviter.get() ? *invitee : *inviter; }
  // Delivers what `from` sent, stamped with the server time, unless `drop`.
  void Relay(ChorusRoom& from, bool drop = false) {
    while (!from.outbox.empty()) {
      KYZ_C2CDATA data = from.outbox.front();
      from.outbox.pop_front();
      // Counted up for dropped messages as well, so stamps rise strictly over both directions: the
      // first message gets 5001, and a lost one leaves a gap.
      data.u64Value5 = ++serverMs;
      if (!drop) Peer(from).Receive(data);
    }
  }
  // Several rounds, because a delivered message can cause an answer and that answer another one.
  // The inviter goes first, so the invitee's answer travels in the same round. The fixed count
  // ends the exchange even if the two sides kept answering each other.
  void RelayAll() {
    for (int i = 0; i < 4; ++i) {
      Relay(*inviter);
      Relay(*invitee);
    }
  }
  // Time moves before the callback, so the tick sees the new second. wallMs is shared: ticking one
  // room also adds 1000 ms to the silence the other room will measure.
  void Tick(ChorusRoom& r) {
    wallMs += 1000;
    r.OnChorusTimerOnMainThread(nullptr);
  }
  // A message from `sender` with the given fields (status and UUID as JSON texts; "" leaves out).
  static KYZ_C2CDATA Message(uint64_t sender, uint64_t serverTime, const std::string& fields) {
    KYZ_C2CDATA data;
    data.flag = 1;
    data.u64SrcUin = sender;
    data.dstUins = {kInvitee};
    data.u64Value5 = serverTime;
    // The fields must bring their own leading comma: ",\"chorusStatus\":4" gives
    // {"eventID":0,"chorusStatus":4}, and an empty text gives {"eventID":0}.
    data.data = "{\"eventID\":0" + fields + "}";
    return data;
  }
  // Both sides in a running chorus: invited, accepted, route open.
  void Running() {
    // An ASSERT in this helper returns from the helper only; the calling test goes on after it.
    ASSERT_EQ(0, inviter->StartChorus(std::to_string(kInvitee)));
    // The route result is given by hand since the request was only recorded. It has to come before
    // RelayAll, which would otherwise find no invitation to carry.
    inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteStart, 0, "");
    RelayAll();
    ASSERT_EQ(0, invitee->StartChorusVocalAccompaniment(std::to_string(kInviter)));
    RelayAll();
    // Taking the events here also clears them, so a test that calls this starts with two empty
    // lists.
    ASSERT_EQ(std::vector<std::string>{"406 3 0  178"}, inviterEvents->Take());
    ASSERT_EQ(std::vector<std::string>{"406 7 0  161"}, inviteeEvents->Take());
  }

  // StartChorus takes its chorus id from this clock, so two choruses started without a tick
  // between them get the same id.
  uint64_t wallMs = 1700000000000ull;
  uint64_t serverMs = 5000;
  // Declared ahead of the rooms: members are destroyed in reverse order, so the delegates outlive
  // the rooms that were given their pointers.
  AVScopePtr<ChorusDelegate> inviterEvents;
  AVScopePtr<ChorusDelegate> inviteeEvents;
  AVScopePtr<ChorusRoom> inviter;
  AVScopePtr<ChorusRoom> invitee;
};

// Follows one chorus from end to end. The inviter sends 3 and the invitee is told 7; the invitee
// answers 8 and the inviter is told 3. The inviter's stop sends 4, the invitee is told 10, and the
// inviter is told 6 only after its route has closed.
TEST_F(ChorusTest, InvitationAcceptanceAndTheInvitersStop) {
  ASSERT_EQ(0, inviter->StartChorus("178"));
  ASSERT_EQ(1u, inviter->routes.size());
  // The reference is good only until the next route request, since growing the vector may move its
  // elements; it is not used after that point.
  const Route& open = inviter->routes[0];
  EXPECT_EQ(4, open.sendType);
  EXPECT_EQ(std::list<std::string>{"178"}, open.sendList);
  EXPECT_EQ(2, open.recvType);
  EXPECT_TRUE(open.recvList.empty());
  EXPECT_EQ(2, open.subEvent);
  EXPECT_TRUE(inviter->sent.empty()) << "nothing is sent before the route is open";
  EXPECT_EQ(wallMs, inviter->Info().chorusId);
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteStart, 0, "");
  EXPECT_EQ(std::vector<int>{3}, inviter->sent);
  EXPECT_TRUE(inviter->IsChorusTimerRunning());
  RelayAll();
  EXPECT_EQ(std::vector<std::string>{"406 7 0  161"}, inviteeEvents->Take());
  EXPECT_EQ(ChorusInfoStruct::kInviteeInvited, invitee->Info().selfStatus);
  EXPECT_EQ(inviter->Info().chorusId, invitee->Info().chorusId) << "the invitee adopts the chorus id";
  // Only a check: the status is the same afterwards, and the real acceptance below still succeeds.
  EXPECT_EQ(0, invitee->CheckAcceptChorus("161"));
  EXPECT_EQ(AV_ERR_CHORUS_NOT_PARTNER, invitee->CheckAcceptChorus("999"));
  ASSERT_EQ(0, invitee->StartChorusVocalAccompaniment("161"));
  EXPECT_EQ(AV_ERR_CHORUS_WRONG_STATUS, invitee->CheckAcceptChorus("161")) << "accepted already";
  RelayAll();
  EXPECT_EQ(std::vector<std::string>{"406 3 0  178"}, inviterEvents->Take());

  // Both keep sending their status once a second.
  Tick(*inviter);
  Tick(*invitee);
  EXPECT_EQ(3, inviter->sent.back());
  EXPECT_EQ(8, invitee->sent.back());
  RelayAll();
  // A repeated status is not an event; only a change is reported.
  EXPECT_TRUE(inviterEvents->Take().empty());

  // Set after the route was opened and still found in the closing request, so the route to return
  // to is read late and not remembered from the start.
  inviter->confirmed = Route{3, {"201", "202"}, 4, {"301"}, 0};
  ASSERT_EQ(0, inviter->StopChorus());
  EXPECT_EQ(AV_ERR_REPETITIVE_OPERATION, inviter->StopChorus());
  RelayAll();
  EXPECT_EQ(std::vector<std::string>{"406 10 0  161"}, inviteeEvents->Take());
  EXPECT_FALSE(invitee->IsChorusUnderWay());
  // The invitee at 8 does not acknowledge: the inviter's budget of 2 runs out, then the route closes.
  const size_t before = inviter->sent.size();
  Tick(*inviter);
  Tick(*inviter);
  EXPECT_EQ(before + 2, inviter->sent.size());
  EXPECT_EQ(1u, inviter->routes.size());
  // With the budget used up, the third tick asks for the closing route.
  Tick(*inviter);
  ASSERT_EQ(2u, inviter->routes.size());
  const Route& close = inviter->routes[1];
  EXPECT_EQ(3, close.sendType);
  EXPECT_EQ((std::list<std::string>{"201", "202"}), close.sendList);
  EXPECT_EQ(4, close.recvType);
  EXPECT_EQ(std::list<std::string>{"301"}, close.recvList);
  EXPECT_EQ(3, close.subEvent);
  EXPECT_FALSE(inviter->IsChorusTimerRunning());
  // The chorus lasts until this result arrives; only then is the end reported and a new start
  // accepted.
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteEnd, 0, "");
  EXPECT_EQ(std::vector<std::string>{"406 6 0  178"}, inviterEvents->Take());
  EXPECT_FALSE(inviter->IsChorusUnderWay());
  EXPECT_EQ(0, inviter->StartChorus("178")) << "a new chorus can start";
}

// The invitee's own stop after accepting (budget 2) and its decline (budget 1), with the partner
// answering, or with every message lost so that the budget ends it.
TEST_F(ChorusTest, InviteeStopsAndDeclinesWithAndWithoutThePartner) {
  // The expected sends cover the whole case from its fresh start, so an accepted case begins with
  // the 8 of the acceptance.
  struct Case {
    bool accept;
    bool partnerAnswers;
    std::vector<int> inviteeSends;
    std::vector<std::string> inviteeEvents;
    std::vector<std::string> inviterEvents;
  };
  // Row two, traced: 8 accepts, the stop sends 11, two ticks resend it, and the third tick ends
  // the chorus, giving {8, 11, 11, 11}. A decline has a budget of one, hence {9, 9}. In the
  // answered rows the inviter's 4 arrives before a tick, so nothing is resent.
  const Case cases[] = {
      {true, true, {8, 11}, {"406 11 0  161"}, {"406 12 0  178"}},
      {true, false, {8, 11, 11, 11}, {"406 11 0  161"}, {}},
      {false, true, {9}, {"406 9 0  161"}, {"406 9 0  178"}},
      {false, false, {9, 9}, {"406 9 0  161"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.accept ? "accepted" : "declined") +
                 (c.partnerAnswers ? ", answered" : ", lost"));
    // The framework has already run SetUp once, so each case tears down first and then builds new
    // rooms; the framework's own TearDown matches the last SetUp.
    TearDown();
    SetUp();
    ASSERT_EQ(0, inviter->StartChorus("178"));
    inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteStart, 0, "");
    RelayAll();
    // Clears the invitation event, so the comparison at the end sees only what the stop or the
    // decline brings.
    inviteeEvents->Take();
    if (c.accept) {
      ASSERT_EQ(0, invitee->StartChorusVocalAccompaniment("161"));
      RelayAll();
      inviterEvents->Take();
    }
    ASSERT_EQ(0, invitee->StopChorusVocalAccompaniment());
    if (c.accept) {
      EXPECT_EQ(AV_ERR_REPETITIVE_OPERATION, invitee->StopChorusVocalAccompaniment());
    }
    if (c.partnerAnswers) {
      // The inviter stops at once, sends 4 and closes its route.
      Relay(*invitee);
      // The opening and the closing request. The closing one is made while the message is being
      // taken, without a tick or a resend budget on the inviter's side.
      ASSERT_EQ(2u, inviter->routes.size());
      EXPECT_EQ(4, inviter->sent.back());
      // The inviter's event is due only with this result; the Relay after it carries the queued 4
      // that ends the invitee's side.
      inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteEnd, 0, "");
      Relay(*inviter);
    } else {
      // An accepted case needs three ticks and a declined one two. The bound of four keeps the
      // loop finite if the timer did not stop.
      for (int i = 0; i < 4 && invitee->IsChorusTimerRunning(); ++i) {
        Relay(*invitee, true);
        Tick(*invitee);
      }
    }
    Relay(*invitee, true);
    EXPECT_EQ(c.inviteeSends, invitee->sent);
    EXPECT_EQ(c.inviteeEvents, inviteeEvents->Take());
    EXPECT_EQ(c.inviterEvents, inviterEvents->Take());
    EXPECT_FALSE(invitee->IsChorusUnderWay());
    EXPECT_FALSE(invitee->IsChorusTimerRunning());
  }
}

TEST_F(ChorusTest, SilenceIsReportedOnceAndTheReturnOnce) {
  Running();
  for (int i = 0; i < 4; ++i) Tick(*inviter);
  EXPECT_TRUE(inviterEvents->Take().empty()) << "4000 ms are not yet more than 4000";
  // The fifth tick brings the silence to 5000 ms and reports it; the ticks at 6000 and 7000 ms
  // find it already reported.
  Tick(*inviter);
  Tick(*inviter);
  Tick(*inviter);
  EXPECT_EQ(std::vector<std::string>{"406 1 0  178"}, inviterEvents->Take());
  EXPECT_EQ(3, inviter->sent.back()) << "the invitation goes on during the silence";
  // The queued invitations reach the invitee at 7000 ms, so at its own tick at 8000 ms it has
  // missed its partner for only 1000 ms and reports nothing.
  Relay(*inviter);
  Tick(*invitee);
  Relay(*invitee);
  EXPECT_EQ(std::vector<std::string>{"406 2 0  178"}, inviterEvents->Take());
  // The same status again changes nothing but refreshes the silence tick.
  Tick(*invitee);
  Relay(*invitee);
  EXPECT_TRUE(inviterEvents->Take().empty());
  // The tick is the local time of receipt, not the server stamp, and it moves even though the
  // status stayed the same.
  EXPECT_EQ(wallMs, inviter->Info().lastPeerMessageTick);
}

TEST_F(ChorusTest, StaleForeignAndMalformedMessagesAreDropped) {
  Running();
  const uint64_t id = invitee->Info().chorusId;
  // The server time of the partner's last status change. A stamp below it is refused, and an equal
  // one is still taken, as the end of the test shows.
  const uint64_t stamp = invitee->Info().peerStatusTime;
  const std::string uuid = ",\"UUID\":" + std::to_string(id);
  struct Case {
    const char* name;
    KYZ_C2CDATA data;
  };
  // Each row is the inviter's valid stop with one thing wrong, so a drop can be put down to that
  // one thing. A message taken by mistake would show as event 10 and a changed status.
  const Case cases[] = {
      {"older than the last status change", Message(kInviter, stamp - 1, ",\"chorusStatus\":4" + uuid)},
      {"another chorus id",
       Message(kInviter, stamp + 10, ",\"chorusStatus\":4,\"UUID\":" + std::to_string(id + 1))},
      {"another sender", Message(999, stamp + 10, ",\"chorusStatus\":4" + uuid)},
      {"status 0", Message(kInviter, stamp + 10, ",\"chorusStatus\":0" + uuid)},
      {"no status", Message(kInviter, stamp + 10, uuid)},
      {"status as text", Message(kInviter, stamp + 10, ",\"chorusStatus\":\"4\"" + uuid)},
      {"no UUID", Message(kInviter, stamp + 10, ",\"chorusStatus\":4")},
      {"negative UUID", Message(kInviter, stamp + 10, ",\"chorusStatus\":4,\"UUID\":-3")},
      {"UUID as text",
       Message(kInviter, stamp + 10, ",\"chorusStatus\":4,\"UUID\":\"" + std::to_string(id) + "\"")},
  };
  // The rows share one running chorus, which works only because a dropped message leaves the
  // status untouched.
  for (const Case& c : cases) {
    invitee->Receive(c.data);
    EXPECT_TRUE(inviteeEvents->Take().empty()) << c.name;
    EXPECT_EQ(ChorusInfoStruct::kInviteeAccepted, invitee->Info().selfStatus) << c.name;
  }
  // The same stop, properly stamped, is taken.
  invitee->Receive(Message(kInviter, stamp, ",\"chorusStatus\":4" + uuid));
  // Without this last step the rows would also pass in a room that ignored stops altogether.
  EXPECT_EQ(std::vector<std::string>{"406 10 0  161"}, inviteeEvents->Take());
}

TEST_F(ChorusTest, AnIdleObjectAnswersStrayMessagesWithNothing) {
  // Statuses that make sense only inside a chorus. An idle room has no partner to answer, so it
  // must neither send nor change.
  for (int status : {4, 8, 9, 10, 11}) {
    invitee->Receive(
        Message(kInviter, ++serverMs, ",\"chorusStatus\":" + std::to_string(status) + ",\"UUID\":77"));
    EXPECT_FALSE(invitee->IsChorusUnderWay()) << status;
  }
  EXPECT_TRUE(invitee->sent.empty()) << "nothing goes to tiny id 0";
  EXPECT_TRUE(inviteeEvents->Take().empty());
  // An invitation is the one message here that an idle room acts on, and it takes over the
  // sender's UUID as its chorus id.
  invitee->Receive(Message(kInviter, ++serverMs, ",\"chorusStatus\":3,\"UUID\":77"));
  EXPECT_EQ(std::vector<std::string>{"406 7 0  161"}, inviteeEvents->Take());
  EXPECT_EQ(77u, invitee->Info().chorusId);
}

// The codes depend on the order of the checks. An idle room that is asked to accept has neither
// the partner nor the right status, and the partner's code is the one returned.
TEST_F(ChorusTest, HostCallsInTheWrongStatusChangeNothing) {
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, inviter->StopChorus());
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, invitee->StopChorusVocalAccompaniment());
  EXPECT_EQ(AV_ERR_CHORUS_NOT_PARTNER, invitee->StartChorusVocalAccompaniment("161"));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, inviter->StartChorus(""));
  EXPECT_EQ(AV_ERR_INVALID_ARGUMENT, inviter->StartChorus("abc"));
  ASSERT_EQ(0, inviter->StartChorus("178"));
  // The route is only requested at this point, yet the chorus already counts as started.
  EXPECT_EQ(AV_ERR_REPETITIVE_OPERATION, inviter->StartChorus("178"));
  EXPECT_EQ(AV_ERR_CHORUS_WRONG_STATUS, inviter->StopChorusVocalAccompaniment());
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteStart, 0, "");
  Relay(*inviter);
  EXPECT_EQ(AV_ERR_CHORUS_WRONG_STATUS, invitee->StartChorus("161")) << "invited";
  EXPECT_EQ(AV_ERR_CHORUS_WRONG_STATUS, invitee->StopChorus());
  EXPECT_EQ(ChorusInfoStruct::kInviteeInvited, invitee->Info().selfStatus);
  // Only the first valid StartChorus asked for a route; the refused calls asked for none.
  EXPECT_EQ(1u, inviter->routes.size());
}

// A route request refused at once leaves no chorus behind; failed route results are reported.
TEST_F(ChorusTest, RouteRefusalsAndFailures) {
  inviter->routeAnswer = 1003;
  EXPECT_EQ(AV_ERR_HAS_IN_THE_STATE, inviter->StartChorus("178"));
  EXPECT_FALSE(inviter->IsChorusUnderWay());
  EXPECT_FALSE(inviter->IsChorusTimerRunning());
  inviter->routeAnswer = 0;

  ASSERT_EQ(0, inviter->StartChorus("178"));
  // Here the request was accepted and its result fails later, so the error reaches the host as an
  // event and not as a return value.
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteStart, 10001, "");
  EXPECT_EQ(std::vector<std::string>{"406 3 10001 set audioroute failed 178"}, inviterEvents->Take());
  EXPECT_FALSE(inviter->IsChorusUnderWay());
  EXPECT_TRUE(inviter->sent.empty());

  // Runs a full chorus on the same rooms, which works only if the failed attempts left nothing
  // behind.
  Running();
  ASSERT_EQ(0, invitee->StopChorusVocalAccompaniment());
  Relay(*invitee);
  // The route's own code 1005 is not passed on: the event carries 10001. The chorus is not over
  // either; it waits in the close-failed status for another StopChorus.
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteEnd, 1005, "");
  EXPECT_EQ(std::vector<std::string>{"406 12 10001 recever audioRoute failed 178"}, inviterEvents->Take());
  EXPECT_EQ(ChorusInfoStruct::kInviterCloseFailed, inviter->Info().selfStatus);
  // StopChorus from 5 asks for the route again; refused at once it stays at 5.
  inviter->routeAnswer = 1003;
  // Returns 0 although the request is refused, since the refusal is reported through the event.
  ASSERT_EQ(0, inviter->StopChorus());
  EXPECT_EQ(std::vector<std::string>{"406 12 10001 recever audioRoute failed 178"}, inviterEvents->Take());
  EXPECT_EQ(ChorusInfoStruct::kInviterCloseFailed, inviter->Info().selfStatus);
  inviter->routeAnswer = 0;
  // Counted after the refused attempt, because refused requests are recorded too.
  const size_t requests = inviter->routes.size();
  ASSERT_EQ(0, inviter->StopChorus());
  ASSERT_EQ(requests + 1, inviter->routes.size());
  EXPECT_EQ(3, inviter->routes.back().subEvent);
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteEnd, 0, "");
  EXPECT_EQ(std::vector<std::string>{"406 12 0  178"}, inviterEvents->Take());
  EXPECT_FALSE(inviter->IsChorusUnderWay());
}

// The real timer on the shared worker task, moved by the shared tasks' clock.
TEST_F(ChorusTest, TheTimerResendsOnTheWorkerClock) {
  // Set before the chorus begins, since RunChorusTimer reads it when the room starts or stops its
  // timer.
  inviter->manualTimer = false;
  ASSERT_EQ(0, inviter->StartChorus("178"));
  inviter->OnChorusAudioRouteEvent(AVRoomMultiImpl::kChorusRouteStart, 0, "");
  ASSERT_EQ(1u, inviter->sent.size());
  kyz_test::SettleMainAndWorker();
  for (int i = 0; i < 3; ++i) {
    // One second at a time with a settle after each, so that a tick has finished its work before
    // the next is due. With the first invitation, three seconds give four sends.
    kyz_test::SharedTaskClock().Advance(1000);
    kyz_test::SettleMainAndWorker();
  }
  EXPECT_EQ(4u, inviter->sent.size());
  inviter->routeAnswer = 0;
  ASSERT_EQ(0, inviter->StopChorus());
  // Two resends, the closing request on the third second, and one second to spare.
  for (int i = 0; i < 4; ++i) {
    kyz_test::SharedTaskClock().Advance(1000);
    kyz_test::SettleMainAndWorker();
  }
  EXPECT_EQ(2u, inviter->routes.size()) << "the budget ran out and the route closed";
  EXPECT_FALSE(inviter->IsChorusTimerRunning());
}

}  // namespace
