// The room network processor against the loopback room server, over TCP and over UDP, on a clock
// the test moves: connection states and results, command replies, repeats, time-outs, removal,
// safe completions on the main thread, push acknowledgements and the receive dispatch.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/support/hex.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_pb_packet.h"
#include "tools/testservice/room/room_push_codec.h"
#include "tools/testservice/room/room_request_codec.h"

namespace {

using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPacketKind;
using nskyz::testservice::RoomPBHead;
using nskyz::testservice::RoomPeerEvent;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomReply;
using nskyz::testservice::RoomServer;
using sigtest::ClosedPort;
using sigtest::CountSubCmd;
using sigtest::Hex;
using sigtest::HexText;
using sigtest::NetworkImpl;
using sigtest::NetworkImplTestPeer;
using sigtest::ProcessorRig;
using sigtest::RecordingCallback;
using sigtest::ToHex;
using sigtest::WaitForSubCmd;

const std::vector<uint8_t> kFetchBody = {0, 0, 0, 7};
// A callback journals this body as "01 02 03 04", the text that many of the expected lines end
// with.
const std::vector<uint8_t> kReplyBody = {1, 2, 3, 4};

// Lines of a journal that start with `prefix`.
size_t CountPrefix(kyztest::Journal& j, const std::string& prefix) {
  size_t n = 0;
  // rfind with position 0 can match only at the start, so "push" counts push lines and not
  // "pbpush" ones, which need a count of their own.
  for (const std::string& l : j.Lines()) n += l.rfind(prefix, 0) == 0;
  return n;
}

int RecvBuffer(long long fd) {
  int size = 0;
  socklen_t len = sizeof size;
  getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_RCVBUF, &size, &len);
  return size;
}

class ProcessorTest : public ::testing::TestWithParam<bool> {
 protected:
  // The connection results are kept by NetworkImpl itself, not by one processor, so without the
  // reset an earlier test's failures would be counted here. The default script answers the
  // sub-commands that have no script of their own, with result 0 and kReplyBody.
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    recorder_ = &sigtest::ReportRecorder::Install();
    NetworkImpl::ResetConnRes();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, kReplyBody));
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    rig_.Destroy();
    kyz_test::PollAll();
  }

  bool Tcp() const { return GetParam(); }
  uint16_t Port() const { return Tcp() ? server_.TcpPort() : server_.UdpPort(); }
  bool Connected() { return rig_.Create(Port(), Tcp()) && rig_.Connect(); }

  void RoundTrip() { ASSERT_TRUE(rig_.RoundTrip()); }

  // The server's id of the client; over UDP the server knows it once a datagram came.
  int PeerId() {
    if (!Tcp()) RoundTrip();
    EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected));
    return server_.PeerEvents().front().peer;
  }

  sigtest::SignalTestEnv env_;  // no impairment file, the log readable
  sigtest::ReportRecorder* recorder_ = nullptr;
  RoomServer server_;
  ProcessorRig rig_;
};

std::string TransportName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; }

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, ProcessorTest, ::testing::Bool(), TransportName);

// What only a connection has: a refused connect and a close.
class TcpProcessorTest : public ProcessorTest {};

// Test cases belong to the suite they name, so those of ProcessorTest are not run again here. This
// suite takes only the value true, which is why its tests may pass true to Create directly.
INSTANTIATE_TEST_SUITE_P(TcpOnly, TcpProcessorTest, ::testing::Values(true), TransportName);

