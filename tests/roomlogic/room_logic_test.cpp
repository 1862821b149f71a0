// The room logic's state machine against loopback room servers: creation, the walk through the
// server list, entering and quitting through the handlers, the room states and what they raise,
// the connection break-up, the ExSDK room id and the resend request.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/singleton/ref_count_object_pool.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "roomlogic/support/room_logic_rig.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

using nskyz::testservice::RoomServer;
using rltest::Loopback;
using rltest::RoomLogicRig;

// Drives a room logic through RoomLogicRig against scripted loopback servers and checks it from
// three sides: its return values and state, the journals of the recording sink and callbacks, and
// the commands the server received. A test creates the logic with a server list, usually enters
// the room, then acts; a server script has to be set before the action whose command it answers.
// Where an answer arrives later, the test polls or waits before it reads a journal. The interface
// trace, the reporting hook and the object pool are shared by the process, so tests drain them
// first or compare with an earlier reading.
constexpr uint32_t kEnter = 0x109;
constexpr uint32_t kQuit = 0x11;

// Gives back the pool reference that GetInstance handed out before returning, so measuring leaves
// nothing behind. A pool that cannot be had counts as 0. The number covers whatever the process
// has pooled, so only the difference between two readings means something.
uint32_t PoolSize() {
  nskyz::av::RefCountObjectPool* pool = nullptr;
  if (!nskyz::av::RefCountObjectPool::GetInstance(&pool)) return 0;
  const uint32_t n = pool->Size();
  pool->Release();
  return n;
}

// The network diagnosis' traces, in order: "<port> <after-time-out>" is not known here, so the flag.
std::mutex g_traceMu;
// Touched only under g_traceMu. An entry is 1 for a trace made after a time-out and 0 for any
// other.
std::vector<int> g_traces;
void RecordTrace(uint32_t, bool afterTimeOut) {
  std::lock_guard<std::mutex> g(g_traceMu);
  g_traces.push_back(afterTimeOut ? 1 : 0);
}
// Hands over the recorded flags and empties the list under one lock, so a trace that arrives
// meanwhile lands in the next take. Calling it and ignoring the result discards leftovers.
std::vector<int> TakeTraces() {
  std::lock_guard<std::mutex> g(g_traceMu);
  return std::exchange(g_traces, {});
}

TEST(RoomLogicCreateTest, RefusesMissingServersOrSignature) {
  RoomLogicRig rig;
  tagRoomSvrInfo server = Loopback(1);
  const uint8_t sig[] = {1};
  // One byte past the limit; the vector further down, exactly at the limit, has to be accepted.
  std::vector<uint8_t> tooLong(CDWKRoomLogic::kMaxSignatureBytes + 1, 7);
  // The refused calls each break one argument and keep the others valid, so a refusal can be put
  // down to that argument: list, count, signature pointer, signature length, then the length
  // limit.
  EXPECT_FALSE(rig.logic->Create(1, nullptr, 1, sig, 1, rig.session->Proxy(), rig.sink.get()));
  EXPECT_FALSE(rig.logic->Create(1, &server, 0, sig, 1, rig.session->Proxy(), rig.sink.get()));
  EXPECT_FALSE(rig.logic->Create(1, &server, 1, nullptr, 1, rig.session->Proxy(), rig.sink.get()));
  EXPECT_FALSE(rig.logic->Create(1, &server, 1, sig, 0, rig.session->Proxy(), rig.sink.get()));
  // The binary commands frame the signature with one length byte.
  EXPECT_FALSE(rig.logic->Create(1, &server, 1, tooLong.data(), static_cast<uint32_t>(tooLong.size()),
                                 rig.session->Proxy(), rig.sink.get()));
  EXPECT_EQ(0u, rig.logic->GetRoomID());
  EXPECT_FALSE(rig.logic->CreateCsProcessor(false, nullptr));  // no server was kept

  std::vector<uint8_t> longest(CDWKRoomLogic::kMaxSignatureBytes, 7);
  // The same logic object that refused five times is used again, so a refused Create must not
  // block a later good one.
  EXPECT_TRUE(rig.logic->Create(9, &server, 1, longest.data(), static_cast<uint32_t>(longest.size()),
                                rig.session->Proxy(), rig.sink.get()));
  EXPECT_EQ(9u, rig.logic->GetRoomID());
  EXPECT_EQ(CDWKRoomLogic::kMaxSignatureBytes, rig.logic->GetRoomInfo()->GetSignature()->buf.GetSize());
  // The session's own tiny id is the room's.
  EXPECT_EQ(rltest::kSelfTinyId, rig.logic->GetRoomInfo()->GetSelfTinyId());
  // Either transport will do, but the sum has to be 1: the entry is logged once, by the Create
  // that succeeded.
  EXPECT_EQ(1, rig.CountLog("udp server 127.0.0.1:1") + rig.CountLog("tcp server 127.0.0.1:1"));
}

