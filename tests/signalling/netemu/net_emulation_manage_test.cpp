// "injury_config.xml" and the impairment manager: the file table, the schedule of steps on a clock
// the test moves, the bounded path join, the reader's number rules, and a processor's datagrams
// through the impairment against the loopback server in both directions.
#include "signalling/netemu/net_emulation_manage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "signalling/framing/generic_cmd_codec.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "support/sched_test_support.h"
#include "support/thread_test_support.h"

namespace {

using nskyz::av::CNetEmulationManage;
using nskyz::av::ConvertFromString;
using nskyz::av::NetEmulationConfig;
using nskyz::av::NetInfo;
using nskyz::av::SpliteString;
using nskyz::testservice::RoomPacket;
using nskyz::testservice::RoomPeerEvent;
using nskyz::testservice::RoomPeerEventKind;
using nskyz::testservice::RoomServer;

// One impairment block: the values const_injury and every step carry.
std::string Values(const std::string& drop, const std::string& interval, const std::string& positions,
                   const std::string& extra = "<delay>0</delay><jitter>0</jitter><throttle>0</throttle>") {
  // The arguments are text rather than numbers, so a case can write values such as 150 or 0x10 as
  // a file might hold them. A case passes its own extra to leave out an element or to set the
  // delay and the throttle.
  return "<random_drop>" + drop + "</random_drop>" + extra + "<continuous_drop><interval_num>" + interval +
         "</interval_num><drop_num>" + positions + "</drop_num></continuous_drop>";
}

std::string File(const std::string& head, const std::string& fixed, const std::string& steps = "") {
  // change_injury is written even without steps, because a file that lacks it is ineffective; the
  // case without it builds its XML by hand.
  return "<?xml version=\"1.0\"?><injury>" + head + "<const_injury>" + fixed +
         "</const_injury><change_injury>" + steps + "</change_injury></injury>";
}

std::string Step(const std::string& time, const std::string& drop) {
  return "<injury_step><time>" + time + "</time>" + Values(drop, "0", "0") + "</injury_step>";
}

// The delegate owns each buffer it is handed and has to release it with free. Only the first byte
// is kept, which is the number Send puts there.
class Collector : public nskyz::av::INetEmulationDelegate {
 public:
  void SendDataEx(uint8_t* data, uint32_t) override {
    sent.push_back(data[0]);
    free(data);
  }
  void RecvDataEx(uint8_t* data, uint32_t) override {
    received.push_back(data[0]);
    free(data);
  }
  std::vector<int> sent;
  std::vector<int> received;
};

class NetEmulationManageTest : public ::testing::Test {
 protected:
  std::unique_ptr<CNetEmulationManage> Load(const std::string& xml) {
    // The file has to be written first, because the manager reads it while it is created. The
    // clock is set before the first datagram, which starts the schedule. The collector is a
    // fixture member and so outlives the manager, a local of the test.
    env_.WriteInjuryFile(xml);
    std::unique_ptr<CNetEmulationManage> m(CNetEmulationManage::GreateInstance());
    m->SetClocks(clock_.Source());
    m->SetEmulationDelegate(&collector_);
    return m;
  }
  void Send(CNetEmulationManage& m, int n) {
    uint8_t d[4] = {static_cast<uint8_t>(n), 0, 0, 0};
    m.SendStream(d, sizeof d);
  }