TEST_P(ProcessorTest, ConnectGoesFromClosedThroughConnectingToConnected) {
  ASSERT_TRUE(rig_.Create(Port(), Tcp()));
  EXPECT_EQ(EDWKCS_STATE_CLOSED, rig_.processor->GetCsState());
  ASSERT_TRUE(rig_.Connect());
  // In the journal 0 is closed, 1 connecting and 2 connected.
  EXPECT_EQ((std::vector<std::string>{"state 0>1", "state 1>2"}), rig_.sink->journal.Lines());

  // Each variable starts with a value the call must change, so an output left unwritten fails the
  // checks.
  bool connected = false;
  bool overTcp = !Tcp();
  uint8_t failedTcp = 9;
  uint8_t failedUdp = 9;
  NetworkImpl::GetConnRes(connected, overTcp, failedTcp, failedUdp);
  EXPECT_TRUE(connected);
  EXPECT_EQ(Tcp(), overTcp);
  EXPECT_EQ(0, failedTcp);
  EXPECT_EQ(0, failedUdp);

  // Reporting: the processor's own path, the connect node, and where it connected.
  EXPECT_EQ(std::vector<int>{NetworkImpl::kNodePathRoomConnection}, recorder_->Resets());
  EXPECT_EQ(1u, recorder_->CountNode(20000, 20000, 0));
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10902, 0));
  const auto info = recorder_->ConnectInfo();
  EXPECT_EQ(htonl(INADDR_LOOPBACK), info.at(nskyz::av::kConnectServerIp));
  EXPECT_EQ(Port(), info.at(nskyz::av::kConnectServerPort));
  EXPECT_EQ(1u, info.at(nskyz::av::kConnectLinkType));
  EXPECT_EQ(1, env_.CountLog("*******************Channel connected successfully.*******************"));

  // A second connect while connected changes nothing.
  rig_.processor->Connect();
  RoundTrip();
  EXPECT_EQ(2u, rig_.sink->journal.Lines().size());
}

TEST_P(TcpProcessorTest, RefusedConnectReturnsToClosedAndCountsOnlyTcp) {
  ASSERT_TRUE(rig_.Create(ClosedPort(), true));
  EXPECT_FALSE(rig_.Connect());
  EXPECT_EQ((std::vector<std::string>{"state 0>1", "state 1>0"}), rig_.sink->journal.Lines());
  EXPECT_EQ(EDWKCS_STATE_CLOSED, rig_.processor->GetCsState());
  bool connected = true;
  bool overTcp = false;
  uint8_t failedTcp = 0;
  uint8_t failedUdp = 0;
  NetworkImpl::GetConnRes(connected, overTcp, failedTcp, failedUdp);
  EXPECT_FALSE(connected);
  EXPECT_TRUE(overTcp);
  // The refusal is counted only for the transport that was tried, and overTcp names that transport
  // although nothing connected.
  EXPECT_EQ(1, failedTcp);
  EXPECT_EQ(0, failedUdp);
  EXPECT_EQ(0u, recorder_->CountNode(10000, 10902, 0));
}