TEST(RoomLogicWalkTest, EachCallTakesTheNextEntryUntilTheListIsUsedUp) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.Create({Loopback(101), Loopback(102, false), Loopback(103)}));
  tagRoomSvrInfo current;
  // Before the first CreateCsProcessor no entry is current, so there is nothing to report.
  EXPECT_FALSE(rig.logic->GetServerInfo(&current));
  for (uint16_t port : {101, 102, 103}) {
    IDWKCsProcessor* processor = nullptr;
    ASSERT_TRUE(rig.logic->CreateCsProcessor(false, &processor));
    ASSERT_NE(nullptr, processor);
    EXPECT_EQ(processor, static_cast<IDWKCsProcessor*>(rig.logic->GetCsProcessor().get()));
    // The out pointer carries a reference of its own. The logic holds another, so the processor
    // stays current after this release.
    processor->Release();
    ASSERT_TRUE(rig.logic->GetServerInfo(&current));
    EXPECT_EQ(port, current.wPort);
  }
  // Holding a reference across the failing call keeps this object alive, so its address cannot be
  // reused and equal pointers below really mean the same processor.
  AVScopePtr<ICoreCsProcessor> last = rig.logic->GetCsProcessor();
  EXPECT_FALSE(rig.logic->CreateCsProcessor(false, nullptr));
  // The list is used up: the current processor and entry stay.
  EXPECT_EQ(last.get(), rig.logic->GetCsProcessor().get());
  ASSERT_TRUE(rig.logic->GetServerInfo(&current));
  EXPECT_EQ(103, current.wPort);
}

TEST(RoomLogicWalkTest, RefusedThenOverloadedThenAcceptedOnTheThird) {
  CRoomLogicHooks::InstallInterfaceTrace(&RecordTrace);
  // Drops flags left in the process-wide list, so the comparison at the end sees this walk alone.
  TakeTraces();
  RoomLogicRig rig;
  RoomServer overloaded;
  overloaded.SetScript(kEnter, RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer(), -101));
  ASSERT_TRUE(overloaded.Start());
  rig.server.SetScript(kEnter, RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer()));
  ASSERT_TRUE(rig.server.Start());
  ASSERT_TRUE(
      rig.Create({rltest::RefusingServer(), Loopback(overloaded.TcpPort()), Loopback(rig.server.TcpPort())}));

  ASSERT_TRUE(rig.Enter());
  // One line in the journal: the two servers that failed are passed over without the caller
  // hearing of them.
  EXPECT_EQ((std::vector<std::string>{"result 0 ret 0 room 1001 type 1"}), rig.request->journal.Lines());
  tagRoomSvrInfo current;
  ASSERT_TRUE(rig.logic->GetServerInfo(&current));
  EXPECT_EQ(rig.server.TcpPort(), current.wPort);
  EXPECT_EQ(1u, rig.CountSubCmd(kEnter));
  // First server: no time-out before it; then a lost connection; then an overload answer.
  EXPECT_EQ((std::vector<int>{0, 1, 0}), TakeTraces());
  // The trace is global; without this, rooms entered by later tests would go on adding to
  // g_traces.
  CRoomLogicHooks::InstallInterfaceTrace(nullptr);
  overloaded.Stop();
}

