// The heartbeat: its counters, the request body as an independent protocol-buffers reader sees it,
// the reply body, and the job against the loopback server (answer, time-out, failed reply, two
// heartbeats outstanding) on a clock the test moves.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "protocol/groupvideo_access/groupvideo_access_messages.h"
#include "signalling/hello/hello_cmd_codec.h"
#include "signalling/hello/hello_info.h"
#include "signalling/hello/hello_job.h"
#include "signalling/support/hex.h"
#include "signalling/support/pb_peer.h"
#include "signalling/support/processor_rig.h"
#include "signalling/support/report_recorder.h"
#include "signalling/support/signal_test_env.h"
#include "signalling/support/test_room.h"
#include "support/sched_test_support.h"
#include "tools/testservice/room/room_media_relay.h"

namespace {

namespace access = nskyz::im::groupvideo::access;
using nskyz::av::CBIBuffer;
using nskyz::av::CScopePtr;
using nskyz::testservice::RoomServer;
using sigtest::ProcessorRig;

CScopePtr<tagStreamPacket> Seq(uint32_t seq, uint16_t length = 50, uint32_t body = 20) {
  CScopePtr<tagStreamPacket> p;
  p.Attach(new tagStreamPacket());
  p->dwSeq = seq;
  p->wLength = length;
  std::vector<uint8_t> bytes(body, 0);
  p->bufBody.assign(bytes.data(), static_cast<int>(bytes.size()));
  return p;
}

AVScopePtr<CHelloInfo> NewInfo(nskyz::av::TickSource clock = nskyz::av::TickSource()) {
  AVScopePtr<CHelloInfo> info;
  info.Attach(new CHelloInfo(clock));
  return info;
}

struct SeqCase {
  std::vector<uint32_t> seqs;
  uint32_t expected, base, last, gaps, gapSum;
};

TEST(HelloInfoTest, SequenceRangeGapsAndExpectedPackets) {
  const std::vector<SeqCase> cases = {
      {{1, 2, 3}, 3, 1, 3, 0, 0},      // the first packet leaves the base at 0: the count starts again
      {{10, 11, 15}, 6, 9, 15, 1, 3},  // one hole of three
      {{10, 12, 11}, 3, 9, 12, 1, 1},  // a late packet counts, without a gap and without moving the last
      {{20, 20}, 2, 19, 20, 0, 0},     // a repeat counts the same way
      {{0xFFFFFFFE, 2}, 2, 0xFFFFFFFD, 0xFFFFFFFE, 0, 0},  // no wrap handling
  };
  for (const SeqCase& c : cases) {
    SCOPED_TRACE(c.seqs.size() > 2 ? c.seqs[2] : c.seqs[1]);
    AVScopePtr<CHelloInfo> info = NewInfo();
    for (uint32_t s : c.seqs) info->OnRecvStream(Seq(s).Get());
    info->OnRecvStream(nullptr);
    EXPECT_EQ(c.expected, info->CalcPacketExpectRecv());
    EXPECT_EQ(c.base, info->GetBaseSeq());
    EXPECT_EQ(c.last, info->GetLastSeq());
    EXPECT_EQ(c.seqs.size(), info->GetRecvPackets());
    EXPECT_EQ(50u * c.seqs.size(), info->GetRecvBytes());  // the total-length fields
    info->GapStat().ResetEx();
    EXPECT_EQ(c.gaps, info->GapStat().GetSampleAcc());
    EXPECT_EQ(c.gapSum, info->GapStat().GetValueAcc());
  }
}

TEST(HelloInfoTest, SendsSizesAndAPeriodThatRestartsWhereTheLastEnded) {
  kyztest::ManualClock clock(777000);
  AVScopePtr<CHelloInfo> info = NewInfo(sigtest::Ticks(clock));
  info->Init();
  EXPECT_EQ(0u, info->GetPeriodStartTime());
  EXPECT_EQ(777000u, info->GetPeriodStartTick());
  const uint8_t data[3] = {};
  info->OnSendStream(data, 3);
  info->OnSendStream(data, 1999);
  EXPECT_EQ(2u, info->GetSendPackets());
  EXPECT_EQ(2002u, info->GetSendBytes());
  info->OnAudioRecvStream(Seq(1, 50, 33).Get());
  info->OnVideoRecvStream(Seq(1, 50, 900).Get());
  info->OnVideoRecvStream(nullptr);
  info->AudioSizeStat().ResetEx();
  info->VideoSizeStat().ResetEx();
  EXPECT_EQ(33u, info->AudioSizeStat().GetValueAcc());
  EXPECT_EQ(900u, info->VideoSizeStat().GetValueAcc());
  info->OnRecvStream(Seq(10).Get());
  info->OnRecvStream(Seq(15).Get());
  info->Reset(1700000000, 779000);
  EXPECT_EQ(1700000000u, info->GetPeriodStartTime());
  EXPECT_EQ(779000u, info->GetPeriodStartTick());
  EXPECT_EQ(0u, info->GetSendPackets());
  EXPECT_EQ(0u, info->GetSendBytes());
  EXPECT_EQ(0u, info->GetRecvPackets());
  EXPECT_EQ(0u, info->GetRecvBytes());
  EXPECT_EQ(0u, info->CalcPacketExpectRecv());
  EXPECT_EQ(0u, info->GapStat().GetSampleAcc());
  EXPECT_EQ(0u, info->AudioSizeStat().GetValueAcc());
}

// The media paths count while the worker restarts the period: no torn counter (the thread checker
// sees every access), and once both are done the next period counts from zero.
TEST(HelloInfoTest, CountingWhileAnotherThreadRestartsThePeriod) {
  AVScopePtr<CHelloInfo> info = NewInfo();
  constexpr uint32_t kPackets = 4000;
  std::vector<CScopePtr<tagStreamPacket>> packets;
  for (uint32_t i = 0; i < kPackets; ++i) packets.push_back(Seq(100 + 2 * i));
  const uint8_t data[4] = {};
  std::thread media([&] {
    for (const CScopePtr<tagStreamPacket>& p : packets) {
      info->OnRecvStream(p.Get());
      info->OnAudioRecvStream(p.Get());
      info->OnSendStream(data, sizeof data);
    }
  });
  uint32_t highest = 0;
  for (uint32_t i = 0; i < kPackets / 4; ++i) {
    info->Reset(1700000000 + i, 5000 + i);
    const uint32_t received = info->GetRecvPackets();
    if (received > highest) highest = received;
    (void)info->CalcPacketExpectRecv();
    (void)info->GetSendBytes();
  }
  media.join();
  EXPECT_LE(highest, kPackets);
  info->Reset(1800000000, 9000);
  for (uint32_t s : {7u, 8u, 10u}) info->OnRecvStream(Seq(s).Get());
  EXPECT_EQ(3u, info->GetRecvPackets());
  EXPECT_EQ(150u, info->GetRecvBytes());
  EXPECT_EQ(0u, info->GetSendPackets());
  EXPECT_EQ(4u, info->CalcPacketExpectRecv());  // base 6, last 10
  EXPECT_EQ(1800000000u, info->GetPeriodStartTime());
}

CScopePtr<Cs0x115_0x116::tagDataSend> FullRecord() {
  CScopePtr<Cs0x115_0x116::tagDataSend> s;
  s.Attach(new Cs0x115_0x116::tagDataSend());
  s->dwTimeBegin = 100;
  s->dwUTimeBegin = 5000;
  s->dwTimeEnd = 102;
  s->dwUTimeEnd = 7000;
  s->dwExpectPackets = 6;
  s->dwRecvPackets = 5;
  s->dwRecvBytes = 700;
  s->dwRTT = 33;
  s->dwCpuFreq = 2400;
  s->wExeCpuRate = 150;
  s->wSysCpuRate = 900;
  s->cFlag = 3;
  s->wJitter = 250;
  s->dwSendLoss[0] = 10;
  s->dwSendLoss[1] = 200;
  s->dwSendLoss[2] = 190;
  s->dwRecvLoss[0] = 20;
  s->dwRecvLoss[1] = 300;
  s->dwRecvLoss[2] = 280;
  s->dwAudioBandwidth = 64000;
  s->dwAudioBandwidthStatus = 2;
  s->dwSendPackets = 99;
  s->dwSendBytes = 1999;
  s->nAVSyncMax = -5;
  s->audioReportState.dwRecvExpect = 50;
  s->audioReportState.dwRecved = 48;
  s->audioReportState.dwMicStatus = 2;
  s->audioReportState.channels.resize(1);
  s->audioReportState.channels[0].dwId0 = 7;
  s->audioReportState.channels[0].nJitterms = -1;
  s->videoReportState.uint32_up_lost = 3;
  s->videoReportState.uint32_send_total_pkg = 4;
  s->videoReportState.uint32_send_real_pkg = 5;
  return s;
}

TEST(HelloCodecTest, RequestBodyAsAnIndependentReaderSeesIt) {
  sigtest::SignalTestEnv env;
  sigtest::ReportRecorder& recorder = sigtest::ReportRecorder::Install();
  sigtest::TestRoom t = sigtest::MakeTestRoom();
  std::vector<std::string> lines;
  CScopePtr<Cs0x115_0x116::tagDataSend> full = FullRecord();
  CBIBuffer out;
  {
    Cs0x115_0x116::CCmdCodec codec;
    ASSERT_TRUE(t.coder->EncodePBCsCmdPacket(0x2345, full.Get(), &codec, out));
    lines.push_back("GroupVideoBodyReq " + sigtest::ToHex(out));
  }
  // 250 sent bytes, equal begin and end seconds: sent as they are, one debug line.
  CScopePtr<Cs0x115_0x116::tagDataSend> small;
  small.Attach(new Cs0x115_0x116::tagDataSend());
  small->dwTimeBegin = small->dwTimeEnd = 1700000000;
  small->dwUTimeBegin = 1000;
  small->dwUTimeEnd = 3000;
  small->dwSendBytes = 250;
  {
    Cs0x115_0x116::CCmdCodec codec;
    ASSERT_TRUE(t.coder->EncodePBCsCmdPacket(0x2346, small.Get(), &codec, out));
    lines.push_back("GroupVideoBodyReq " + sigtest::ToHex(out));
  }
  EXPECT_EQ(1, env.CountLog("Check failed: (uint32)m_pInST->dwTimeEnd > (uint32)m_pInST->dwTimeBegin"));
  EXPECT_EQ(0, env.CountLog("m_pInST->dwUTimeEnd"));
  EXPECT_EQ(1, env.CountLog("Check failed: oCiIn.nJitterms >= 0"));

  const std::vector<std::string> seen = sigtest::RunPeer(lines);
  ASSERT_EQ(2u, seen.size());
  const std::string& a = seen[0];
  EXPECT_NE(std::string::npos, a.find(" ext=1:33,2:48,3:50 ")) << a;
  EXPECT_NE(
      std::string::npos,
      a.find("lost_data_upload_req { time_begin: 100 utime_begin: 5000 time_end: 102 utime_end: 7000 "
             "recv_packets: 5 expect_packets: 6 recv_bytes: 700 rtt: 33 field_11: 0 loss_burst_avg: 250 "
             "flag: 3 cpu_freq: 2400 exe_cpu_rate: 150 sys_cpu_rate: 900 udt_send_total: 200 "
             "udt_send_acked: 190 udt_send_loss_rate: 10 field_21: 300 field_22: 280 field_23: 20 "
             "audio_report_state {"))
      << a;
  EXPECT_NE(std::string::npos,
            a.find("channels { field_1: 7 field_2: 0 loss_cnt: 0 loss_times: 0 jitter_ms: 4294967295"))
      << a;
  EXPECT_NE(
      std::string::npos,
      a.find("video_report_state { uint32_up_lost: 3 uint32_send_total_pkg: 4 uint32_send_real_pkg: 5 } "
             "audio_bandwidth: 64000 send_kbps: 7 field_30: 0 audio_bandwidth_status: 2 }"))
      << a;
  for (const char* absent : {"field_9", "field_10", "field_17:", "field_24", "field_25", "field_31"}) {
    EXPECT_EQ(std::string::npos, a.find(std::string("lost_data_upload_req") + absent)) << absent;
  }
  EXPECT_NE(std::string::npos, seen[1].find("send_kbps: 1 ")) << seen[1];
  EXPECT_NE(std::string::npos, seen[1].find("time_begin: 1700000000 utime_begin: 1000 time_end: 1700000000"))
      << seen[1];

  // The request body (LostDataUploadReq alone) goes to the two-second report as kind 1.
  ASSERT_EQ(2u, recorder.Reports().size());
  EXPECT_EQ("test", recorder.Reports()[0].name);
  EXPECT_EQ(1, recorder.Reports()[0].kind);
  access::LostDataUploadReq reread;
  ASSERT_TRUE(reread.ParseFromString(recorder.Reports()[0].bytes));
  EXPECT_EQ(7u, reread.send_kbps());
}

// Decodes a reply body with a fresh codec; the reply record or null.
CScopePtr<Cs0x115_0x116::tagDataReply> Decode(const std::string& body) {
  Cs0x115_0x116::CCmdCodec codec;
  nskyz::av::tag_pt_obj* raw = reinterpret_cast<nskyz::av::tag_pt_obj*>(1);
  const bool ok = codec.DecodeBuffer(reinterpret_cast<unsigned char*>(const_cast<char*>(body.data())),
                                     static_cast<uint32_t>(body.size()), &raw, nullptr);
  CScopePtr<Cs0x115_0x116::tagDataReply> reply;
  reply.Attach(static_cast<Cs0x115_0x116::tagDataReply*>(raw));
  EXPECT_EQ(ok, reply.Get() != nullptr);
  return reply;
}

TEST(HelloCodecTest, ReplyFieldsAbsentFieldsAreZeroAndNoField3FailsToDecode) {
  sigtest::SignalTestEnv env;
  sigtest::ReportRecorder& recorder = sigtest::ReportRecorder::Install();
  access::GroupVideoBodyRes full;
  access::LostDataUploadRes* r = full.mutable_lost_data_upload_res();
  r->set_field_1(0x10005);
  r->set_signature("\x5e\xc7", 2);
  r->set_field_3(8);
  r->add_report_results();
  r->add_report_results();
  r->set_field_6(99);
  r->set_room_type(5);
  r->set_all_user_num(10);
  r->set_acc_user_num(2);
  r->set_proxy_user_num(1);
  CScopePtr<Cs0x115_0x116::tagDataReply> reply = Decode(full.SerializeAsString());
  ASSERT_TRUE(reply);
  EXPECT_EQ(0x116, reply->wSubCmd);
  EXPECT_EQ(5, reply->wUpLoss);  // the low 16 bits
  EXPECT_EQ("5E C7", sigtest::ToHex(reply->bufSignature));
  EXPECT_EQ(8, reply->wUpLoss2);
  EXPECT_EQ(2u, reply->dwReportResCount);
  EXPECT_EQ(2u, reply->reportRes.size());
  EXPECT_EQ(99u, reply->dwServerValue);
  EXPECT_EQ(5u, reply->dwRoomType);
  EXPECT_EQ(10u, reply->dwAllUsers);
  EXPECT_EQ(2u, reply->dwAccUsers);
  EXPECT_EQ(1u, reply->dwProxyUsers);
  EXPECT_EQ(std::vector<uint32_t>{99}, recorder.ServerValues());
  // The reply goes to the two-second report as kind 2, without the room's new credential.
  ASSERT_EQ(1u, recorder.Reports().size());
  EXPECT_EQ(2, recorder.Reports()[0].kind);
  access::LostDataUploadRes reported;
  ASSERT_TRUE(reported.ParseFromString(recorder.Reports()[0].bytes));
  EXPECT_FALSE(reported.has_signature());
  EXPECT_EQ(5u, reported.room_type());
  EXPECT_EQ(2, reported.report_results_size());

  access::GroupVideoBodyRes bare;
  bare.mutable_lost_data_upload_res();
  reply = Decode(bare.SerializeAsString());
  ASSERT_TRUE(reply);
  EXPECT_EQ(0u, reply->dwRoomType);
  EXPECT_EQ(0u, reply->dwAllUsers);
  EXPECT_EQ(0u, reply->dwAccUsers);
  EXPECT_EQ(0u, reply->dwProxyUsers);
  EXPECT_EQ(0u, reply->dwReportResCount);
  EXPECT_EQ(0u, reply->bufSignature.len);
  // An empty reply writes nothing to the report.
  EXPECT_EQ(1u, recorder.Reports().size());

  access::GroupVideoBodyRes other;
  other.mutable_change_ability_res();
  EXPECT_FALSE(Decode(other.SerializeAsString()));
  EXPECT_FALSE(Decode("\xff\xff"));

  // Without the reporting side both are logged once.
  nskyz::av::AVReportHook::Install(nullptr);
  EXPECT_TRUE(Decode(full.SerializeAsString()));
  EXPECT_EQ(1, env.CountLog("DWKQualityStatistics::GetInstance fialed"));
  EXPECT_EQ(1, env.CountLog("twoSecondReport is null,failed to WritePBDate"));
  EXPECT_EQ(0, env.CountLog("5ec7"));
}

// Journals "result 0 room 5 users 10/2/1 sent 102" per completion and where it ran.
class HelloRecorder : public IHelloCallback {
 public:
  void OnCallback(EDWKCALLBACK_RESULT result, tagHelloSend* send, tagHelloReply* reply) override {
    {
      std::lock_guard<std::mutex> g(m_mu);
      thread = std::this_thread::get_id();
    }
    std::string line = "result " + std::to_string(result);
    if (reply != nullptr) {
      line += " room " + std::to_string(reply->dwRoomType) + " users " + std::to_string(reply->dwAllUsers) +
              "/" + std::to_string(reply->dwAccUsers) + "/" + std::to_string(reply->dwProxyUsers);
    }
    if (send != nullptr) line += " sent " + std::to_string(send->dwTimeEnd);
    journal.Add(line);
  }
  std::thread::id Thread() {
    std::lock_guard<std::mutex> g(m_mu);
    return thread;
  }