// The wait is 250 ms after two breaks in a row and doubles with each further one up to 4000 ms: 3
// breaks give 500, 4 give 1000, 5 give 2000, 6 and 7 give 4000. A refused connect counts as a
// break.
TEST_P(TcpProcessorTest, ConnectsAfterRepeatedBreaksWaitADoublingBackOffOnTheRoomClock) {
  ASSERT_TRUE(rig_.Create(ClosedPort(), true));
  EXPECT_FALSE(rig_.Connect());  // the first two breaks are retried at once
  EXPECT_FALSE(rig_.Connect());
  size_t attempts = 2;
  for (uint64_t wait : {250, 500, 1000, 2000, 4000, 4000}) {
    rig_.processor->Connect();
    ++attempts;
    ASSERT_TRUE(rig_.sink->journal.WaitCount("state 0>1", attempts));
    // One millisecond short of the wait the attempt must still be held back; the last millisecond
    // below lets it go and fail. The turn run on the task gives a timer that came due too early
    // its chance to show.
    rig_.Advance(wait - 1);
    ASSERT_TRUE(NetworkImplTestPeer::RunOnTaskAndWait(rig_.Impl(), [](NetworkImpl&) {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a connect made now would fail by then
    EXPECT_EQ(EDWKCS_STATE_CONNECTING, rig_.processor->GetCsState()) << "waiting " << wait;
    // `attempts` already counts the connect under way, so one fewer has failed so far: 2 in the
    // first pass, with attempts at 3.
    EXPECT_EQ(attempts - 1, rig_.sink->journal.Count("state 1>0")) << "waiting " << wait;
    rig_.Advance(1);
    ASSERT_TRUE(rig_.sink->journal.WaitCount("state 1>0", attempts)) << "waiting " << wait;
  }
  EXPECT_EQ(1, env_.CountLog("Channel Connect after 2 breaks in a row: waiting 250 ms"));
  // The limit is reached twice, after 6 and after 7 breaks, and the two messages together must
  // make 2.
  EXPECT_EQ(2, env_.CountLog("Channel Connect after 7 breaks in a row: waiting 4000 ms") +
                   env_.CountLog("Channel Connect after 6 breaks in a row: waiting 4000 ms"));
}

TEST_P(TcpProcessorTest, ServerCloseReturnsToClosedAndCompletesPendingCommandsOnce) {
  server_.SetScript(0x0B, RoomServer::Withhold());
  ASSERT_TRUE(Connected());
  auto first = sigtest::NewCallback();
  auto second = sigtest::NewCallback();
  // The two commands cover both framings and both ways of completing: `first` is binary and
  // completes on the network task, `second` uses the PB framing and completes on the main thread.
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, false, false, first.get()));
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, true, true, second.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, 0x0B, 2));
  ASSERT_TRUE(server_.Close(PeerId()));

  // No clock moves: the closed channel's commands end with it.
  ASSERT_TRUE(rig_.sink->journal.WaitCount("state 2>0", 1));
  // The result and the missing reply are the same as for a time-out. `first` needs only waiting,
  // while `second` needs the main-thread queue polled before its callback runs.
  ASSERT_TRUE(first->journal.WaitCount("result -2 reply none", 1));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return second->journal.Count("result -2 reply none") == 1; }));
  EXPECT_EQ(0u, NetworkImplTestPeer::PendingCount(rig_.Impl()));
  EXPECT_EQ(EDWKCS_STATE_CLOSED, rig_.processor->GetCsState());

  // Nothing more arrives later: not on the clock, not from the channel.
  for (int i = 0; i < 4; ++i) rig_.Advance(1000);
  auto refused = sigtest::NewCallback();
  EXPECT_FALSE(rig_.Send(0x0B, 0x0C, kFetchBody, false, false, refused.get()));
  kyz_test::PollAll();
  // Four periods have passed, one more than an unanswered command takes to time out, so a second
  // completion would show here.
  EXPECT_EQ(1u, first->journal.Lines().size());
  EXPECT_EQ(1u, second->journal.Lines().size());
}

TEST_P(ProcessorTest, ReceiveBufferIsRaisedTo512KiBUnlessLarger) {
  // What the kernel reports for the processor's request, measured on a socket of our own.
  const int probe = socket(AF_INET, Tcp() ? SOCK_STREAM : SOCK_DGRAM, 0);
  // The kernel may double or cap the size asked for, as Linux does, so the expected figure is
  // measured and not taken from the constant.
  const int ask = NetworkImpl::kRecvBufferBytes;
  setsockopt(probe, SOL_SOCKET, SO_RCVBUF, &ask, sizeof ask);
  const int raised = RecvBuffer(probe);
  close(probe);

  ASSERT_TRUE(Connected());
  EXPECT_EQ(raised, RecvBuffer(NetworkImplTestPeer::Channel(rig_.Impl())->NativeSocket()));

  const int small = socket(AF_INET, SOCK_STREAM, 0);
  const int quarter = 0x20000;  // the kernel reports 256 KiB for it
  setsockopt(small, SOL_SOCKET, SO_RCVBUF, &quarter, sizeof quarter);
  ASSERT_LT(RecvBuffer(small), NetworkImpl::kRecvBufferBytes);
  EXPECT_TRUE(NetworkImplTestPeer::RaiseRecvBuffer(small));
  EXPECT_EQ(raised, RecvBuffer(small));
  close(small);

  const int large = socket(AF_INET, SOCK_STREAM, 0);
  const int mib = NetworkImpl::kRecvBufferBytes + 1;  // about 1 MiB as reported, and not what the rule asks
  setsockopt(large, SOL_SOCKET, SO_RCVBUF, &mib, sizeof mib);
  const int before = RecvBuffer(large);
  if (before < NetworkImpl::kRecvBufferBytes) {
    // GTEST_SKIP returns from the test, so the socket is closed first, and this part comes last,
    // after the other checks have run.
    close(large);
    GTEST_SKIP() << "the kernel caps receive buffers below 512 KiB (net.core.rmem_max)";
  }
  EXPECT_TRUE(NetworkImplTestPeer::RaiseRecvBuffer(large));
  // A second request for kRecvBufferBytes would show: Linux reports twice the size set, so 524289
  // bytes read back as 1048578 and 524288 as 1048576.
  EXPECT_EQ(before, RecvBuffer(large));
  close(large);
}