  sigtest::SignalTestEnv env_;
  kyz_test::FakeClock clock_{1000000};
  Collector collector_;
};

TEST_F(NetEmulationManageTest, FileTable) {
  struct Case {
    const char* what;
    std::string xml;  // empty: no file
    uint32_t type;
    bool send;
    bool recv;
  } cases[] = {
      {"no file", "", 0, false, false},
      {"type 1 without a direction impairs sending",
       File("<injury_type>1</injury_type>", Values("0", "0", "0")), 1, true, false},
      {"direction 1 impairs receiving",
       File("<injury_type>1</injury_type><injury_direction>1</injury_direction>", Values("0", "0", "0")), 1,
       false, true},
      {"no throttle makes the file ineffective",
       File("<injury_type>1</injury_type>", Values("0", "0", "0", "<delay>0</delay><jitter>0</jitter>")), 0,
       false, false},
      {"no change_injury",
       "<i><injury_type>1</injury_type><const_injury>" + Values("0", "0", "0") + "</const_injury></i>", 0,
       false, false},
      {"no injury_type", File("", Values("0", "0", "0")), 0, false, false},
      {"type 0", File("<injury_type>0</injury_type>", Values("0", "0", "0")), 0, false, false},
      {"not XML", "injury_type=1", 0, false, false},
      {"type 2 whose steps all last 0 s",
       File("<injury_type>2</injury_type>", Values("0", "0", "0"), Step("0", "10") + Step("0", "20")), 0,
       false, false},
      {"type 2 without steps", File("<injury_type>2</injury_type>", Values("0", "0", "0")), 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((env_.ConfigDir() + "/injury_config.xml").c_str());
    std::unique_ptr<CNetEmulationManage> m =
        c.xml.empty() ? std::unique_ptr<CNetEmulationManage>(CNetEmulationManage::GreateInstance())
                      : Load(c.xml);
    EXPECT_EQ(c.send, m->IsUseInjury(0));
    EXPECT_EQ(c.recv, m->IsUseInjury(1));
    EXPECT_FALSE(m->IsUseInjury(2));
  }
}

TEST_F(NetEmulationManageTest, FixedValuesReachTheEmulator) {
  auto m =
      Load(File("<injury_type>1</injury_type>",
                Values("150", "5", "2,5", "<delay>0</delay><jitter>0</jitter><throttle>0x10</throttle>")));
  EXPECT_EQ(100u, m->GetEmulation()->GetDropRate());  // 150 read back as 100
  EXPECT_EQ(0u, m->GetEmulation()->GetBandWidth());   // "0x10" reads as 0
  EXPECT_EQ(1, env_.CountLog("INFO. NetEmulation FixInjury Enable."));
}

TEST_F(NetEmulationManageTest, DropListTwoAndFiveOfFive) {
  auto m = Load(File("<injury_type>1</injury_type>", Values("0", "5", "2,5")));
  EXPECT_EQ((std::vector<uint32_t>{2, 5}), m->GetNetInfo().stValues.vecDropNum);
  for (int n = 1; n <= 10; ++n) Send(*m, n);
  // Positions count from 1 within each cycle of five: 2 and 5 go in the first, 7 and 10 in the
  // second. Position 5 is the last of the cycle, so it catches a count that wraps one datagram
  // early.
  EXPECT_EQ((std::vector<int>{1, 3, 4, 6, 8, 9}), collector_.sent);
}

TEST_F(NetEmulationManageTest, StepsOfOneAndAHalfAndTwoSecondsEndAt1500And3500AndCycle) {
  auto m =
      Load(File("<injury_type>2</injury_type>", Values("0", "0", "0"), Step("1.5", "10") + Step("2", "20")));
  ASSERT_TRUE(m->IsUseInjury(0));
  ASSERT_EQ(2u, m->GetNetInfo().vecDynamicSteps.size());
  // End offsets add up in milliseconds from the start of the schedule: 1.5 s gives 1500, and 2 s
  // more gives 3500.
  EXPECT_EQ(1500u, m->GetNetInfo().vecDynamicSteps[0].dwEndOffset);
  EXPECT_EQ(3500u, m->GetNetInfo().vecDynamicSteps[1].dwEndOffset);
  EXPECT_EQ(1, env_.CountLog("INFO. NetEmulation DynamicInjury Enable."));
  auto rate = [&] { return m->GetEmulation()->GetDropRate(); };
  EXPECT_EQ(10u, rate());
  // The schedule starts with the first datagram.
  clock_.Advance(60000);
  Send(*m, 1);
  EXPECT_EQ(10u, rate());
  // A step still holds at its end offset and gives way one millisecond later. The datagram at 3501
  // finds the schedule over and becomes the start of the next cycle, so the offsets then count
  // from 3501, not from 3500: at 3501 + 1500 the rate is still 10, where a cycle counted from 3500
  // would already be at 1501 and give 20.
  struct At {
    uint64_t ms;  // after the first datagram
    uint32_t rate;
  } timeline[] = {{1500, 10}, {1501, 20}, {3500, 20}, {3501, 10}, {3501 + 1500, 10}, {3501 + 1501, 20}};
  const uint64_t start = clock_.Now();
  for (const At& at : timeline) {
    clock_.Set(start + at.ms);
    // The step is chosen as a datagram passes, so each point in time needs one. The datagram
    // itself may be dropped at random, so the test reads only the rate and not the collector.
    Send(*m, 2);
    EXPECT_EQ(at.rate, rate()) << at.ms;
  }
  // Without datagrams nothing changes.
  clock_.Advance(100000);
  EXPECT_EQ(20u, rate());
}

TEST_F(NetEmulationManageTest, AStepLackingJitterEndsTheScheduleBeforeIt) {
  // Reading stops at the step without jitter, so the complete step of 40 after it is lost as well,
  // and only the step of 10 is left.
  const std::string broken =
      "<injury_step><time>2</time><random_drop>30</random_drop><delay>0</delay>"
      "<throttle>0</throttle><continuous_drop><interval_num>0</interval_num>"
      "<drop_num>0</drop_num></continuous_drop></injury_step>";
  auto m = Load(File("<injury_type>2</injury_type>", Values("0", "0", "0"),
                     Step("1", "10") + broken + Step("1", "40")));
  ASSERT_EQ(1u, m->GetNetInfo().vecDynamicSteps.size());
  Send(*m, 1);
  clock_.Advance(1001);
  Send(*m, 2);
  EXPECT_EQ(10u, m->GetEmulation()->GetDropRate());  // one step, cycling over itself
}

TEST_F(NetEmulationManageTest, EveryFollowingSiblingIsAStep) {
  auto m =
      Load(File("<injury_type>2</injury_type>", Values("0", "0", "0"),
                "<note/>" + Step("1", "10") + "<other><time>1</time>" + Values("20", "0", "0") + "</other>"));
  // The leading note is passed over, as no step has been found yet. After the first injury_step
  // the element's name no longer counts, so the element called other becomes step two with its
  // drop rate of 20.
  ASSERT_EQ(2u, m->GetNetInfo().vecDynamicSteps.size());
  EXPECT_EQ(20u, m->GetNetInfo().vecDynamicSteps[1].stValues.dwRandomDrop);
}

TEST_F(NetEmulationManageTest, ADirectoryThatLeavesNoRoomForTheNameMeansNoFile) {
  // 256 bytes hold the directory with its "/" but not the file name as well.
  std::string dir = env_.Root() + "/";
  while (dir.size() + std::string("/xdg/kyz").size() < 240) dir += "d";
  // The loop ends when the directory, with the part appended to it, has 240 characters; the "/"
  // makes it 241 and the 17 characters of the file name 258, which is more than 256.
  env_.UseConfigDir(dir);
  auto m = Load(File("<injury_type>1</injury_type>", Values("100", "0", "0")));
  EXPECT_FALSE(m->IsUseInjury(0));
  EXPECT_EQ(1, env_.CountLog("leaves no room for injury_config.xml"));
}

TEST_F(NetEmulationManageTest, ReaderNumberRules) {
  uint32_t u = 7;
  // Leading blanks are skipped and reading stops at the first character that is not part of the
  // number. Text without a number overwrites the target with 0 instead of leaving it, as the
  // change from 12 to 0 shows.
  ConvertFromString(u, " 12abc");
  EXPECT_EQ(12u, u);
  ConvertFromString(u, "abc");
  EXPECT_EQ(0u, u);
  float f = 0;
  ConvertFromString(f, "1.25 s");
  EXPECT_FLOAT_EQ(1.25f, f);
  std::vector<unsigned int> out = {9};
  char text[] = ",2,,5 ,x,";
  // The list is emptied first, so the 9 goes. Empty pieces before, between and after separators
  // are skipped, "5 " reads as 5, and x, being a piece without a number, still adds a 0.
  EXPECT_TRUE(SpliteString<unsigned int>(text, ",", out));
  EXPECT_EQ((std::vector<unsigned int>{2, 5, 0}), out);
  EXPECT_FALSE(SpliteString<unsigned int>(nullptr, ",", out));
  EXPECT_TRUE(out.empty());
  NetEmulationConfig config;
  EXPECT_FALSE(config.LoadFromFile(nullptr));
  EXPECT_FALSE(config.LoadFromFile((env_.Root() + "/missing.xml").c_str()));
}

// A processor's datagrams through the impairment against the server.
class ImpairedProcessorTest : public ::testing::Test {
 protected:
  // No processor is created here: each test has to write its injury file first and create the rig
  // after it.
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {1}));
    ASSERT_TRUE(server_.Start());
  }
  void TearDown() override {
    rig_.Destroy();
    kyz_test::PollAll();
  }
  int Peer() {
    EXPECT_TRUE(server_.WaitForPeerEvent(RoomPeerEventKind::kConnected));
    return server_.PeerEvents().front().peer;
  }

  sigtest::SignalTestEnv env_;
  RoomServer server_;
  sigtest::ProcessorRig rig_;
};