// The quality statistics' values the room logic hands to the reporting hook.
class ConnectInfoHook : public nskyz::av::IAVReportHook {
 public:
  void SetNodeInternal(int, int, int, int64_t) override {}
  void Mark01Begin() override {}
  void Mark01End() override {}
  void SetPublicIp(const std::string&) override {}
  std::string GetPublicIp() override { return {}; }
  // Keeps the values of a single field; the others are dropped, so the number of stored codes
  // equals the number of times that field was set.
  void SetConnectInfo(uint32_t field, uint64_t value) override {
    std::lock_guard<std::mutex> g(mu);
    if (field == CDWKRoomLogic::kConnectEnterErrorCode) enterCodes.push_back(value);
  }
  // Returns a copy made under the lock, so the caller can inspect it while further values come in.
  std::vector<uint64_t> EnterCodes() {
    std::lock_guard<std::mutex> g(mu);
    return enterCodes;
  }
  std::mutex mu;  // guards enterCodes
  std::vector<uint64_t> enterCodes;
};

TEST(RoomLogicRequestTest, ARequestStartRecordsTheRoomEntryCode) {
  // Installed once for the process: a hook must outlive every call that may reach it.
  static ConnectInfoHook* hook = [] {
    auto* h = new ConnectInfoHook();
    nskyz::av::AVReportHook::Install(h);
    return h;
  }();
  // The hook lives on between tests and may already hold codes, so the test looks for exactly one
  // more than before.
  const size_t before = hook->EnterCodes().size();
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  ASSERT_TRUE(rig.Enter());
  const std::vector<uint64_t> codes = hook->EnterCodes();
  ASSERT_EQ(before + 1, codes.size());
  EXPECT_EQ(10200u, codes.back());
}

TEST(RoomLogicRequestTest, RequiresTheRequestingStateAndMakesNoProcessorOtherwise) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  // The state is still EDWKROOM_NONE because nothing moved it to EDWKROOM_REQUESTING, which
  // ACloseWhileRequestingIsNoBreakup does by hand before its own Request.
  EXPECT_FALSE(rig.logic->Request(option.Get(), rig.request.get(), 0, 1));
  EXPECT_FALSE(rig.logic->GetCsProcessor());
  EXPECT_EQ(EDWKROOM_NONE, rig.logic->GetRoomState());
  EXPECT_TRUE(rig.sink->journal.Lines().empty());
}

TEST(RoomLogicRequestTest, EnterRaisesEachStateOnceAndFillsTheRoomRecord) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  ASSERT_TRUE(rig.Enter());
  EXPECT_EQ(rltest::kRoomId, rig.logic->GetRoomID());
  EXPECT_EQ(7u, rig.logic->GetLocation());
  // A second move to the same state returns it and raises nothing.
  EXPECT_EQ(EDWKROOM_IN_ROOM, rig.logic->SetRoomState(EDWKROOM_IN_ROOM));
  // A line reads old state, then new state. EDWKROOM_IN_ROOM is 3, so a repeated move that was
  // raised would add a third line.
  EXPECT_EQ((std::vector<std::string>{"state 0>1", "state 1>3"}), rig.sink->journal.Lines());
  // The processor uses the room record's tiny id, the session's.
  EXPECT_EQ(rltest::kSelfTinyId, rig.LastOf(kEnter).tinyId);
}

TEST(RoomLogicRequestTest, ExSdkRoomIdIsWidenedAndComputedOnce) {
  RoomLogicRig rig;
  nskyz::testservice::RoomEnterAnswer answer = nskyz::testservice::MinimalEnterAnswer();
  answer.exSdkRoomId = 0x80000001u;
  rig.server.SetScript(kEnter, RoomServer::AnswerEnter(answer));
  ASSERT_TRUE(rig.server.Start());
  ASSERT_TRUE(rig.Create({Loopback(rig.server.TcpPort())}));
  ASSERT_TRUE(rig.Enter());
  // The server's value forms the upper 32 bits and the room id the lower: 0x80000001 and 1001,
  // which is 0x3E9. The upper part has to be widened to 64 bits before it is shifted, or it would
  // be lost.
  EXPECT_EQ(0x80000001000003E9ull, rig.logic->GetExSDKRoomId());
  // Computed again from 2000 and 3, the id would be 0x00000003000007D0. The old value must come
  // back, so the first result is kept.
  rig.logic->SetRoomID(2000);
  rig.logic->GetRoomInfo()->SetExSDKRoomIdHigh(3);
  EXPECT_EQ(0x80000001000003E9ull, rig.logic->GetExSDKRoomId());
}