TEST_P(ProcessorTest, SendBeforeConnectedIsRefusedAndNeverCallsBack) {
  ASSERT_TRUE(rig_.Create(Port(), Tcp()));
  auto callback = sigtest::NewCallback();
  EXPECT_FALSE(rig_.Send(0x0B, 0x0C, kFetchBody, false, false, callback.get()));
  // The same refusal for the PB framing with main-thread completion, and below for a command
  // handed to the processor without the rig's Send.
  EXPECT_FALSE(rig_.Send(0x403, 0x404, kFetchBody, true, true, callback.get()));
  auto send = sigtest::MakeSend(0x0B, 0x0C, kFetchBody);
  EXPECT_FALSE(rig_.processor->SendCsCmd(send.Get(), nullptr, false, callback.get()));
  ASSERT_TRUE(rig_.Connect());
  RoundTrip();
  kyz_test::PollAll();
  EXPECT_TRUE(callback->journal.Lines().empty());
  EXPECT_EQ(0u, CountSubCmd(server_, 0x0B));
  EXPECT_EQ(0u, CountSubCmd(server_, 0x403));
}

TEST_P(ProcessorTest, UnansweredCommandTimesOutOnceAfterThreeTriesAndALateReplyIsDropped) {
  server_.SetScript(0x0B, RoomServer::Delay(RoomServer::AnswerGeneric(0, kReplyBody)));
  ASSERT_TRUE(Connected());
  auto callback = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, false, false, callback.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, 0x0B, 1));
  // Each try waits for one period of the moved clock.
  for (size_t tries = 2; tries <= 3; ++tries) {
    rig_.Advance(1000);
    ASSERT_TRUE(WaitForSubCmd(server_, 0x0B, tries));
  }
  EXPECT_TRUE(callback->journal.Lines().empty());
  // The third period ends the command: tries at 0, 1000 and 2000 ms, time-out at 3000 ms, with -2
  // and no reply.
  rig_.Advance(1000);
  ASSERT_TRUE(callback->journal.WaitCount("result -2 reply none", 1));
  const std::vector<RoomPacket> got = server_.Received();
  std::vector<std::vector<uint8_t>> copies;
  for (const RoomPacket& p : got) {
    if (p.subCmd == 0x0B) copies.push_back(p.raw);
  }
  ASSERT_EQ(3u, copies.size());
  // A resend carries the same bytes, sequence included, so the server's replies to all three tries
  // belong to the one command.
  EXPECT_EQ(copies[0], copies[1]);
  EXPECT_EQ(copies[0], copies[2]);

  // The three held replies come now; each is a repeat.
  EXPECT_EQ(3u, server_.ReleaseHeld());
  RoundTrip();
  rig_.Advance(1000);
  RoundTrip();
  EXPECT_EQ(1u, callback->journal.Lines().size());
  // A late reply must not be taken for a server push either, although no command is waiting for it
  // any more.
  EXPECT_EQ(0u, CountPrefix(rig_.sink->journal, "push"));
  EXPECT_EQ(3u, CountSubCmd(server_, 0x0B));
}

TEST_P(ProcessorTest, RepeatedReplyCompletesOnceInBothFramings) {
  server_.SetScript(0x0B, RoomServer::Repeat(RoomServer::AnswerGeneric(0, kReplyBody), 2));
  server_.SetScript(0x403, RoomServer::Repeat(RoomServer::AnswerGeneric(0, {0xC2, 0x02, 0x00}), 2));
  ASSERT_TRUE(Connected());
  auto binary = sigtest::NewCallback();
  auto pb = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, false, false, binary.get()));
  ASSERT_TRUE(rig_.Send(0x403, 0x404, {0xC2, 0x02, 0x02, 0x08, 0x00}, true, false, pb.get()));
  ASSERT_TRUE(binary->journal.WaitCount("result 0 reply 0xC ret 0 body 01 02 03 04", 1));
  ASSERT_TRUE(pb->journal.WaitCount("result 0 reply 0x404 ret 0 body C2 02 00", 1));
  // By the time this is answered the second copies have come in, so the counts below cover them.
  RoundTrip();
  EXPECT_EQ(1u, binary->journal.Lines().size());
  EXPECT_EQ(1u, pb->journal.Lines().size());
  EXPECT_EQ(0u, CountPrefix(rig_.sink->journal, "push"));
  EXPECT_EQ(0u, CountPrefix(rig_.sink->journal, "pbpush"));
}

