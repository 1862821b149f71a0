// The enter, switch and redirect job over a request channel the test answers by hand, on the
// hand-moved worker clock: the series rules, the rewrites of a redirect, the own tiny id, the
// series time-out and the dropping of answers and ticks of earlier series.
#include <gtest/gtest.h>

#include <string>

#include "foundation/hash/md5_hash.h"
#include "foundation/hash/murmur3.h"
#include "foundation/result/av_result_codes.h"
#include "room/support/job_fixture.h"

namespace {

using nskyz::av::AV_ERR_EXCLUSIVE_OPERATION;
using nskyz::av::AV_ERR_TIMEOUT;
using nskyz::av::AV_ERR_UNKNOWN;
using nskyz::av::tag_bi_buf;
using roomtest::Advance;
using roomtest::Answer;
using roomtest::AnswerError;
using roomtest::AnswerPacket;
using roomtest::Settle;
namespace cmd = nskyz::av::multi::app::CsCmd0x01_0x02;

tag_bi_buf Buf(const std::string& s) {
  tag_bi_buf b;
  b.assign(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  return b;
}

class JobSeries : public roomtest::JobFixture {};

TEST_F(JobSeries, UnansweredSeriesSendsThreeTimesThenTimesOut) {
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  Settle();
  ASSERT_EQ(Net().sends.size(), 1u);
  EXPECT_EQ(Net().sends[0].tryIndex, 1u);
  Advance(6499);
  EXPECT_EQ(Net().sends.size(), 1u);
  Advance(1);
  ASSERT_EQ(Net().sends.size(), 2u);
  EXPECT_EQ(Net().sends[1].tryIndex, 2u);
  Advance(6500);
  ASSERT_EQ(Net().sends.size(), 3u);
  EXPECT_EQ(Net().sends[2].tryIndex, 3u);
  Advance(6499);
  EXPECT_TRUE(Outcomes().empty());
  Advance(1);
  ASSERT_EQ(Outcomes().size(), 1u);
  EXPECT_FALSE(Outcomes()[0].success);
  EXPECT_EQ(Outcomes()[0].code, AV_ERR_TIMEOUT);
  EXPECT_EQ(Outcomes()[0].text, "waiting timeout, please check your network");
  EXPECT_TRUE(Outcomes()[0].inPoll);
  Advance(30000);
  EXPECT_EQ(Net().sends.size(), 3u);
  EXPECT_EQ(Outcomes().size(), 1u);
  // The series is over: nothing is awaited, so a redirect may start a new one.
  tag_bi_buf auth = Buf("again");
  EXPECT_TRUE(job_->Redirect(auth, callback_.get()));
}

TEST_F(JobSeries, ErrorThenServersReportsOneSuccessAndLateAnswersAreIgnored) {
  roomtest::LogCapture log;
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  AnswerError(Net().sends[0], 1002, "busy");
  Settle();
  Advance(6500);
  ASSERT_EQ(Net().sends.size(), 2u);
  Answer(Net().sends[1], AnswerPacket("key2", {"10.0.0.2:9000"}));
  Settle();
  ASSERT_EQ(Outcomes().size(), 1u);
  EXPECT_TRUE(Outcomes()[0].success);
  EXPECT_EQ(Outcomes()[0].key, "key2");
  ASSERT_EQ(Outcomes()[0].servers.size(), 1u);
  EXPECT_EQ(Outcomes()[0].servers[0].port, 9000);
  Answer(Net().sends[1], AnswerPacket("key3", {"10.0.0.3:9000"}));
  Settle();
  EXPECT_EQ(Outcomes().size(), 1u);
  EXPECT_TRUE(log.Has("[enterroom req] HandleResponse, not request | last request has responsed"));
  Advance(20000);
  EXPECT_EQ(Net().sends.size(), 2u);
}

TEST_F(JobSeries, ThirdErrorEndsTheSeriesWithItsCodeAndText) {
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  for (int i = 0; i < 3; ++i) {
    if (i > 0) Advance(6500);
    ASSERT_EQ(Net().sends.size(), static_cast<size_t>(i + 1));
    AnswerError(Net().sends[i], 1000 + i, "error " + std::to_string(i));
    Settle();
    EXPECT_EQ(Outcomes().size(), i == 2 ? 1u : 0u);
  }
  EXPECT_EQ(Outcomes()[0].code, AV_ERR_EXCLUSIVE_OPERATION);
  EXPECT_EQ(Outcomes()[0].text, "error 2");
  Advance(30000);
  EXPECT_EQ(Net().sends.size(), 3u);
  EXPECT_EQ(Outcomes().size(), 1u);
}

TEST_F(JobSeries, AnswersWithoutServersOrThatDoNotDecodeCountAsErrors) {
  roomtest::LogCapture log;
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  Answer(Net().sends[0], AnswerPacket("k", {}, 4, 77, ""));
  Settle();
  EXPECT_TRUE(log.Has("handleerror, responsetime:1 retrytimes:1 result:77 errinfo:server response error"));
  Advance(6500);
  Answer(Net().sends[1], std::string("\x00\x01\x02", 3));
  Settle();
  EXPECT_TRUE(log.Has("handleerror, responsetime:2 retrytimes:2 result:65536 errinfo:Connect decode fail"));
  Advance(6500);
  // A sound packet whose body ends inside its room key.
  std::string packet = AnswerPacket("", {});
  packet.resize(packet.size() - 12);
  packet += std::string(
      "\x09"
      "ab",
      3);
  Answer(Net().sends[2], packet);
  Settle();
  ASSERT_EQ(Outcomes().size(), 1u);
  EXPECT_EQ(Outcomes()[0].code, AV_ERR_UNKNOWN);
  EXPECT_EQ(Outcomes()[0].text, "Connect decode fail");
  // The text of an error packet is kept.
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  Answer(Net().sends[3], AnswerPacket("k", {}, 4, 5, "room full"));
  Settle();
  EXPECT_TRUE(log.Has("result:5 errinfo:room full"));
}

TEST_F(JobSeries, AnswerGivenDuringTheSendArrivesInALaterPoll) {
  MakeJob();
  Net().onSend = [](roomtest::FakeNetwork::Send& send) { Answer(send, AnswerPacket("k", {"10.0.0.1:1"})); };
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  EXPECT_TRUE(Outcomes().empty());
  Settle();
  ASSERT_EQ(Outcomes().size(), 1u);
  EXPECT_TRUE(Outcomes()[0].success);
  EXPECT_TRUE(Outcomes()[0].inPoll);
}

TEST_F(JobSeries, RedirectRefusalsAndRewrite) {
  MakeJob("777", "enter-auth");
  tag_bi_buf auth = Buf("redirect-auth");
  tag_bi_buf empty;
  EXPECT_FALSE(job_->Redirect(auth, callback_.get()));  // no enter or switch yet: no TLV 14
  EXPECT_FALSE(job_->EnterRoom(nullptr));
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  EXPECT_EQ(Tlv(cmd::kTagAuthBuffer), "enter-auth");
  EXPECT_FALSE(job_->Redirect(auth, callback_.get()));  // in flight
  EXPECT_FALSE(job_->Redirect(auth, nullptr));
  Answer(Net().sends[0], AnswerPacket("k", {"10.0.0.1:1"}));
  Settle();
  const std::string relation = Tlv(cmd::kTagRelationId);
  const std::string version = Tlv(cmd::kTagVersion);
  EXPECT_FALSE(job_->Redirect(empty, callback_.get()));
  EXPECT_EQ(Tlv(cmd::kTagAuthBits), "<none>");
  EXPECT_EQ(Tlv(cmd::kTagAuthBuffer), "<none>");
  ASSERT_TRUE(job_->Redirect(auth, callback_.get()));
  ASSERT_EQ(Net().sends.size(), 2u);
  EXPECT_EQ(Tlv(cmd::kTagRequestKind), "\x02");
  EXPECT_EQ(Tlv(cmd::kTagAuthBuffer), "redirect-auth");
  EXPECT_EQ(Tlv(cmd::kTagAuthBits), "<none>");
  EXPECT_EQ(Tlv(cmd::kTagRelationId), relation);
  EXPECT_EQ(Tlv(cmd::kTagVersion), version);
  EXPECT_EQ(job_->GetRequest()->wRelationType, 6);
  Answer(Net().sends[1], AnswerPacket("k2", {"10.0.0.9:9"}));
  Settle();
  ASSERT_EQ(Outcomes().size(), 2u);
  EXPECT_EQ(Outcomes()[1].key, "k2");
}

TEST_F(JobSeries, SwitchKeepsTheOpenIdOfTheEnterAndWritesItsTarget) {
  hooks_.Script().stringOpenId = true;
  MakeJob("123");
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  EXPECT_EQ(Tlv(cmd::kTagOpenId), "abc");
  EXPECT_EQ(Tlv(cmd::kTagAudioOff), "\x01");
  tag_bi_buf auth = Buf("switch-auth");
  ASSERT_TRUE(job_->SwitchRoom(auth, "456", false, callback_.get()));
  EXPECT_EQ(Tlv(cmd::kTagOpenId), "abc");
  EXPECT_EQ(Tlv(cmd::kTagRelationId), "456");
  EXPECT_EQ(Tlv(cmd::kTagAudioOff), "\x01");
  EXPECT_EQ(Tlv(cmd::kTagAuthBuffer), "switch-auth");
  EXPECT_EQ(Tlv(cmd::kTagAppId), std::string("\x00\x00\x05\x78", 4));
  EXPECT_EQ(Tlv(cmd::kTagRequestKind), std::string(1, '\0'));
}

TEST_F(JobSeries, HashTypeOfTheAnswerSetsTheOwnTinyIdInStringMode) {
  roomtest::StringOpenIDManager ids;
  ids.Install();
  struct Case {
    bool stringMode;
    uint32_t hashType;
    uint64_t expected;
  };
  const uint64_t murmur = murmur3_hash("abc", 3);
  const uint64_t md5 = md5_hash("abc", 3);
  for (const Case& c : {Case{true, 0, murmur}, Case{true, 4, 77}, Case{false, 0, 77}, Case{true, 3, md5}}) {
    nskyz::av::AVContextInfoInternal::SetSelfTinyId(77);
    hooks_.Script().stringOpenId = c.stringMode;
    MakeJob();
    ASSERT_TRUE(job_->EnterRoom(callback_.get()));
    Answer(Net().sends.back(), AnswerPacket("room-key", {"10.0.0.1:1"}, c.hashType));
    Settle();
    EXPECT_EQ(nskyz::av::AVContextInfo::selfTinyId(), c.expected) << c.stringMode << " " << c.hashType;
  }
  ASSERT_EQ(ids.TinyUpdates().size(), 2u);
  EXPECT_EQ(ids.TinyUpdates()[0].first, murmur);
  EXPECT_EQ(ids.TinyUpdates()[0].second, "abc");
  EXPECT_EQ(ids.TinyUpdates()[1].first, md5);
  ASSERT_EQ(ids.RoomKeys().size(), 4u);
  EXPECT_EQ(ids.RoomKeys()[0], "cm9vbS1rZXk=");
}

TEST_F(JobSeries, RequestIndexGrowsByOnePerSendAcrossJobs) {
  MakeJob();
  AVScopePtr<cmd::Job> other;
  other.Attach(new cmd::Job());
  ASSERT_TRUE(other->Init(info_.get(), network_.get()));
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  const uint32_t first = job_->GetRequest()->dwRequestIndex;
  ASSERT_TRUE(other->EnterRoom(callback_.get()));
  EXPECT_EQ(other->GetRequest()->dwRequestIndex, first + 1);
  Advance(6500);  // both re-send
  ASSERT_EQ(Net().sends.size(), 4u);
  const uint32_t a = job_->GetRequest()->dwRequestIndex;
  const uint32_t b = other->GetRequest()->dwRequestIndex;
  EXPECT_EQ(std::min(a, b), first + 2);
  EXPECT_EQ(std::max(a, b), first + 3);
  other.reset();
}

TEST_F(JobSeries, AnswersAndTicksOfAnEarlierSeriesAreDropped) {
  roomtest::LogCapture log;
  AVScopePtr<roomtest::RecordingEnterCallback> second;
  second.Attach(new roomtest::RecordingEnterCallback());
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  Settle();
  // The enter's re-send tick fires and waits in the main-thread queue while a switch starts.
  roomtest::AdvanceWorkerOnly(6500);
  tag_bi_buf auth = Buf("a");
  ASSERT_TRUE(job_->SwitchRoom(auth, "456", true, second.get()));
  Settle();
  EXPECT_EQ(Net().sends.size(), 2u);  // the stale tick sent nothing
  Answer(Net().sends[0], AnswerPacket("old", {"10.0.0.1:1"}));
  Settle();
  EXPECT_TRUE(callback_->outcomes.empty());
  EXPECT_TRUE(second->outcomes.empty());
  EXPECT_TRUE(log.Has("answer of an earlier request series dropped"));
  EXPECT_TRUE(job_->IsRequesting());
  Answer(Net().sends[1], AnswerPacket("new", {"10.0.0.2:2"}));
  Settle();
  ASSERT_EQ(second->outcomes.size(), 1u);
  EXPECT_EQ(second->outcomes[0].key, "new");
  EXPECT_TRUE(callback_->outcomes.empty());
  // The switch's own tick comes at its time and finds the series over.
  Advance(6500);
  EXPECT_EQ(Net().sends.size(), 2u);
}

TEST_F(JobSeries, DestroyedJobWithATickQueuedCallsNothing) {
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  Settle();
  roomtest::AdvanceWorkerOnly(6500);
  job_.reset();
  Settle();
  EXPECT_EQ(Net().sends.size(), 1u);
  EXPECT_TRUE(Outcomes().empty());
}

TEST_F(JobSeries, ResetCallbackEndsTheSeriesSilently) {
  MakeJob();
  ASSERT_TRUE(job_->EnterRoom(callback_.get()));
  EXPECT_TRUE(job_->ResetCallback());
  Answer(Net().sends[0], AnswerPacket("k", {"10.0.0.1:1"}));
  Advance(20000);
  EXPECT_EQ(Net().sends.size(), 1u);
  EXPECT_TRUE(Outcomes().empty());
}

}  // namespace
