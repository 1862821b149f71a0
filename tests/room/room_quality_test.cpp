// The room object's quality tips on an entered room: the four pieces with their texts and runs of
// blanks, the decoder lines only with decoders; and the room quality of a heartbeat.
#include <gtest/gtest.h>

#include <string>

#include "room/support/stand_in_context.h"
#include "support/sched_test_support.h"

namespace {

using nskyz::av::AVRoomMultiImpl;
using nskyz::av::RoomAudioQuality;
using roomtest::StandInContext;

const std::string k25(25, ' ');
const std::string k30(30, ' ');

TEST(RoomQuality, TheTipsHaveTheirFourPiecesAndNoDecoderLinesWithoutDecoders) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  const std::string tips = context.room->GetQualityTips();
  EXPECT_EQ(0u, tips.find("ephost:[")) << tips;
  const size_t basic = tips.find("]\nbasic info:[tick_count:");
  const size_t net = tips.find("net info:\n Send[kbps_send=");
  const size_t audio = tips.find("audio:========\naudio cap:[AudioCategory = ");
  ASSERT_NE(std::string::npos, basic) << tips;
  ASSERT_NE(std::string::npos, net) << tips;
  ASSERT_NE(std::string::npos, audio) << tips;
  EXPECT_LT(basic, net);
  EXPECT_LT(net, audio);
  EXPECT_NE(std::string::npos, tips.find("RoomID=room-one,RoomType=1,RoleType=")) << tips;
  EXPECT_NE(std::string::npos, tips.find(",RoleName=user\n")) << tips;
  EXPECT_NE(std::string::npos, tips.find(" Recv[kbps_recv=")) << tips;
  EXPECT_NE(std::string::npos, tips.find("]\n" + k25 + "encodec:[EncodeType = ")) << tips;
  EXPECT_NE(std::string::npos, tips.find("]" + k25 + "recv:[RecvBrPkt = ")) << tips;
  EXPECT_NE(std::string::npos, tips.find("]\n" + k25 + "send:[LossRate = ")) << tips;
  EXPECT_NE(std::string::npos, tips.find("]\n" + k25 + "qos:[CodecType = ")) << tips;
  EXPECT_NE(std::string::npos, tips.find("," + k30 + "AiNS = ")) << tips;
  EXPECT_NE(std::string::npos, tips.find("]," + k25 + "Arq = ")) << tips;
  EXPECT_NE(std::string::npos, tips.find("audio custom:========\n")) << tips;
  EXPECT_EQ(std::string::npos, tips.find("recv:[LossRate")) << tips;
  EXPECT_EQ(std::string::npos, tips.find(" arq:[")) << tips;
  EXPECT_EQ(std::string::npos, tips.find("decodec:")) << tips;
  // The whole report, with ids and addresses, is logged at the debug level only.
  for (const kyz_test::LogLine& line : context.log.Lines()) {
    if (line.message.find("tips_all = ") != std::string::npos) {
      EXPECT_EQ('D', line.level);
    }
  }
}

TEST(RoomQuality, TheTipsAreWrittenEveryFifteenSecondsOnceTheRoomIsEntered) {
  StandInContext context;
  ASSERT_TRUE(context.Enter());
  EXPECT_EQ(0, context.CountLog("tips_all = "));
  kyz_test::SharedTaskClock().Advance(15000);
  ASSERT_TRUE(context.PollUntil([&] { return context.CountLog("tips_all = ") == 1; }));
  kyz_test::SharedTaskClock().Advance(15000);
  ASSERT_TRUE(context.PollUntil([&] { return context.CountLog("tips_all = ") == 2; }));
}

TEST(RoomQuality, DecoderLinesNameTheMemberAndARatioWithoutReceivesIsZero) {
  nskyz::av::RoomStatParam stat;
  RoomAudioQuality audio;
  audio.decoderCount = 1;
  audio.decoders.push_back(RoomAudioQuality::Decoder{4100, 48000, 1, 0xB2});
  audio.arq[8] = 40;
  audio.arq[9] = 0;
  audio.recvLossPercent = 0;
  const std::string text = AVRoomMultiImpl::AudioTips(stat, audio);
  EXPECT_NE(std::string::npos, text.find("recv:[LossRate=0, PlayDelay=0, AudioRecv=0]\n arq:[LossB=0"))
      << text;
  EXPECT_NE(std::string::npos, text.find("ReqCnt=40, RcvCnt=0, Ratio=0]\n")) << text;
  EXPECT_NE(std::string::npos,
            text.find("decodec:\nID: 178 [DecodeType=4100, SampleRate=48000, ChannelCount=1]\n"))
      << text;
  audio.arq[9] = 8;
  EXPECT_NE(std::string::npos, AVRoomMultiImpl::AudioTips(stat, audio).find("Ratio=5]"));
}

TEST(RoomQuality, TheReceiveLossIsZeroWhenMoreCameThanExpected) {
  nskyz::av::tagMEAudioStatDef stat;
  tagMEAudParam param;
  RoomAudioQuality audio;
  stat.uExpected = 200;
  stat.uReceived = 150;
  stat.uEngineArrayCount = 7;  // beyond six: no decoders
  audio.Fill(stat, param);
  EXPECT_EQ(25u, audio.recvLossPercent);
  EXPECT_EQ(0u, audio.decoderCount);
  stat.uReceived = 250;
  audio.Fill(stat, param);
  EXPECT_EQ(0u, audio.recvLossPercent);
}

TEST(RoomQuality, TheHeartbeatLossIsOfTheExpectedPacketsOrAfterRetransmission) {
  struct LossCase {
    uint32_t expected;
    uint32_t received;
    uint32_t afterRetransmission;  // 1/100 %
    bool reliableUdp;
    float loss;
  };
  const LossCase cases[] = {{200, 150, 0, false, 25.0f},
                            {0, 0, 0, false, 0.0f},
                            {200, 250, 0, false, 0.0f},
                            {200, 150, 1234, true, 12.34f},
                            {0, 0, 1234, true, 12.34f}};
  for (const LossCase& c : cases) {
    nskyz::av::tagMEAudioStatDef stat;
    stat.uExpected = c.expected;
    stat.uReceived = c.received;
    stat.aArq[1] = c.afterRetransmission;
    stat.audio_quality = 42;
    stat.uRtt = 87;
    const AVRoomMultiImpl::RoomQuality q = AVRoomMultiImpl::RoomQualityOf(stat, c.reliableUdp);
    EXPECT_FLOAT_EQ(c.loss, q.loss) << c.expected << " " << c.received << " " << c.reliableUdp;
    EXPECT_EQ(42u, q.weight);
    EXPECT_EQ(87u, q.delay);
  }
}

TEST(RoomQuality, EachHeartbeatHandsItsOwnRecord) {
  StandInContext context;
  ASSERT_TRUE(context.Make());
  AVRoomMultiImpl::RoomQuality first;
  first.loss = 25.0f;
  AVRoomMultiImpl::RoomQuality second;
  second.loss = 12.34f;
  context.room->ReportRoomQuality(first);
  void* firstData = context.delegate->lastData.load();
  context.room->ReportRoomQuality(second);
  ASSERT_NE(firstData, context.delegate->lastData.load());
  EXPECT_FLOAT_EQ(25.0f, static_cast<AVRoomMultiImpl::RoomQuality*>(firstData)->loss);
  EXPECT_FLOAT_EQ(12.34f,
                  static_cast<AVRoomMultiImpl::RoomQuality*>(context.delegate->lastData.load())->loss);
  EXPECT_EQ(2u, context.delegate->journal.Count("event 500 0"));
}

}  // namespace