TEST_P(ProcessorTest, ReplyAfterRemovingTheCallbackReachesTheSinkAsAPush) {
  server_.SetScript(0x403, RoomServer::Delay(RoomServer::AnswerGeneric(0, {0xC2, 0x02, 0x00})));
  ASSERT_TRUE(Connected());
  auto callback = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x403, 0x404, {0xC2, 0x02, 0x02, 0x08, 0x00}, true, false, callback.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, 0x403, 1));
  const uint32_t seq = server_.Received().back().seq;
  // Null is refused, while a callback with no command left still gives true, so the result does
  // not tell whether anything was removed.
  EXPECT_FALSE(rig_.processor->RemoveCsCmdCallback(nullptr));
  EXPECT_TRUE(rig_.processor->RemoveCsCmdCallback(callback.get()));
  EXPECT_TRUE(rig_.processor->RemoveCsCmdCallback(callback.get()));  // nothing left: still true

  // Removed: no resend on the clock.
  rig_.Advance(1000);
  RoundTrip();
  EXPECT_EQ(1u, CountSubCmd(server_, 0x403));

  EXPECT_EQ(1u, server_.ReleaseHeld());
  // With its command removed the reply matches nothing and goes the way of a push, under the
  // request's own sequence. The time-out test differs: there the command ended by itself and its
  // late replies are dropped.
  ASSERT_TRUE(rig_.sink->journal.WaitCount("pbpush 0x404 seq " + std::to_string(seq) + " body C2 02 00", 1));
  kyz_test::PollAll();
  EXPECT_TRUE(callback->journal.Lines().empty());
}

TEST_P(ProcessorTest, SafeCompletionRunsOnlyInTheNextPollOnTheMainThread) {
  // A server result of 5 shows the two figures apart: `result` stays 0 because a reply came, and
  // `ret` is what the server answered.
  server_.SetScript(0x0F, RoomServer::AnswerGeneric(5, kReplyBody));
  ASSERT_TRUE(Connected());
  auto safe = sigtest::NewCallback();
  auto failed = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, false, true, safe.get()));
  ASSERT_TRUE(rig_.Send(0x0F, 0x10, kFetchBody, false, true, failed.get()));
  RoundTrip();  // answered after both: their completions wait in the main-thread queue now
  EXPECT_TRUE(safe->journal.Lines().empty());
  EXPECT_TRUE(failed->journal.Lines().empty());
  // The reply has arrived with its result, but the statistics are written only when the completion
  // runs.
  EXPECT_EQ(0u, recorder_->ConnectInfo().count(nskyz::av::kConnectLastCmdResult));

  kyz_test::PollAll();
  EXPECT_EQ((std::vector<std::string>{"result 0 reply 0xC ret 0 body 01 02 03 04"}), safe->journal.Lines());
  EXPECT_EQ(std::this_thread::get_id(), safe->LastThread());
  EXPECT_EQ((std::vector<std::string>{"result 0 reply 0x10 ret 5 body 01 02 03 04"}),
            failed->journal.Lines());
  // The last non-zero command result goes to the statistics.
  EXPECT_EQ(5u, recorder_->ConnectInfo().at(nskyz::av::kConnectLastCmdResult));
}