TEST_F(ImpairedProcessorTest, ReceivedDatagramsPassTheImpairment) {
  // Every second received datagram is dropped.
  env_.WriteInjuryFile(
      File("<injury_type>1</injury_type><injury_direction>1</injury_direction>", Values("0", "2", "2")));
  ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
  ASSERT_TRUE(rig_.Connect());
  const int peer = Peer();
  std::vector<uint32_t> seqs;
  for (int i = 0; i < 5; ++i)
    seqs.push_back(server_.Push(peer, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId, {0x06}));
  auto line = [&](int i) { return "push 0x62 seq " + std::to_string(seqs[i]) + " body 06"; };
  // The fifth datagram is the last one and passes, so once it has arrived, the second and fourth
  // would be in the journal too if they had not been dropped.
  ASSERT_TRUE(rig_.sink->journal.WaitCount(line(4), 1));
  EXPECT_EQ((std::vector<std::string>{"state 0>1", "state 1>2", line(0), line(2), line(4)}),
            rig_.sink->journal.Lines());
}

TEST_F(ImpairedProcessorTest, DelayedReceivedDatagramLeavesWithALaterOne) {
  env_.WriteInjuryFile(
      File("<injury_type>1</injury_type><injury_direction>1</injury_direction>",
           Values("0", "0", "0", "<delay>100</delay><jitter>0</jitter><throttle>0</throttle>")));
  ASSERT_TRUE(rig_.Create(server_.TcpPort(), true));
  ASSERT_TRUE(rig_.Connect());
  const int peer = Peer();
  const uint32_t first = server_.Push(peer, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId, {0x01});
  nskyz::av::CNetEmulation* emulation = sigtest::NetworkImplTestPeer::Emulation(rig_.Impl())->GetEmulation();
  // The datagram has to be in the queue before the clock moves. If it came in after the 100 ms
  // step, its due time would count from the later time and the second push would not release it.
  ASSERT_TRUE(kyz_test::PollUntil([&] { return emulation->DelayQueueLength() == 1; }));
  rig_.Advance(100);
  // Time alone hands nothing out: the second push brings the call that releases the first.
  server_.Push(peer, 0x62, sigtest::kSelfTinyId, sigtest::kRoomId, {0x02});
  ASSERT_TRUE(rig_.sink->journal.WaitCount("push 0x62 seq " + std::to_string(first) + " body 01", 1));
  EXPECT_EQ(3u, rig_.sink->journal.Lines().size());  // the second waits for its own due time
}

