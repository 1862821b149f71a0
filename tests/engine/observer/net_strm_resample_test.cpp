// The per-user converters of the network stream: a returning user keeps their entry, a 21st user
// takes over the one not heard from for the longest time (the lowest index among equals) with a
// cleared converter; and the user-id list of the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/observer/net_strm_resample.h"
#include "engine/observer/uin_list.h"
#include "support/engine_log_capture.h"

namespace {

using PX::CNetStrmResampleTable;

TEST(NetStrmResampleTest, ATableNotYetCreatedRefusesAndCreateMakesEveryEntry) {
  CNetStrmResampleTable table;
  EXPECT_EQ(table.Clear(false), -1);
  EXPECT_EQ(table.Find(1, 2, 100), -1);
  ASSERT_EQ(table.Clear(true), 0);
  for (int i = 0; i < CNetStrmResampleTable::kEntries; ++i) {
    EXPECT_TRUE(table[i].pConvertIn && table[i].pConvertOut) << i;
    EXPECT_TRUE(table[i].IsFree());
  }
  EXPECT_EQ(table.Clear(false), 0);
}

TEST(NetStrmResampleTest, ReturningUsersKeepTheirEntryAndThe21stTakesTheLeastRecent) {
  kyz_test::EngineLogCapture logs;
  CNetStrmResampleTable table;
  ASSERT_EQ(table.Clear(true), 0);
  // Users 1..20 arrive at 1000 ms; user 5 and user 1 speak again later.
  for (uint32_t u = 1; u <= 20; ++u) EXPECT_EQ(table.Find(0, u, 1000), static_cast<int>(u - 1));
  EXPECT_TRUE(
      logs.Contains("[DataObserver] NetStremOutputResampleIndex = 19,uhiid = 0 ,ulowid = 20,timestamp = "));
  EXPECT_EQ(table.Find(0, 5, 2000), 4);
  EXPECT_EQ(table.Find(0, 1, 3000), 0);
  // All twenty equally old but 1 and 5: the lowest index among them, user 2, is taken over.
  EXPECT_EQ(table.Find(7, 21, 4000), 1);
  EXPECT_EQ(table[1].uidHigh, 7u);
  EXPECT_EQ(table[1].uidLow, 21u);
  EXPECT_EQ(table[1].lastUseMs, 4000u);
  EXPECT_TRUE(logs.Contains("NetStremOutputResampleIndex OverWrite 1 index,the old uidHigh = 0,uidLow = 2"));
  EXPECT_TRUE(logs.Contains("NewStamp = 4000"));
  EXPECT_EQ(table.Find(0, 22, 4001), 2);
  EXPECT_EQ(table.Find(0, 5, 5000), 4);  // still there
  // Clearing frees every entry.
  ASSERT_EQ(table.Clear(false), 0);
  for (int i = 0; i < CNetStrmResampleTable::kEntries; ++i) EXPECT_TRUE(table[i].IsFree()) << i;
  EXPECT_EQ(table.Find(9, 9, 6000), 0);
}

// A frame of 16 kHz mono converted to 48 kHz stereo through the entry the user gets.
std::vector<int16_t> ConvertThrough(CNetStrmResampleTable& table, uint32_t user, uint64_t now,
                                    const std::vector<int16_t>& in) {
  const int index = table.Find(0, user, now);
  CPCMFormatConvert* conv = table[index].pConvertIn.get();
  conv->SetFormat(16000, 1, 48000, 2);
  std::vector<int16_t> out(1920);
  EXPECT_EQ(conv->Process(reinterpret_cast<const uint8_t*>(in.data()), 640,
                          reinterpret_cast<uint8_t*>(out.data()), 3840),
            3840);
  return out;
}

TEST(NetStrmResampleTest, ATakenOverEntryCarriesNothingOfTheOldUsersAudio) {
  // Two tables whose 20 users said different things; the 21st user's first frame must come out
  // the same in both.
  std::vector<int16_t> loud(320), quiet(320, 0), probe(320);
  for (int i = 0; i < 320; ++i) {
    loud[i] = static_cast<int16_t>(20000 * std::sin(0.3 * i));
    probe[i] = static_cast<int16_t>(8000 * std::sin(0.07 * i));
  }
  std::vector<int16_t> results[2];
  for (int t = 0; t < 2; ++t) {
    CNetStrmResampleTable table;
    ASSERT_EQ(table.Clear(true), 0);
    for (uint32_t u = 1; u <= 20; ++u) ConvertThrough(table, u, 1000 + u, t == 0 ? loud : quiet);
    results[t] = ConvertThrough(table, 99, 5000, probe);
  }
  EXPECT_EQ(results[0], results[1]);
}

TEST(UinListTest, KeepsOrderWithoutDuplicatesAndSplitsSixtyFourBitIds) {
  kyz_test::EngineLogCapture logs;
  PX::CUinList list;
  EXPECT_EQ(list.AddUin(1, 2), 0);
  EXPECT_EQ(list.AddUin(1, 2), 0);
  EXPECT_EQ(list.AddUin(0x0000000500000006ULL), 0);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.IsInList(5, 6));
  EXPECT_TRUE(list.IsInList(0x0000000100000002ULL));
  EXPECT_TRUE(logs.Contains(" AddUin highid = 5,lowid = 6"));
  EXPECT_EQ(list.RemoveUin(1, 2), 0);
  EXPECT_EQ(list.RemoveUin(1, 2), -1);
  EXPECT_TRUE(logs.Contains(" RemoveUin highid = 1,lowid = 2"));
  EXPECT_EQ(list.RemoveUin(0x0000000500000006ULL), 0);
  EXPECT_EQ(list.GetCount(), 0);
  uint32_t hi = 0, lo = 0;
  uint64_t uin = 0;
  EXPECT_EQ(PX::CUinList::UinTranslate(0xFFFFFFFF00000001ULL, &hi, &lo), 0);
  EXPECT_EQ(hi, 0xFFFFFFFFu);
  EXPECT_EQ(lo, 1u);
  EXPECT_EQ(PX::CUinList::UinTranslate(hi, lo, &uin), 0);
  EXPECT_EQ(uin, 0xFFFFFFFF00000001ULL);
  EXPECT_EQ(PX::CUinList::UinTranslate(uin, nullptr, &lo), -1);
  EXPECT_EQ(PX::CUinList::UinTranslate(hi, lo, nullptr), -1);
}

}  // namespace