TEST(RoomLogicQuitTest, QuitGoesThroughQuittingWithTheSessionParked) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  // The answer is held until ReleaseHeld, which keeps the room in the quitting state long enough
  // to look at it.
  rig.server.SetScript(kQuit, RoomServer::Delay(RoomServer::AnswerQuit(0)));
  ASSERT_TRUE(rig.Enter());
  const uint32_t pooled = PoolSize();
  auto quit = rltest::New<rltest::QuitRecorder>();
  ASSERT_TRUE(rig.logic->Quit(QUIT_REASON_NORMAL, quit.get()));
  EXPECT_EQ(EDWKROOM_QUITTING, rig.logic->GetRoomState());
  // The pool holds one object more while the quit is under way, and returns to its earlier size
  // once the answer has been handled.
  EXPECT_EQ(pooled + 1, PoolSize());
  // Wait for the command to reach the server first; releasing earlier could find no answer held
  // yet.
  ASSERT_TRUE(rig.WaitForSubCmd(kQuit, 1));
  rig.server.ReleaseHeld();
  ASSERT_TRUE(rig.PollUntil([&] { return !quit->journal.Lines().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"result 0 reply some"}), quit->journal.Lines());
  EXPECT_EQ(EDWKROOM_NONE, rig.logic->GetRoomState());
  EXPECT_EQ(pooled, PoolSize());
  EXPECT_EQ((std::vector<std::string>{"state 0>1", "state 1>3", "state 3>4", "state 4>0"}),
            rig.sink->journal.Lines());
}

TEST(RoomLogicQuitTest, ReasonTwoWithACallbackLeavesAtOnceWithoutTheCommand) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  ASSERT_TRUE(rig.Enter());
  auto quit = rltest::New<rltest::QuitRecorder>();
  EXPECT_TRUE(rig.logic->Quit(QUIT_REASON_ERROR, quit.get()));
  // On the main thread the answer comes within the call.
  EXPECT_EQ((std::vector<std::string>{"result -2 reply none"}), quit->journal.Lines());
  EXPECT_EQ(EDWKROOM_NONE, rig.logic->GetRoomState());
  // Lets pending work finish before counting, so that 0 means the command was not sent and not
  // merely that it had not arrived yet.
  ASSERT_TRUE(rig.Settle());
  EXPECT_EQ(0u, rig.CountSubCmd(kQuit));
  EXPECT_EQ(0, rig.CountLog("AV_ASSERT_NO_MESSAGE"));
  // Outside the room nothing is left.
  EXPECT_FALSE(rig.logic->Quit(QUIT_REASON_NORMAL, quit.get()));
}

TEST(RoomLogicQuitTest, ReasonThreeWithoutACallbackSendsTheCommand) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  ASSERT_TRUE(rig.Enter());
  ASSERT_TRUE(rig.logic->Quit(QUIT_REASON_REDIRECT, nullptr));
  ASSERT_TRUE(rig.WaitForSubCmd(kQuit, 1));
  // Two big-endian 32-bit words: the reason, 3, and then 0.
  EXPECT_EQ(std::vector<uint8_t>({0, 0, 0, 3, 0, 0, 0, 0}), rig.LastOf(kQuit).body);
  // With no callback to report the end, the room state is the only sign that the quit has
  // completed.
  ASSERT_TRUE(rig.PollUntil([&] { return rig.logic->GetRoomState() == EDWKROOM_NONE; }));
}

