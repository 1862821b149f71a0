// The heartbeat cycle of a room logic in the room of the loopback server, on the clock the test
// moves: the heartbeat every 2 s with its round-trip time (and the earlier one after a time-out),
// user counts and room type from the reply, the refusal that ends it, the signature it replaces,
// the link watch after 30 s without decoded data, the audio selection, the 4-second packet log,
// the audio/video sync samples, and the statistics and quality content the heartbeats leave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "roomlogic/support/room_logic_rig.h"
#include "tools/testservice/room/room_enter_codec.h"
#include "tools/testservice/room/room_media_relay.h"
#include "tools/testservice/room/room_server.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::testservice::RoomReply;
using nskyz::testservice::RoomServer;
using rltest::RoomLogicRig;

constexpr uint32_t kHello = 0x115;

std::vector<uint8_t> ReplyBody(void (*fill)(access::LostDataUploadRes&)) {
  access::GroupVideoBodyRes body;
  access::LostDataUploadRes* r = body.mutable_lost_data_upload_res();
  r->set_room_type(1);
  if (fill != nullptr) fill(*r);
  const std::string s = body.SerializeAsString();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The lines of `journal` that start with `prefix`.
std::vector<std::string> Lines(rltest::Journal& journal, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : journal.Lines()) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

class HelloCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.server.SetScript(kHello, [this](RoomReply& r) {
      std::lock_guard<std::mutex> g(mu_);
      if (script_) script_(r);
    });
    Answer(0, nullptr);
    ASSERT_TRUE(rig_.CreateWithServer());
    ASSERT_TRUE(rig_.Enter());
  }
  // The heartbeat's answer from now on: head result and reply fields.
  void Answer(int32_t result, void (*fill)(access::LostDataUploadRes&)) {
    const std::vector<uint8_t> body = ReplyBody(fill);
    std::lock_guard<std::mutex> g(mu_);
    script_ = [result, body](RoomReply& r) { r.RespondPB(result, body); };
  }
  void Script(nskyz::testservice::RoomScript script) {
    std::lock_guard<std::mutex> g(mu_);
    script_ = std::move(script);
  }
  // The heartbeat running, and the first `count` heartbeats' completions in.
  void StartAndBeat(size_t count) {
    ASSERT_TRUE(rig_.StartHello());
    for (size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(rig_.Run(2000));
      ASSERT_TRUE(rig_.WaitForSubCmd(kHello, i + 1));
      ASSERT_TRUE(rig_.PollUntil([&] { return Lines(rig_.sink->hello, "end ").size() == i + 1; }));
    }
  }

  RoomLogicRig rig_;
  std::mutex mu_;  // guards script_
  nskyz::testservice::RoomScript script_;
};

TEST_F(HelloCycleTest, AHeartbeatEveryTwoSecondsOnceStarted) {
  ASSERT_TRUE(rig_.Run(4000));
  EXPECT_EQ(0u, rig_.CountSubCmd(kHello));
  StartAndBeat(2);
  EXPECT_EQ(2u, rig_.CountSubCmd(kHello));
  EXPECT_EQ((std::vector<std::string>{"end 0 0", "end 0 0"}), Lines(rig_.sink->hello, "end "));
  EXPECT_EQ(2u, rig_.sink->hello.Count("begin"));
  EXPECT_EQ(2u, rig_.sink->hello.Count("streams"));
  EXPECT_EQ(2, rig_.CountLog("HelloEnd roomType old=1, new=1"));
  // Leaving the room stops the ticks' work.
  rig_.logic->SetRoomState(EDWKROOM_NONE);
  ASSERT_TRUE(rig_.Run(4000));
  EXPECT_EQ(2u, rig_.CountSubCmd(kHello));
}

TEST_F(HelloCycleTest, TheRoundTripTimeAndAfterATimeOutTheEarlierOne) {
  Script(RoomServer::Delay([](RoomReply& r) { r.RespondPB(0, ReplyBody(nullptr)); }));
  ASSERT_TRUE(rig_.StartHello());
  ASSERT_TRUE(rig_.Run(2000));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.server.HeldCount() == 1; }));
  rig_.Advance(120);
  ASSERT_EQ(1u, rig_.server.ReleaseHeld());
  ASSERT_TRUE(rig_.PollUntil([&] { return Lines(rig_.sink->hello, "end ").size() == 1; }));
  // The next heartbeat is never answered: after its one try of 2 s it ends with the earlier time.
  ASSERT_TRUE(rig_.Run(1880));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.server.HeldCount() == 1; }));
  ASSERT_TRUE(rig_.Run(2000));
  ASSERT_TRUE(rig_.PollUntil([&] { return Lines(rig_.sink->hello, "end ").size() >= 2; }));
  const std::vector<std::string> ends = Lines(rig_.sink->hello, "end ");
  EXPECT_EQ("end 120 0", ends[0]);
  EXPECT_EQ("end 120 0", ends[1]);
  EXPECT_EQ(1, rig_.CountLog("RTT  HelloTimeOut NoReply  Use  PreRtt:120"));
  // The round trip rides in the next heartbeats' head.
  EXPECT_EQ(120u, rig_.LastOf(kHello).extValues[0]);
}