TEST_P(ProcessorTest, EnterAndQuitCommandsRecordTheirProgressNodes) {
  ASSERT_TRUE(Connected());
  auto enter = sigtest::NewCallback();
  auto quit = sigtest::NewCallback();
  // Sent with main-thread completion, so its line appears only through the polling below; the quit
  // command completes on the network task and can simply be waited for.
  ASSERT_TRUE(rig_.Send(0x109, 0x10A, {0x08, 0x01}, true, true, enter.get()));
  ASSERT_TRUE(rig_.Send(0x11, 0x12, {0, 0, 0, 0, 0, 0, 0, 0}, false, false, quit.get()));
  ASSERT_TRUE(quit->journal.WaitCount("result 0 reply 0x12 ret 0 body 01 02 03 04", 1));
  ASSERT_TRUE(kyz_test::PollUntil([&] { return enter->journal.Lines().size() == 1; }));
  EXPECT_EQ("result 0 reply 0x10A ret 0 body 01 02 03 04", enter->journal.Lines()[0]);
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10903, 0));
  EXPECT_EQ(1u, recorder_->CountNode(10000, 10904, 0));
  EXPECT_EQ(1u, recorder_->CountNode(40000, 40101, 0));
  EXPECT_EQ(1u, recorder_->CountNode(40000, 40102, 0));
  // The enter reply's local handling was timed: its arrival, then its completion on the main thread.
  EXPECT_EQ((std::vector<std::string>{"begin", "end"}), recorder_->Marks());

  // Set and read without a processor: the values belong to the class, and setting them also passes
  // them on to the statistics.
  NetworkImpl::SetClientConnInfo(0x0A000001, 4321);
  uint32_t ip = 0;
  uint16_t port = 0;
  NetworkImpl::GetClientConnInfo(ip, port);
  EXPECT_EQ(0x0A000001u, ip);
  EXPECT_EQ(4321, port);
  EXPECT_EQ(0x0A000001u, recorder_->ConnectInfo().at(nskyz::av::kConnectClientIp));
  EXPECT_EQ(4321u, recorder_->ConnectInfo().at(nskyz::av::kConnectClientPort));
}

TEST_P(ProcessorTest, RepliesMatchByTheLow16BitsOfSubCommandAndSequence) {
  server_.SetScript(0x403, [](RoomReply& r) {
    RoomPBHead head;
    // Bits above the low 16 are set on purpose: a request with sequence 5 is answered with
    // 0x30005, and 0x404 becomes 0x10404. Both must still find their command.
    head.seq = r.packet().seq | 0x30000;
    head.subCmd = 0x404 | 0x10000;
    head.result = 0;
    r.Send(nskyz::testservice::EncodeRoomPBPacket(head, {0xC2, 0x02, 0x00}));
  });
  server_.SetScript(0x0B, [](RoomReply& r) {
    r.Send(nskyz::testservice::EncodeRoomResponse(r.packet().seq | 0x50000, 0x0C, r.packet().tinyId, 0, "",
                                                  kReplyBody));
  });
  ASSERT_TRUE(Connected());
  auto pb = sigtest::NewCallback();
  auto binary = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x403, 0x404, {0xC2, 0x02, 0x02, 0x08, 0x00}, true, false, pb.get()));
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, false, false, binary.get()));
  EXPECT_TRUE(pb->journal.WaitCount("result 0 reply 0x404 ret 0 body C2 02 00", 1));
  EXPECT_TRUE(binary->journal.WaitCount("result 0 reply 0xC ret 0 body 01 02 03 04", 1));
  EXPECT_EQ(0u, CountPrefix(rig_.sink->journal, "pbpush"));
}

