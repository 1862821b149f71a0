// The room logic's quality histograms and what the quality content takes from the server's push:
// the fixed bucket bounds, the off mark that lands in the eighth bucket without entering the
// average, samples beyond the last bound, and the reliable-UDP values of the last quality push.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "roomlogic/logic/hd_logic_report8.h"
#include "roomlogic/support/room_logic_rig.h"

namespace {

std::vector<uint32_t> Shares(const CHDLogicReport8& h, uint32_t* sum = nullptr) {
  uint32_t shares[CHDLogicReport8::kBuckets] = {};
  uint32_t s = 0;
  if (!h.Shares(shares, s)) return {};
  if (sum != nullptr) *sum = s;
  return std::vector<uint32_t>(shares, shares + CHDLogicReport8::kBuckets);
}

TEST(QualityHistogramTest, SamplesFallIntoTheFirstBucketWhoseBoundIsNotBelowThem) {
  // Each bound, and one above the previous one: (histogram samples, expected bucket).
  CHDLogicAudioBitRateReport8 audioRate;
  for (uint32_t v : {0u, 10u, 11u, 150u, 151u, 32767u}) audioRate.Add(v);
  EXPECT_EQ((std::vector<uint32_t>{42, 42, 42, 0, 0, 42, 85, 0}), Shares(audioRate));
  CHDLogicAudioLossPktRateReport8 audioLoss;
  for (uint32_t v : {1u, 2u, 7u, 8u, 20u}) audioLoss.Add(v);
  EXPECT_EQ((std::vector<uint32_t>{0, 102, 0, 51, 51, 0, 51, 0}), Shares(audioLoss));
  CHDLogicAVBitRateReport8 avRate;
  for (uint32_t v : {100u, 101u, 1000u, 1001u}) avRate.Add(v);
  EXPECT_EQ((std::vector<uint32_t>{0, 63, 63, 0, 0, 63, 63, 0}), Shares(avRate));
  CHDLogicAVLossPktRateReport8 avLoss;
  for (uint32_t v : {0u, 3000u, 3001u, 32767u}) avLoss.Add(v);
  EXPECT_EQ((std::vector<uint32_t>{63, 0, 0, 0, 0, 0, 63, 127}), Shares(avLoss));
}

TEST(QualityHistogramTest, OffMarksFillTheEighthBucketAndLossesBeyondTheLastBoundAreNotCounted) {
  CHDLogicAudioBitRateReport8 rate;
  EXPECT_TRUE(Shares(rate).empty());  // no sample: the content is left as it is
  rate.Add(0xFFFFFFFFu);
  rate.Add(0xFFFFFFFFu);
  uint32_t sum = 0;
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 255}), Shares(rate, &sum));
  EXPECT_EQ(255u, sum);
  EXPECT_EQ(0u, rate.SampleAverage());
  CHDLogicAudioLossPktRateReport8 loss;
  loss.Add(32768);
  EXPECT_TRUE(Shares(loss).empty());
  loss.Add(4);
  loss.Add(32768);
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 255, 0, 0, 0, 0, 0}), Shares(loss));
  EXPECT_EQ(4u, loss.SampleAverage());
}

TEST(QualityContentTest, TheLastQualityPushsQueuesAndModeReachTheContent) {
  rltest::RoomLogicRig rig;
  ASSERT_TRUE(rig.CreateWithServer());
  ASSERT_TRUE(rig.Enter());
  rig.PushPB(0x11B, rltest::QosBody(1, [](nskyz::im::groupvideo::access::UDTParam& p) {
               p.set_field_1(7);   // sendq
               p.set_field_8(8);   // recvq
               p.set_field_21(2);  // mode
             }));
  ASSERT_TRUE(rig.PollUntil([&] { return rig.logic->IsUdtSendEnabled(); }));
  DWKReportContent::tagDWKAllReportContent content;
  rig.logic->GetAVQulityInfo(&content);
  EXPECT_EQ(7u, content.dwUdtSendQueue);
  EXPECT_EQ(8u, content.dwUdtRecvQueue);
  EXPECT_EQ(2u, content.dwUdtSendMode);
  EXPECT_EQ(2u, content.dwUdtRecvMode);
  EXPECT_EQ(1u, content.dwUdtEnable);
  tagDWKRoomStat stat;
  ASSERT_TRUE(rig.logic->GetStat(&stat));
  EXPECT_EQ(1, stat.m_bServerUdtEnable);
}

}  // namespace