TEST_F(HelloCycleTest, UserCountsAndRoomTypeOfTheReplyAreRaised) {
  Answer(0, [](access::LostDataUploadRes& r) {
    r.set_all_user_num(3);
    r.set_acc_user_num(1);
    r.set_room_type(4);
  });
  StartAndBeat(2);
  // Raised when a count changed only.
  EXPECT_EQ((std::vector<std::string>{"users 3 1 0"}), Lines(rig_.sink->hello, "users "));
  EXPECT_EQ(2u, rig_.sink->hello.Count("roomtype 1>4"));
}

TEST_F(HelloCycleTest, AServerRefusalInTheReplyEndsTheHeartbeat) {
  Answer(-10, [](access::LostDataUploadRes& r) { r.set_all_user_num(9); });
  StartAndBeat(1);
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.sink->journal.Count("refused 0x116 -10") == 1; }));
  ASSERT_TRUE(rig_.Run(6000));
  EXPECT_EQ(1u, rig_.CountSubCmd(kHello));
  // Nothing of the refused reply is taken.
  EXPECT_TRUE(Lines(rig_.sink->hello, "users ").empty());
}

TEST_F(HelloCycleTest, TheReplysSignatureReplacesTheRoomsUnlessItCannotBeFramed) {
  Answer(0, [](access::LostDataUploadRes& r) { r.set_signature("NEW"); });
  StartAndBeat(1);
  nskyz::av::CScopePtr<tagRoomSignature> sig = rig_.logic->GetRoomInfo()->GetSignature();
  EXPECT_EQ(std::string("NEW"),
            std::string(reinterpret_cast<const char*>(sig->buf.GetNativeBuf()), sig->buf.GetSize()));
  Answer(0, [](access::LostDataUploadRes& r) { r.set_signature(std::string(256, 'x')); });
  ASSERT_TRUE(rig_.Run(2000));
  ASSERT_TRUE(rig_.PollUntil([&] { return Lines(rig_.sink->hello, "end ").size() == 2; }));
  EXPECT_EQ(3u, rig_.logic->GetRoomInfo()->GetSignature()->buf.GetSize());
  EXPECT_EQ(1, rig_.CountLog("hello reply signature of 256 bytes refused"));
  // The next heartbeat is framed with the new signature.
  ASSERT_TRUE(rig_.Run(2000));
  ASSERT_TRUE(rig_.WaitForSubCmd(kHello, 3));
  EXPECT_EQ((std::vector<uint8_t>{'N', 'E', 'W'}), rig_.LastOf(kHello).signature);
}

TEST_F(HelloCycleTest, ThirtySecondsWithoutDecodedDataBreakTheLinkUpThenEvery16sAndAfterAnHourKickOut) {
  Script(RoomServer::Withhold());
  ASSERT_TRUE(rig_.StartHello());
  std::vector<int> breakups;
  int kickout = 0;
  for (int tick = 1; tick <= 1820 && kickout == 0; ++tick) {
    ASSERT_TRUE(rig_.Run(2000, 2000, false));
    if (rig_.sink->journal.Count("breakup") > breakups.size()) breakups.push_back(tick);
    if (rig_.sink->journal.Count("kickout 0") == 1) kickout = tick;
  }
  ASSERT_GE(breakups.size(), 3u);
  // The 16th tick is the first 30001 ms or more after the last decoded reply (the enter reply).
  EXPECT_EQ(16, breakups[0]);
  EXPECT_EQ(24, breakups[1]);
  EXPECT_EQ(32, breakups[2]);
  EXPECT_EQ(16 + 1800, kickout);
  EXPECT_EQ(1800u / 8, breakups.size());
  EXPECT_EQ(1, rig_.CountLog("Room Redirect OnConnectBreakup No Try More Reconnect Times = 0"));
}