TEST_F(ImpairedProcessorTest, SentDatagramsPassTheImpairment) {
  env_.WriteInjuryFile(File("<injury_type>1</injury_type>", Values("0", "2", "2")));
  ASSERT_TRUE(rig_.Create(server_.UdpPort(), false));
  ASSERT_TRUE(rig_.Connect());
  for (uint8_t n = 1; n <= 4; ++n) {
    auto send = sigtest::MakeSend(0x77, 0x78, {n});
    Cs0xXX_0xXX::CCmdCodec codec;
    nskyz::av::CBIBuffer out;
    ASSERT_TRUE(rig_.room.coder->EncodeCsCmdPacket(n, send.Get(), &codec, out));
    std::vector<uint8_t> datagram(out.GetNativeBuf(), out.GetNativeBuf() + out.GetSize());
    // Sending reports success for the dropped datagrams too: with position 2 of 2 these are n = 2
    // and n = 4.
    EXPECT_TRUE(sigtest::NetworkImplTestPeer::SendDatagram(rig_.Impl(), datagram));
  }
  // A command is not impaired: it is the last the server sees.
  auto marker = sigtest::NewCallback();
  ASSERT_TRUE(rig_.Send(0x0D, 0x0E, {9}, false, false, marker.get()));
  ASSERT_TRUE(marker->journal.WaitFor([](const std::vector<std::string>& l) { return !l.empty(); }));
  std::vector<uint32_t> seen;
  // Datagrams are listed by sequence number and the marker by its command, so {1, 3, 0x0D} reads
  // as the two datagrams that passed, then the marker.
  for (const RoomPacket& p : server_.Received()) seen.push_back(p.subCmd == 0x77 ? p.seq : p.subCmd);
  EXPECT_EQ((std::vector<uint32_t>{1, 3, 0x0D}), seen);
}

}  // namespace