  kyztest::Journal journal;

 private:
  std::mutex m_mu;  // guards thread
  std::thread::id thread;
};

AVScopePtr<HelloRecorder> NewRecorder() {
  AVScopePtr<HelloRecorder> r;
  r.Attach(new HelloRecorder());
  return r;
}

class HelloJobTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    sigtest::ReportRecorder::Install();
    server_.SetDefaultScript(RoomServer::AnswerGeneric(0, {}));
    server_.SetScript(0x115, nskyz::testservice::AnswerHello(5));
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(rig_.Create(GetParam() ? server_.TcpPort() : server_.UdpPort(), GetParam()) &&
                rig_.Connect());
    info_ = NewInfo(sigtest::Ticks(rig_.clock));
    job_.Attach(new Cs0x115_0x116::CCsCmdJob());
    job_->SetCsProcessor(rig_.processor.get());
    ASSERT_TRUE(job_->Init(info_.get()));
  }
  void TearDown() override {
    job_.reset();
    rig_.Destroy();
    kyz_test::PollAll();
  }

  CScopePtr<tagHelloSend> Record(uint32_t endSeconds) {
    tagHelloSend* raw = nullptr;
    EXPECT_TRUE(job_->CreateSendData(&raw));
    CScopePtr<tagHelloSend> send;
    send.Attach(raw);
    send->dwTimeBegin = endSeconds - 2;
    send->dwTimeEnd = endSeconds;
    send->dwUTimeBegin = static_cast<uint32_t>(rig_.clock.Now()) - 2000;
    send->dwUTimeEnd = static_cast<uint32_t>(rig_.clock.Now());
    return send;
  }

  sigtest::SignalTestEnv env_;
  RoomServer server_;
  ProcessorRig rig_;
  AVScopePtr<CHelloInfo> info_;
  AVScopePtr<Cs0x115_0x116::CCsCmdJob> job_;
};

