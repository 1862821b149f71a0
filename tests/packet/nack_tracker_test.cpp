// The NACK tracker and the request manager of the receive-side retransmission, on their worked
// examples.
#include <gtest/gtest.h>

#include <vector>

#include "packet/arq/arq_req_manager.h"
#include "packet/arq/nack_tracker.h"
#include "support/fake_engine_clock.h"

namespace {

using PyxoARQ::ArqReqManager;
using PyxoARQ::MultiArqItem;
using PyxoARQ::NackTracker;

constexpr uint32_t kSamples = 960;  // 20 ms at 48 kHz

// The time stamp grows in step with the number, 960 samples a packet, so the play-out times in
// these tests follow from the sequence numbers alone.
void Receive(NackTracker& t, uint32_t seq) { t.UpdateLastReceivedPacket(seq, seq * kSamples); }

std::vector<uint32_t> Keys(NackTracker& t) {
  std::vector<uint32_t> keys;
  for (const auto& e : t.GetEntries()) keys.push_back(e.first);
  return keys;
}

TEST(NackTrackerTest, LateNumbersTurnMissingOncePassedByTheThreshold) {
  NackTracker t(2);
  struct Step {
    uint32_t received;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> nack;
  };
  // With a threshold of 2, a gap is listed at once but counts as missing only when the newest
  // number is more than 2 ahead. After 5, number 3 is 2 behind and waits; after 6 it is 3 behind
  // and is asked for; number 4 follows after 7.
  const Step steps[] = {
      {1, {}, {}}, {2, {}, {}}, {5, {3, 4}, {}}, {6, {3, 4}, {3}}, {7, {3, 4}, {3, 4}},
  };
  for (const Step& s : steps) {
    Receive(t, s.received);
    EXPECT_EQ(s.entries, Keys(t)) << "after " << s.received;
    EXPECT_EQ(s.nack, t.GetNackList(0)) << "only missing entries are listed, after " << s.received;
  }
  Receive(t, 3);
  EXPECT_EQ((std::vector<uint32_t>{4}), Keys(t)) << "a late arrival leaves the list";
}

TEST(NackTrackerTest, GapAcrossTheWrapUsesThirtyTwoBitNumbersAndMatchesLowSixteenBits) {
  NackTracker t(2);
  Receive(t, 65534);
  Receive(t, 65535);
  Receive(t, 65538);
  EXPECT_EQ((std::vector<uint32_t>{65536, 65537}), Keys(t));
  // The stored numbers run on past 65535, while this packet carries the wrapped number 0. Matching
  // the low 16 bits removes 65536 and leaves 65537.
  t.UpdateLastReceivedPacket(0, 1);
  EXPECT_EQ((std::vector<uint32_t>{65537}), Keys(t)) << "0 is 65536 in its low 16 bits";
}

TEST(NackTrackerTest, ListKeepsOnlyTheNewestMaximumSizeNumbers) {
  NackTracker t(2);
  Receive(t, 1);
  Receive(t, 1000);
  std::vector<uint32_t> keys = Keys(t);
  ASSERT_FALSE(keys.empty());
  // The gap is 2 to 999; the newest 500 of these are 500 to 999.
  EXPECT_EQ(500u, keys.front()) << "default size 500";
  // The smaller size trims the list at once, without waiting for another packet.
  t.SetMaxNackListSize(200);
  keys = Keys(t);
  ASSERT_EQ(200u, keys.size());
  EXPECT_EQ(800u, keys.front()) << "799 and older go";
  EXPECT_EQ(999u, keys.back());
}

TEST(NackTrackerTest, RepeatedDecodedReportAdvancesThePlayoutByTwentyMilliseconds) {
  NackTracker t(2);
  Receive(t, 1);
  Receive(t, 5);
  std::vector<std::pair<uint32_t, PyxoARQ::NackElement>> e = t.GetEntries();
  ASSERT_EQ(3u, e.size());
  // Before any decoded report, times count from packet 1: number 2 plays 20 ms later, 3 after 40
  // ms and 4 after 60 ms.
  EXPECT_EQ(20, e[0].second.llTimeToPlayMs);
  EXPECT_EQ(60, e[2].second.llTimeToPlayMs);
  t.UpdateLastDecodedPacket(2, 2 * kSamples);
  e = t.GetEntries();
  ASSERT_EQ(2u, e.size()) << "entry 2 is played";
  EXPECT_EQ(20, e[0].second.llTimeToPlayMs);
  EXPECT_EQ(40, e[1].second.llTimeToPlayMs);
  // The same report again means that no new packet was decoded while play-out went on, so each
  // entry loses 20 ms: 3 falls from 20 to 0 and goes, 4 falls from 40 to 20.
  t.UpdateLastDecodedPacket(2, 2 * kSamples);
  e = t.GetEntries();
  ASSERT_EQ(1u, e.size()) << "20 ms or less left: dropped";
  EXPECT_EQ(4u, e[0].first);
  EXPECT_EQ(20, e[0].second.llTimeToPlayMs);
  t.UpdateLastDecodedPacket(2, 0);
  EXPECT_EQ(20, t.GetEntries()[0].second.llTimeToPlayMs) << "a zero time stamp is ignored";
  Receive(t, 8);
  e = t.GetEntries();
  ASSERT_EQ(3u, e.size());
  // The repeated report moved play-out from packet 2 to the time of packet 3, and 6 is three
  // packets later. Counted from packet 2 it would be 80 ms.
  EXPECT_EQ(60, e[1].second.llTimeToPlayMs) << "6 plays 60 ms after the advanced play-out time";
}

TEST(NackTrackerTest, NackListLeavesOutWhatCannotArriveWithinTheRoundTrip) {
  NackTracker t(0);
  Receive(t, 1);
  Receive(t, 5);
  EXPECT_EQ((std::vector<uint32_t>{2, 3, 4}), t.GetNackList(0));
  // The time to play must exceed the round trip: number 2 has exactly 20 ms left and is left out,
  // as is 4 at 60 ms below.
  EXPECT_EQ((std::vector<uint32_t>{3, 4}), t.GetNackList(20));
  EXPECT_EQ((std::vector<uint32_t>{}), t.GetNackList(60));
  uint32_t out[2];
  // Three numbers qualify but the array takes two. The return value is the count written, starting
  // with the oldest.
  EXPECT_EQ(2, t.GetNackList(0, out, 2));
  EXPECT_EQ(2u, out[0]);
  t.Reset();
  EXPECT_TRUE(t.GetEntries().empty());
  EXPECT_EQ(0, t.GetNackThreshold()) << "the threshold survives a reset";
}

TEST(ArqReqManagerTest, WaitingTimeIsCappedAtTwoSeconds) {
  kyz_test::FakeEngineClock clock;
  ArqReqManager m;
  m.ManageMultiARQList(7, false);
  // The fake clock moves 3000 ms without sleeping, which puts the wait above the 2000 ms cap.
  clock.AdvanceMs(3000);
  m.ManageMultiARQList(7, false);
  MultiArqItem item{};
  ASSERT_EQ(0, m.GetMultiARQItem(7, &item));
  EXPECT_EQ(2u, item.ulReqCnt);
  EXPECT_EQ(2000u, item.ulWaitMs);
  m.ManageMultiARQList(7, true);
  ASSERT_EQ(0, m.GetMultiARQItem(7, &item));
  EXPECT_EQ(2u, item.ulReqCnt) << "a held request is not counted";
  EXPECT_EQ(-1, m.GetMultiARQItem(8, &item));
  EXPECT_EQ(-1, m.GetMultiARQItem(7, nullptr));
  EXPECT_EQ(-1, m.PopMultiARQItem(8));
  EXPECT_EQ(0, m.PopMultiARQItem(7));
  // A result of 0 therefore doesn't prove that the item was found: the same unknown number 8 gave
  // -1 while the list still held 7.
  EXPECT_EQ(0, m.GetMultiARQItem(8, &item)) << "an empty list answers 0";
}

TEST(ArqReqManagerTest, ListsHoldAtMostTwoHundredAndOneItems) {
  ArqReqManager m;
  for (uint32_t i = 0; i < 201; ++i) m.CacheRequestARQList(i, 100);
  std::vector<MultiArqItem> list = m.GetArqCacheList();
  ASSERT_EQ(201u, list.size());
  EXPECT_EQ(0u, list.front().ulSeq);
  // The cut comes before the append, so a full list of 201 loses only its oldest item, 0, and ends
  // at 201 again with 1 to 201.
  m.CacheRequestARQList(201, 100);
  list = m.GetArqCacheList();
  ASSERT_EQ(201u, list.size()) << "cut to 200, then appended";
  EXPECT_EQ(1u, list.front().ulSeq);
  EXPECT_EQ(201u, list.back().ulSeq);
  EXPECT_TRUE(m.FindRequestARQItem(201));
  EXPECT_FALSE(m.FindRequestARQItem(0));
}

TEST(ArqReqManagerTest, CachedItemWithoutFirstRequestTimeEmptiesTheList) {
  ArqReqManager m;
  MultiArqItem item{};
  item.ulReqCnt = 3;
  item.ulFirstReqTick = 5;
  m.CacheMultiARQList(1, &item);
  m.CacheMultiARQList(2, &item);
  // A first request tick of 0 clears the items already stored, here 1 and 2, before number 3 is
  // added.
  item.ulFirstReqTick = 0;
  m.CacheMultiARQList(3, &item);
  const std::vector<MultiArqItem> list = m.GetArqMultiList();
  ASSERT_EQ(1u, list.size());
  // The sequence number comes from the first argument, as item.ulSeq is still 0; the request count
  // comes from the item.
  EXPECT_EQ(3u, list[0].ulSeq);
  EXPECT_EQ(3u, list[0].ulReqCnt);
  EXPECT_EQ(-1, m.CacheMultiARQList(4, nullptr));
}

}  // namespace