TEST_F(HelloCycleTest, TheAudioSelectionIsRaisedOnChangesOnly) {
  rig_.Push(0x7F, {});
  ASSERT_TRUE(rig_.Settle());
  StartAndBeat(3);
  EXPECT_EQ((std::vector<std::string>{"selected 1", "selected 0"}), Lines(rig_.sink->hello, "selected "));
}

TEST_F(HelloCycleTest, ThePacketLogEvery4sLeavesOutZeroCounters) {
  const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> body(10, 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(1u, rig_.logic->SendStream(head.data(), 6, body.data(), 10, 0, 1));
  const std::vector<uint8_t> audio = {1, 2, 3, 4, 1, 1, 9};
  for (uint32_t seq = 1; seq <= 2; ++seq) {
    nskyz::av::CScopePtr<tagStreamPacket> p;
    p.Attach(new tagStreamPacket());
    p->ddwTinyId = 11;
    p->dwSeq = seq;
    p->bufBody.assign(audio.data(), static_cast<int>(audio.size()));
    rig_.logic->CsSink_OnRecvStream(0, p.Get(), nullptr);
  }
  ASSERT_TRUE(rig_.StartHello());
  ASSERT_TRUE(rig_.Run(4000));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("AVDATA in 4 secs.") == 1; }));
  EXPECT_EQ(1, rig_.CountLog("AVDATA in 4 secs.  sendAudPkgCnt = 3 sendDelay = "));
  EXPECT_EQ(1, rig_.CountLog(". id =  tinyId = 11 recvAudPkgCnt = 2."));
  EXPECT_EQ(0, rig_.CountLog("sendVidPkgCnt"));
  EXPECT_EQ(0, rig_.CountLog("recvVidPkgCnt"));
  ASSERT_TRUE(rig_.Run(4000));
  EXPECT_EQ(1, rig_.CountLog("AVDATA in 4 secs."));
}

TEST_F(HelloCycleTest, StatisticsAreZeroBeforeTheFirstHeartbeatAndFollowIt) {
  nskyz::av::RoomStatParam before;
  ASSERT_TRUE(rig_.logic->GetParas(&before));
  EXPECT_EQ(0u, before.RTT);
  EXPECT_EQ(0u, before.tick_count_end);
  EXPECT_EQ(0u, before.kbps_send);
  EXPECT_EQ(0u, before.interfacePort);
  EXPECT_TRUE(before.audioStreams.empty() && before.streams.empty() && before.losses.empty());
  EXPECT_FALSE(rig_.logic->GetParas(nullptr));
  EXPECT_FALSE(rig_.logic->GetStat(nullptr));

  Answer(0, [](access::LostDataUploadRes& r) {
    r.set_field_1(7);
    r.set_field_3(9);
  });
  StartAndBeat(2);
  nskyz::av::RoomStatParam after;
  ASSERT_TRUE(rig_.logic->GetParas(&after));
  EXPECT_EQ(rig_.server.TcpPort(), after.interfacePort);
  EXPECT_EQ(1, after.isTcp);
  EXPECT_NE(0u, after.tick_count_end);
  // The second heartbeat carries the upstream losses the first reply gave.
  EXPECT_EQ(7, after.send.loss_rate);
  EXPECT_EQ(9, after.send_loss_rate2);
  tagDWKRoomStat stat;
  ASSERT_TRUE(rig_.logic->GetStat(&stat));
  EXPECT_EQ(7, stat.m_sendLossRate);
  EXPECT_EQ(9, stat.m_sendLossRate2);
  EXPECT_EQ(rig_.server.TcpPort(), stat.m_server.wPort);

  // Without user states every bit-rate sample is the off mark: the eighth bucket holds it all.
  DWKReportContent::tagDWKAllReportContent content;
  rig_.logic->GetAVQulityInfo(&content);
  EXPECT_EQ(255u, content.audioSendBitRate.shares[7]);
  EXPECT_EQ(255u, content.audioSendBitRate.sum);
  EXPECT_EQ(255u, content.audioVideoRecvBitRate.shares[7]);
  // Two upstream losses of 7: the fourth audio bucket (up to 7) and the second of the others.
  EXPECT_EQ(255u, content.audioSendLossPackRate.shares[3]);
  EXPECT_EQ(7u, content.dwAudioSendLossAvg);
  EXPECT_EQ(255u, content.videoSendLossPackRate.shares[1]);
}