std::string TransportName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tcp" : "Udp"; }

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, HelloJobTest, ::testing::Bool(), TransportName);

TEST_P(HelloJobTest, AnsweredHeartbeatCompletesOnTheNetworkTaskWithTheRoomType) {
  EXPECT_FALSE(job_->Init(nullptr));
  EXPECT_FALSE(job_->CreateSendData(nullptr));
  EXPECT_FALSE(job_->Hello(nullptr, nullptr));
  EXPECT_EQ(static_cast<uint32_t>(rig_.clock.Now()), info_->GetPeriodStartTick());
  info_->OnRecvStream(Seq(4).Get());
  auto callback = NewRecorder();
  CScopePtr<tagHelloSend> send = Record(1700000100);
  EXPECT_EQ(1u, send->dwTryCount);
  EXPECT_EQ(2000u, send->dwResendIntervalMs);
  ASSERT_TRUE(job_->Hello(send.Get(), callback.get()));
  // The next period starts where this heartbeat ends.
  EXPECT_EQ(1700000100u, info_->GetPeriodStartTime());
  EXPECT_EQ(send->dwUTimeEnd, info_->GetPeriodStartTick());
  EXPECT_EQ(0u, info_->GetRecvPackets());
  ASSERT_TRUE(callback->journal.WaitCount("result 0 room 5 users 0/0/0 sent 1700000100", 1));
  EXPECT_NE(std::this_thread::get_id(), callback->Thread());
  // The server saw the heartbeat with its body and head extension.
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x115, 1));
  const auto got = server_.Received();
  for (const auto& p : got) {
    if (p.subCmd != 0x115) continue;
    EXPECT_EQ(0x7u, p.extMask);
    access::GroupVideoBodyReq body;
    ASSERT_TRUE(body.ParseFromArray(p.body.data(), static_cast<int>(p.body.size())));
    EXPECT_EQ(1700000100u, body.lost_data_upload_req().time_end());
  }
}