TEST_P(ProcessorTest, PushAcknowledgementsGoOutOnceInBothFramings) {
  ASSERT_TRUE(Connected());
  // The sink answers pushes through the processor with the one-byte body AA; it is told so before
  // the first push, so that none goes unanswered.
  rig_.sink->AcknowledgeWith(rig_.processor.get(), {0xAA});
  const int peer = PeerId();

  const uint32_t seq = server_.Push(peer, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId, {0x06});
  ASSERT_NE(0u, seq);
  RoomPBHead head;
  head.subCmd = 0x14F;
  head.tinyId = sigtest::kSelfTinyId;
  head.roomId = sigtest::kRoomId;
  const uint32_t pbSeq = server_.PushPB(peer, head, {0xC2, 0x01, 0x00});
  ASSERT_NE(0u, pbSeq);
  ASSERT_TRUE(rig_.sink->journal.WaitCount("acked", 2));
  EXPECT_EQ(1u, rig_.sink->journal.Count("push 0x62 seq " + std::to_string(seq) + " body 06"));
  EXPECT_EQ(1u, rig_.sink->journal.Count("pbpush 0x14F seq " + std::to_string(pbSeq) + " body C2 01 00"));

  // Copies the packets of one kind. It takes the list as an argument because WaitFor hands its
  // predicate the list, while `acks` asks the server anew on each call.
  auto of = [](const std::vector<RoomPacket>& got, RoomPacketKind kind) {
    std::vector<RoomPacket> found;
    for (const RoomPacket& p : got) {
      if (p.kind == kind) found.push_back(p);
    }
    return found;
  };
  auto acks = [&](RoomPacketKind kind) { return of(server_.Received(), kind); };
  ASSERT_TRUE(server_.WaitFor([&](const std::vector<RoomPacket>& got, const std::vector<RoomPeerEvent>&) {
    return of(got, RoomPacketKind::kPushAck).size() == 1 && of(got, RoomPacketKind::kPBPushAck).size() == 1;
  }));
  // The binary acknowledgement byte for byte: the push's sequence, 0x63, own tiny id, room,
  // location, result 1, the body.
  char seqHex[16];
  snprintf(seqHex, sizeof seqHex, "%02X %02X %02X %02X", seq >> 24, (seq >> 16) & 0xFF, (seq >> 8) & 0xFF,
           seq & 0xFF);
  // The length 00 1F is 31 and counts the whole packet: 1 + 2 + 4 + 2 + 8 + 4 + 4 + 4 bytes before
  // the body, 1 for the body and 1 for the closing 03.
  EXPECT_EQ(HexText("02 00 1F " + std::string(seqHex) +
                    " 00 63 11 22 33 44 55 66 77 88 00 00 03 E9 00 00 00 07 00 00 00 01 AA 03"),
            ToHex(acks(RoomPacketKind::kPushAck)[0].raw));
  const RoomPacket pbAck = acks(RoomPacketKind::kPBPushAck)[0];
  EXPECT_EQ(pbSeq, pbAck.seq);
  // As with 0x62 and 0x63, the acknowledgement's sub-command is one above that of the push: 0x14F
  // becomes 0x150.
  EXPECT_EQ(0x150u, pbAck.subCmd);
  EXPECT_TRUE(pbAck.hasResult);
  EXPECT_EQ(1, pbAck.result);
  EXPECT_EQ("AA", ToHex(pbAck.body));
  EXPECT_EQ(sigtest::kSelfTinyId, pbAck.tinyId);
  EXPECT_EQ(sigtest::kRoomId, pbAck.roomId);

  // One try, no time-out: later periods resend nothing and report nothing.
  for (int i = 0; i < 3; ++i) {
    rig_.Advance(1000);
    RoundTrip();
  }
  EXPECT_EQ(1u, acks(RoomPacketKind::kPushAck).size());
  EXPECT_EQ(1u, acks(RoomPacketKind::kPBPushAck).size());
  // Three periods would be enough for an ordinary command to be resent twice and time out.
  EXPECT_EQ(0, env_.CountLog("OnTimeOut()"));
}

TEST_P(ProcessorTest, ReceiveDispatchDropsShortMediaAndMalformedPacketsAndKeepsConnected) {
  ASSERT_TRUE(Connected());
  const int peer = PeerId();
  // A version 2 media packet from the server (0x1A4) whose payload is too short for a media head,
  // a push too short for any binary framing,
  // and (over UDP, where a datagram is a packet) a packet of no framing at all.
  std::vector<uint8_t> media =
      Hex("02 00 32 0A 0B 0C 0D 01 A4 11 22 33 44 55 66 77 88 00 00 03 E9 00 00 00 07 12 34 "
          "00 00 00 01 00 01 12 34 01 00 00 00 09 00 06 00 01 00 02 AB CD EE 03");
  ASSERT_TRUE(server_.SendRaw(peer, media));
  // The length 0x0A is right for these 10 bytes, so the packet is cut out of the TCP stream
  // correctly and is refused only for being short.
  ASSERT_TRUE(server_.SendRaw(peer, Hex("02 00 0A 00 00 00 01 00 62 03")));
  if (!Tcp()) {
    // Only the first byte differs from the packet before: 05 in place of 02, which is enough to
    // fit no framing.
    ASSERT_TRUE(server_.SendRaw(peer, Hex("05 00 0A 00 00 00 01 00 62 03")));
  }
  // A push for someone else is refused by the coder.
  ASSERT_NE(0u, server_.Push(peer, 0x62, 0x99, sigtest::kRoomId, {0x06}));
  // A good push sent last works as a marker: once it is in the journal the packets before it have
  // been dealt with, and the counts below are final.
  const uint32_t seq = server_.Push(peer, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId, {0x07});
  ASSERT_TRUE(rig_.sink->journal.WaitCount("push 0x62 seq " + std::to_string(seq) + " body 07", 1));
  EXPECT_EQ(1u, CountPrefix(rig_.sink->journal, "push"));
  EXPECT_EQ(0u, CountPrefix(rig_.sink->journal, "stream"));
  EXPECT_EQ(EDWKCS_STATE_CONNECTED, rig_.processor->GetCsState());
  // The media packet was read all the same: a version 2 packet from the server allows the sender.
  EXPECT_TRUE(rig_.processor->CanStartUDT(true));
}