// A quality report that records what the room logic hands it and serves sync references.
class RecordingQuality : public IRoomQualityReport {
 public:
  void SetAVSyncInfo(const uint32_t (&buckets)[kSyncBuckets], const uint32_t (&runs)[3],
                     uint32_t count) override {
    std::lock_guard<std::mutex> g(mu);
    lastBuckets.assign(buckets, buckets + kSyncBuckets);
    lastRuns.assign(runs, runs + 3);
    lastCount = count;
  }
  void GetSyncReferences(tagAVSyncReferences& out) override {
    std::lock_guard<std::mutex> g(mu);
    out = refs;
  }
  void ClearSyncReferences() override { clears.fetch_add(1); }
  void SaveRoomNodeReport() override { saves.fetch_add(1); }

  std::mutex mu;  // guards the fields up to lastCount
  tagAVSyncReferences refs;
  std::vector<uint32_t> lastBuckets;
  std::vector<uint32_t> lastRuns;
  uint32_t lastCount = 0;
  std::atomic<int> clears{0};
  std::atomic<int> saves{0};
};

TEST_F(HelloCycleTest, SyncSamplesFillTheBucketsFourAtMostBetweenHeartbeats) {
  static RecordingQuality* quality = new RecordingQuality();  // outlives every call into it
  {
    std::lock_guard<std::mutex> g(quality->mu);
    quality->refs = tagAVSyncReferences();
    for (uint64_t id = 11; id <= 15; ++id) {
      quality->refs.first[0][id] = 900;
      quality->refs.second[0][id] = 800;
    }
    quality->lastCount = 0;
  }
  CRoomLogicHooks::InstallQualityReport(quality);
  // (1000 - 900) + (800 - 500) = 400 ms for every member: the third bucket, a run above 399.
  for (uint64_t id = 11; id <= 15; ++id) {
    tagAVSpecialInfoTA ta;
    ta.tinyId = id;
    ta.dwTimeStampA = 1000;
    ta.dwTimeStampB = 500;
    rig_.logic->SetSpecialInfo(EAVSPECIAL_INFO_TA_TIMESTAMP, &ta);
  }
  ASSERT_TRUE(rig_.StartHello());
  ASSERT_TRUE(rig_.Run(500));
  ASSERT_TRUE(rig_.Run(500));
  {
    std::lock_guard<std::mutex> g(quality->mu);
    EXPECT_EQ(4u, quality->lastCount);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 4, 0, 0, 0}), quality->lastBuckets);
    EXPECT_EQ((std::vector<uint32_t>{4, 0, 0}), quality->lastRuns);
  }
  ASSERT_TRUE(rig_.Run(1000));
  ASSERT_TRUE(rig_.PollUntil([&] { return Lines(rig_.sink->hello, "end ").size() == 1; }));
  EXPECT_GE(quality->clears.load(), 1);
  // The save runs on the worker task, after the reply.
  EXPECT_TRUE(rig_.PollUntil([&] { return quality->saves.load() >= 1; }));
  CRoomLogicHooks::InstallQualityReport(nullptr);
}