TEST_P(HelloJobTest, UnansweredHeartbeatTimesOutAfterOneTryAndTheNextGoesOutOnTime) {
  server_.SetScript(0x115, RoomServer::Withhold());
  auto first = NewRecorder();
  ASSERT_TRUE(job_->Hello(Record(1000).Get(), first.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x115, 1));
  rig_.Advance(1000);
  // In flight, yet the next heartbeat is sent at once.
  auto second = NewRecorder();
  ASSERT_TRUE(job_->Hello(Record(1002).Get(), second.get()));
  ASSERT_TRUE(sigtest::WaitForSubCmd(server_, 0x115, 2));
  EXPECT_TRUE(first->journal.Lines().empty());
  rig_.Advance(1000);
  rig_.Advance(1000);
  // The first times out after its one try; only the first completion reaches the callback, which
  // the second Hello set.
  ASSERT_TRUE(second->journal.WaitCount("result -2 sent 1000", 1));
  rig_.Advance(1000);
  rig_.Advance(1000);
  sigtest::NetworkImplTestPeer::RunOnTaskAndWait(rig_.Impl(), [](sigtest::NetworkImpl&) {});
  EXPECT_EQ(2u, sigtest::CountSubCmd(server_, 0x115));  // one try each
  EXPECT_EQ(1u, second->journal.Lines().size());
  EXPECT_TRUE(first->journal.Lines().empty());
  EXPECT_EQ(0u, sigtest::NetworkImplTestPeer::PendingCount(rig_.Impl()));
}

TEST_P(HelloJobTest, ReplyWithoutItsBodyOrWithAFailureCompletesWithMinusOne) {
  server_.SetScript(0x115, [](nskyz::testservice::RoomReply& r) { r.RespondPB(0, {}); });
  auto callback = NewRecorder();
  ASSERT_TRUE(job_->Hello(Record(2000).Get(), callback.get()));
  ASSERT_TRUE(callback->journal.WaitCount("result -1 sent 2000", 1));
  server_.SetScript(0x115, [](nskyz::testservice::RoomReply& r) {
    access::GroupVideoBodyRes body;
    body.mutable_lost_data_upload_res()->set_room_type(5);
    const std::string bytes = body.SerializeAsString();
    r.RespondPB(-12, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  });
  ASSERT_TRUE(job_->Hello(Record(2002).Get(), callback.get()));
  ASSERT_TRUE(callback->journal.WaitCount("result -1 room 5 users 0/0/0 sent 2002", 1));
}

}  // namespace