TEST(RoomLogicBreakupTest, ACloseInTheRoomBreaksUpAndClearsTheStall) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  ASSERT_TRUE(rig.Enter());
  nskyz::av::CScopePtr<tagRoomInfo> room = rig.logic->GetRoomInfo();
  // Two decode ticks 30001 ms apart on the rig's clock mark the room as stalled. The first sets
  // the starting point and the second sees the gap.
  room->UpdateDecodeTick();
  rig.Advance(30001);
  room->UpdateDecodeTick();
  ASSERT_TRUE(room->IsDecodeStalled());
  ASSERT_TRUE(rig.server.Close(rig.Peer()));
  ASSERT_TRUE(rig.sink->journal.WaitCount("breakup", 1));
  EXPECT_FALSE(room->IsDecodeStalled());
}

TEST(RoomLogicBreakupTest, ACloseWhileRequestingIsNoBreakup) {
  RoomLogicRig rig;
  // The enter command is never answered, so the request is still open when the connection closes.
  rig.server.SetScript(kEnter, RoomServer::Withhold());
  ASSERT_TRUE(rig.server.Start());
  ASSERT_TRUE(rig.Create({Loopback(rig.server.TcpPort())}));
  nskyz::av::CScopePtr<tagDWKAbilityOption> option;
  option.Attach(new tagDWKAbilityOption());
  rig.logic->SetRoomState(EDWKROOM_REQUESTING);
  ASSERT_TRUE(rig.logic->Request(option.Get(), rig.request.get(), 0, 1));
  ASSERT_TRUE(rig.WaitForSubCmd(kEnter, 1));
  nskyz::av::CScopePtr<tagRoomInfo> room = rig.logic->GetRoomInfo();
  room->UpdateDecodeTick();
  rig.Advance(30001);
  room->UpdateDecodeTick();
  ASSERT_TRUE(rig.server.Close(rig.Peer()));
  // No server is left: the request fails.
  ASSERT_TRUE(rig.PollUntil([&] { return !rig.request->journal.Lines().empty(); }));
  EXPECT_EQ((std::vector<std::string>{"result -2 ret none room 0 type 0"}), rig.request->journal.Lines());
  EXPECT_EQ(EDWKROOM_NONE, rig.logic->GetRoomState());
  EXPECT_EQ(0u, rig.sink->journal.Count("breakup"));
  // The stall survives here, while a real break-up clears it. This shows that the break-up
  // handling did not run at all, beyond the missing event.
  EXPECT_TRUE(room->IsDecodeStalled());
}

TEST(RoomLogicArqTest, AResendRequestCarriesAtMostOneHundredRecords) {
  RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  std::vector<uint32_t> seqs(150);
  for (uint32_t i = 0; i < seqs.size(); ++i) seqs[i] = 1000 + i;
  // Without a processor nothing goes out, and that is no failure.
  EXPECT_TRUE(rig.logic->ARQRequest(0x77, 1, seqs.data(), 150));
  // A null list with a count is refused even though no processor exists, so the argument check
  // comes before the processor check.
  EXPECT_FALSE(rig.logic->ARQRequest(0x77, 1, nullptr, 3));
  ASSERT_TRUE(rig.Enter());
  // Sequences past the hundredth are left out and the call still reports success, so the result
  // does not tell the caller that the list was cut.
  EXPECT_TRUE(rig.logic->ARQRequest(0x77, 1, seqs.data(), 150));
  ASSERT_TRUE(rig.WaitForSubCmd(0x1A5, 1));
  const std::vector<uint8_t> body = rig.LastOf(0x1A5).body;
  // u16 count, count x {tiny id u64, flag u8, sequence u32}, u32 0.
  ASSERT_EQ(2u + 100u * 13u + 4u, body.size());
  EXPECT_EQ(0, body[0]);
  EXPECT_EQ(100, body[1]);
  // The id is big-endian, so its low byte is the last of the eight; the flag follows it.
  EXPECT_EQ(0x77, body[2 + 7]);
  EXPECT_EQ(1, body[2 + 8]);
  // Skips the count, 99 whole records and the last record's id and flag: 2 + 1287 + 9 = 1298. The
  // sequence there is 1099, the hundredth in the list.
  const size_t last = 2 + 99 * 13 + 9;
  EXPECT_EQ(1000u + 99u, static_cast<uint32_t>(body[last]) << 24 | body[last + 1] << 16 |
                             body[last + 2] << 8 | body[last + 3]);
}

}  // namespace