// A quality report whose save of the node report's room part waits, as a file write on a busy disk
// does, until the test opens it; it notes whether the save ran on the room logic's worker task.
class HeldSaveQuality : public IRoomQualityReport {
 public:
  // Closed again, for a test on `worker`.
  void Reset(nskyz::av::CXPTaskBase* worker) {
    std::lock_guard<std::mutex> g(m_mu);
    m_worker = worker;
    m_entered = 0;
    m_open = false;
    m_onWorker = false;
  }
  void SaveRoomNodeReport() override {
    std::unique_lock<std::mutex> g(m_mu);
    m_onWorker = m_worker != nullptr && m_worker->IsCurrentThread();
    ++m_entered;
    m_changed.notify_all();
    // Bounded, so a failing test still ends.
    m_changed.wait_for(g, std::chrono::seconds(120), [&] { return m_open; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> g(m_mu);
    return m_changed.wait_for(g, std::chrono::seconds(20), [&] { return m_entered > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> g(m_mu);
    m_open = true;
    m_changed.notify_all();
  }
  bool OnWorker() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_onWorker;
  }

 private:
  std::mutex m_mu;  // guards the fields below
  nskyz::av::CXPTaskBase* m_worker = nullptr;
  std::condition_variable m_changed;
  int m_entered = 0;
  bool m_open = false;
  bool m_onWorker = false;
};

// The reply is handled on the network task, which also carries the media: the save, which may wait
// for the disk, goes to the worker task, and the media and the rest of the reply go on meanwhile.
TEST_F(HelloCycleTest, ASaveThatWaitsForTheDiskHoldsUpNeitherTheMediaNorTheReply) {
  static HeldSaveQuality* quality = new HeldSaveQuality();  // outlives every call into it
  quality->Reset(rig_.worker->GetTask());
  CRoomLogicHooks::InstallQualityReport(quality);
  struct OpenAtEnd {
    ~OpenAtEnd() {
      quality->Open();
      CRoomLogicHooks::InstallQualityReport(nullptr);
    }
  } openAtEnd;
  // The reply waits at the server until the rig has flushed the worker task, which the held save
  // would otherwise stall.
  Script(RoomServer::Delay([](RoomReply& r) { r.RespondPB(0, ReplyBody(nullptr)); }));
  ASSERT_TRUE(rig_.StartHello());
  ASSERT_TRUE(rig_.Run(2000, 500, false));
  ASSERT_TRUE(rig_.PollUntil([&] { return rig_.server.HeldCount() == 1; }));
  ASSERT_EQ(1u, rig_.server.ReleaseHeld());
  ASSERT_TRUE(quality->WaitEntered());
  EXPECT_TRUE(rig_.PollUntil([&] { return rig_.CountLog("HelloEnd roomType old=1, new=1") == 1; }));
  const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> payload(40, 7);
  EXPECT_EQ(1u, rig_.logic->SendStream(head.data(), 6, payload.data(), 40, 0, 1));
  EXPECT_TRUE(rig_.WaitForSubCmd(0x17, 1));
  EXPECT_TRUE(quality->OnWorker());
}

}  // namespace

namespace {

// The reliable-UDP loss report behind the block's send loss: a report of 10000 (nothing
// acknowledged) leaves the figure of the heartbeat before.
TEST(HelloUdtLossTest, ASenderLossOfTenThousandKeepsTheBlocksPreviousFigure) {
  rltest::RoomLogicRig rig;
  std::atomic<bool> ackHalf{true};
  rig.server.SetScript(0x109, RoomServer::AnswerEnter(nskyz::testservice::MinimalEnterAnswer()));
  rig.server.SetScript(0x0D, RoomServer::AnswerGeneric());
  rig.server.SetScript(0x115, [](RoomReply& r) { r.RespondPB(0, ReplyBody(nullptr)); });
  rig.server.SetScript(0x1A1, [&ackHalf](RoomReply& r) {
    const nskyz::testservice::RoomPacket& p = r.packet();
    if (!ackHalf.load() || p.seq % 2 == 0) return;
    nskyz::testservice::RoomUdtHeader ack;
    ack.subCmd = 0x1A2;
    ack.seq = p.seq;
    ack.tinyId = p.tinyId;
    ack.roomId = p.roomId;
    r.Send(
        nskyz::testservice::EncodeRoomUdtPacket(ack, {}, nskyz::testservice::EncodeRoomAckBody(0, {p.seq})));
  });
  ASSERT_TRUE(rig.server.Start());
  ASSERT_TRUE(rig.Create({rltest::Loopback(rig.server.UdpPort(), false)}));
  ASSERT_TRUE(rig.Enter());
  rig.PushPB(0x11B, rltest::QosBody(1));
  ASSERT_TRUE(rig.PollUntil([&] { return rig.logic->IsUdtSendEnabled() && rig.logic->IsEnableUDT(); }));
  ASSERT_TRUE(rig.StartHello());
  const std::vector<uint8_t> head = {1, 2, 3, 4, 1, 1};
  const std::vector<uint8_t> body(10, 0);
  auto beat = [&](uint16_t& sender, uint16_t& block) {
    for (int i = 0; i < 20; ++i) {
      rig.logic->SendStream(head.data(), 6, body.data(), 10, 0, 1);
      ASSERT_TRUE(rig.Run(100, 100));
    }
    tagDWKRoomStat stat;
    ASSERT_TRUE(rig.logic->GetStat(&stat));
    nskyz::av::RoomStatParam p;
    ASSERT_TRUE(rig.logic->GetParas(&p));
    sender = stat.m_udtSendLoss;
    block = p.send.loss_rate_udt;
  };
  uint16_t sender = 0;
  uint16_t block = 0;
  for (int i = 0; i < 6 && (sender == 0 || sender >= 10000); ++i) beat(sender, block);
  ASSERT_GT(sender, 0);
  ASSERT_LT(sender, 10000);
  const uint16_t before = block;
  EXPECT_EQ(sender, before);
  ackHalf.store(false);
  for (int i = 0; i < 6 && sender < 10000; ++i) beat(sender, block);
  ASSERT_EQ(10000, sender);
  EXPECT_EQ(before, block);
}

}  // namespace