TEST_P(ProcessorTest, MergedPacketsEnterTheReceivePath) {
  ASSERT_TRUE(rig_.Create(Port(), Tcp()));
  const std::vector<uint8_t> push =
      nskyz::testservice::EncodeRoomPush(0x10077, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId, {0x06});
  // Refused while not connected, and not remembered: the same bytes are accepted as new after the
  // connect.
  EXPECT_FALSE(rig_.processor->RecvMergedPacket(push.data(), static_cast<uint32_t>(push.size())));
  ASSERT_TRUE(rig_.Connect());
  EXPECT_TRUE(rig_.processor->RecvMergedPacket(push.data(), static_cast<uint32_t>(push.size())));
  // The sequence is shown whole, as 65655, not cut to its low 16 bits.
  ASSERT_TRUE(rig_.sink->journal.WaitCount("push 0x62 seq " + std::to_string(0x10077) + " body 06", 1));
  // The same bytes again are a repeat.
  EXPECT_TRUE(rig_.processor->RecvMergedPacket(push.data(), static_cast<uint32_t>(push.size())));
  const uint8_t junk[] = {0x07, 0x00};
  // Bytes of no known framing give false, whereas the repeat above gives true although nothing is
  // passed on to the sink.
  EXPECT_FALSE(rig_.processor->RecvMergedPacket(junk, sizeof junk));
  RoundTrip();
  EXPECT_EQ(1u, CountPrefix(rig_.sink->journal, "push"));
}

TEST_P(ProcessorTest, ReleasedProcessorDropsItsPendingCommandsWithoutCompletion) {
  server_.SetScript(0x0B, RoomServer::Withhold());
  ASSERT_TRUE(Connected());
  auto callback = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x0B, 0x0C, kFetchBody, false, true, callback.get()));
  ASSERT_TRUE(WaitForSubCmd(server_, 0x0B, 1));
  rig_.Destroy();
  // The one reference left is not the processor's: it has let go of its sink.
  EXPECT_EQ(1, rig_.sink->Refs());
  kyz_test::PollAll();
  // Unlike a close by the server, which completes pending commands with -2, a release drops them,
  // and the poll finds no completion queued.
  EXPECT_TRUE(callback->journal.Lines().empty());
}

TEST(ReportHook, TwoSecondReportBodiesReachTheInstalledHook) {
  // Installing gives a recorder without the earlier tests' records, which the exact counts below
  // need.
  sigtest::ReportRecorder& recorder = sigtest::ReportRecorder::Install();
  // The length is passed separately because the second byte is 0, which would end a C string.
  EXPECT_TRUE(nskyz::av::AVReportHook::WritePBDate("test", 1, "\x1a\x00", 2));
  ASSERT_EQ(1u, recorder.Reports().size());
  EXPECT_EQ("test", recorder.Reports()[0].name);
  EXPECT_EQ(1, recorder.Reports()[0].kind);
  EXPECT_EQ(std::string("\x1a\x00", 2), recorder.Reports()[0].bytes);
  nskyz::av::AVReportHook::Install(nullptr);
  // Without a hook a write returns false, and the reset below reaches no one; the recorder itself
  // is still there to be checked.
  EXPECT_FALSE(nskyz::av::AVReportHook::WritePBDate("test", 1, "\x1a", 1));
  nskyz::av::AVReportHook::ResetNode(10000);
  EXPECT_TRUE(recorder.Resets().empty());
}

}  // namespace
