// The per-user statistics table of the engine graph and its event listener.
#include "enginegraph/rr_stat_details.h"

#include <gtest/gtest.h>

#include <cstring>

#include "enginegraph/rr_stat_notify.h"

namespace {

using PX::CRRStatDetails;

// Zeroing the whole struct first lets a test set just the fields it cares about and count on 0 in
// the rest. The two id halves together name the user.
RReport_t Report(uint32_t lo, uint32_t hi, uint32_t lossRate, uint32_t burst = 100) {
  RReport_t r;
  memset(&r, 0, sizeof(r));
  r.dwSourceSecond = lo;
  r.dwSourceFirst = hi;
  r.dwLossRate = lossRate;
  r.dwLossBurst = burst;
  return r;
}

// Words 0 and 1 carry the user id and each later word holds fill plus its own index, so a value
// read back shows both its position and the update that wrote it: 5012 is word 12 of the record
// filled from 5000.
PX::tagArqInfo Arq(uint32_t lo, uint32_t hi, uint32_t fill) {
  PX::tagArqInfo a;
  a.w[0] = lo;
  a.w[1] = hi;
  for (int i = 2; i < 25; ++i) a.w[i] = fill + i;
  return a;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. The -1 start value
// keeps a call that leaves n untouched from passing as an empty table.
int Size(CRRStatDetails& t) {
  int n = -1;
  EXPECT_EQ(0, t.GetRRDetailsSize(&n));
  return n;
}

// Loss rate: 100 then 300 gives (100 + 300) / 2 = 200. The first burst of 80 counts as 100 in the
// average, so the burst comes to 200 as well and not 190. Jitter follows the latest report, while
// dwWord4 stays as the first report set it.
TEST(RRStatDetails, LossRateAveragesBelowTheOutlierAndKeepsItAbove) {
  CRRStatDetails table(6);
  RReport_t r = Report(7, 0, 100, 80);
  r.dwWord4 = 11;  // kept from the first report
  ASSERT_EQ(0, table.UpdateRRDetails(&r));
  r = Report(7, 0, 300, 300);
  r.dwWord4 = 22;
  r.dwJitterMs = 45;
  ASSERT_EQ(0, table.UpdateRRDetails(&r));
  PX::SERReport_t out[2];
  // The count goes in as the capacity of the array and comes back as the number of entries copied,
  // here 2 in and 1 out. It therefore has to be set again before each call.
  int n = 2;
  ASSERT_EQ(0, table.GetRRDetails(out, &n));
  ASSERT_EQ(1, n);
  EXPECT_EQ(200u, out[0].dwLossRate);
  EXPECT_EQ(200u, out[0].dwLossBurst);  // (300 + max(80, 100)) / 2
  EXPECT_EQ(11u, out[0].dwWord4);
  EXPECT_EQ(45u, out[0].dwJitterMs);
  EXPECT_EQ(7u, out[0].uidLow);

  // Both values are outliers here. Averaged in, they would give 4600 and 550, but the entry keeps
  // its 200 and 200.
  r = Report(7, 0, 9000, 900);
  ASSERT_EQ(0, table.UpdateRRDetails(&r));
  n = 1;
  ASSERT_EQ(0, table.GetRRDetails(out, &n));
  EXPECT_EQ(200u, out[0].dwLossRate);
  EXPECT_EQ(200u, out[0].dwLossBurst);
}

TEST(RRStatDetails, ArqFirstMakesAKindOneEntryThatAReportKeeps) {
  CRRStatDetails table(6);
  const PX::tagArqInfo a = Arq(5, 9, 1000);
  // For an unknown user the common update stores the whole record, including the words it leaves
  // alone once the entry exists. The new entry also shows up among the reports, with a loss rate
  // of 0.
  ASSERT_EQ(0, table.UpdateArqStatCommonInfo(&a));
  EXPECT_EQ(1, Size(table));
  PX::SERReport_t rr;
  int n = 1;
  ASSERT_EQ(0, table.GetRRDetails(&rr, &n));
  EXPECT_EQ(5u, rr.uidLow);
  EXPECT_EQ(9u, rr.uidHigh);
  EXPECT_EQ(0u, rr.dwLossRate);
  PX::ArqReport_t arq;
  n = 1;
  ASSERT_EQ(0, table.GetPyxoArqStat(&arq, &n));
  EXPECT_EQ(0, memcmp(arq.w, a.w, sizeof(a.w)));

  // The same id pair finds the existing entry, so the size stays at 1 and the ARQ words survive
  // the report.
  RReport_t r = Report(5, 9, 50);
  ASSERT_EQ(0, table.UpdateRRDetails(&r));
  EXPECT_EQ(1, Size(table));
  n = 1;
  ASSERT_EQ(0, table.GetPyxoArqStat(&arq, &n));
  EXPECT_EQ(0, memcmp(arq.w, a.w, sizeof(a.w)));

  // The special part replaces words 12-19 only; the common part words 2-11 and 20-22.
  PX::tagArqInfo special = Arq(5, 9, 5000);
  ASSERT_EQ(0, table.UpdateArqStatSpecialInfo(&special));
  PX::tagArqInfo common = Arq(5, 9, 7000);
  ASSERT_EQ(0, table.UpdateArqStatCommonInfo(&common));
  n = 1;
  ASSERT_EQ(0, table.GetPyxoArqStat(&arq, &n));
  // Three fills tell the sources apart: word 12 must read 5012, word 20 must read 7020, and words
  // 23 and 24 still hold 1023 and 1024 from the first update.
  for (int i = 2; i < 25; ++i) {
    const bool isSpecial = i >= 12 && i <= 19;
    const bool isCommon = (i >= 2 && i <= 11) || (i >= 20 && i <= 22);
    const uint32_t want = isSpecial ? 5000u + i : isCommon ? 7000u + i : 1000u + i;
    EXPECT_EQ(want, arq.w[i]) << "word " << i;
  }
}

TEST(RRStatDetails, JitterRecordLandsInItsPart) {
  CRRStatDetails table(6);
  // The 64-bit id holds 4 in its high half and 3 in its low half. The byte comparison below relies
  // on the stored record and the returned one sharing a layout.
  PX::tagJitterInfo j{(uint64_t{4} << 32) | 3, 60, 80, 100, 1, 2, 3, 4};
  ASSERT_EQ(0, table.UpdateJitterStatisticInfo(&j));
  PX::JITTERInfo_t out;
  int n = 5;
  ASSERT_EQ(0, table.GetJitterStatisticInfo(&out, &n));
  ASSERT_EQ(1, n);
  EXPECT_EQ(0, memcmp(&out, &j, sizeof(out)));
}

TEST(RRStatDetails, FecRateOverTheCopiedEntries) {
  CRRStatDetails table(6);
  RReport_t a = Report(1, 0, 0);
  a.lBrokenGroupSum = 5;
  a.lGroupSum = 50;
  RReport_t b = Report(2, 0, 0);
  b.lBrokenGroupSum = 15;
  b.lGroupSum = 50;
  b.lRecoverRatio = 77;
  // The sums give 5 + 15 = 20 broken groups out of 50 + 50 = 100, hence a rate of 20 percent.
  // Users come out in the order they were added, so out[1] is user 2.
  table.UpdateRRDetails(&a);
  table.UpdateRRDetails(&b);
  PX::RSFECReport_t out[4];
  int n = 4;
  unsigned rate = 999;
  ASSERT_EQ(0, table.GetFECStatistics(out, &n, &rate));
  EXPECT_EQ(2, n);
  EXPECT_EQ(20u, rate);
  EXPECT_EQ(77u, out[1].lRecoverRatio);

  // The one user is written where the caller reads it.
  PX::RSFECReport_t one;
  // The fill pattern makes the checks below fail for a field that the call leaves unwritten.
  memset(&one, 0xEE, sizeof(one));
  n = 4;
  ASSERT_EQ(0, table.GetFECStatisticsUID(2, 0, &one, &n));
  EXPECT_EQ(1, n);
  EXPECT_EQ(2u, one.uidLow);
  EXPECT_EQ(15u, one.lBrokenGroupSum);
  EXPECT_EQ(50u, one.lGroupSum);
  // An unknown user is not an error: the call returns 0 and reports a count of 0.
  n = 4;
  ASSERT_EQ(0, table.GetFECStatisticsUID(3, 0, &one, &n));
  EXPECT_EQ(0, n);

  // No group counted: the rate is left alone; an empty table copies nothing.
  CRRStatDetails empty(6);
  n = 4;
  rate = 999;
  ASSERT_EQ(0, empty.GetFECStatistics(out, &n, &rate));
  EXPECT_EQ(0, n);
  EXPECT_EQ(999u, rate);
}

TEST(RRStatDetails, RefusesNullsAndZeroCapacities) {
  CRRStatDetails table(6);
  PX::SERReport_t rr;
  PX::RSFECReport_t fec;
  PX::ArqReport_t arq;
  unsigned rate = 0;
  int n = 0;
  EXPECT_EQ(-1, table.UpdateRRDetails(nullptr));
  EXPECT_EQ(-1, table.UpdateJitterStatisticInfo(nullptr));
  EXPECT_EQ(-1, table.UpdateArqStatCommonInfo(nullptr));
  EXPECT_EQ(-1, table.UpdateArqStatSpecialInfo(nullptr));
  EXPECT_EQ(-1, table.GetRRDetails(&rr, &n));
  EXPECT_EQ(-1, table.GetRRDetails(nullptr, &n));
  EXPECT_EQ(-1, table.GetFECStatistics(&fec, &n, &rate));
  // With a valid capacity, the null rate pointer is the one reason left to refuse.
  n = 1;
  EXPECT_EQ(-1, table.GetFECStatistics(&fec, &n, nullptr));
  EXPECT_EQ(-1, table.GetPyxoArqStat(&arq, nullptr));
  EXPECT_EQ(-1, table.GetRRDetailsSize(nullptr));
  n = 0;
  EXPECT_EQ(-1, table.GetFECStatisticsUID(1, 0, &fec, &n));
}

TEST(RRStatDetails, PurgeQueuesBelowCapacityAndErasesTheOldestAtIt) {
  CRRStatDetails table(2);
  RReport_t r1 = Report(1, 0, 0);
  RReport_t r2 = Report(2, 0, 0);
  table.UpdateRRDetails(&r1);
  table.UpdateRRDetails(&r2);
  // At capacity with nothing queued: nothing happens, and the user is not queued.
  table.PurgeRRDetails(3, 0);
  EXPECT_EQ(2, Size(table));

  // Erasing takes effect at once, whereas a purge below capacity just queues the user.
  table.EraseRRDetails(2, 0);
  EXPECT_EQ(1, Size(table));
  table.PurgeRRDetails(1, 0);  // below capacity: user 1 queued, still present
  EXPECT_EQ(1, Size(table));
  // Brings the table back to its capacity of 2, which the next purge needs in order to erase. That
  // purge names user 2, yet it is the queued user 1 that goes.
  table.UpdateRRDetails(&r2);
  table.PurgeRRDetails(2, 0);  // at capacity: the queued user 1 goes
  EXPECT_EQ(1, Size(table));
  PX::SERReport_t out;
  int n = 1;
  table.GetRRDetails(&out, &n);
  EXPECT_EQ(2u, out.uidLow);

  ASSERT_EQ(0, table.ClearRRDetails());
  EXPECT_EQ(0, Size(table));
}

TEST(RRStatDetails, ANewUserPastTheBoundReplacesTheLeastRecentlyUpdated) {
  CRRStatDetails table(2);
  // A capacity of 2 gives a bound of 8 entries, so the table may grow well past its capacity
  // before a new user pushes another one out.
  ASSERT_EQ(8, table.Bound());
  for (uint32_t uid = 1; uid <= 8; ++uid) {
    RReport_t r = Report(uid, 0, 0);
    table.UpdateRRDetails(&r);
  }
  // Updating user 1 again leaves user 2 as the oldest of the eight. Without this step user 1 would
  // be the one replaced.
  RReport_t again = Report(1, 0, 10);
  table.UpdateRRDetails(&again);  // user 2 is now the least recently updated
  RReport_t ninth = Report(9, 0, 0);
  table.UpdateRRDetails(&ninth);
  EXPECT_EQ(8, Size(table));
  PX::SERReport_t out[8];
  int n = 8;
  table.GetRRDetails(out, &n);
  ASSERT_EQ(8, n);
  for (int i = 0; i < n; ++i) EXPECT_NE(2u, out[i].uidLow);
  EXPECT_EQ(9u, out[7].uidLow);
  // Many users leaving while the table is small keep the queue bounded too.
  CRRStatDetails small(2);
  // None of these ids was ever added, so purging them must not create entries either.
  for (uint32_t uid = 1; uid <= 100; ++uid) small.PurgeRRDetails(uid, 0);
  EXPECT_EQ(0, Size(small));
}

// Adds the event and both parameters into the caller's counter and returns 7, which lets the test
// check the user pointer, the arguments and the passed-back result in one call: 3000 + 1 + 2 =
// 3003.
int Count(void* user, uint32_t event, PX::SysGenericType_t& p1, PX::SysGenericType_t& p2) {
  *static_cast<int*>(user) += static_cast<int>(event + p1 + p2);
  return 7;
}

TEST(RRStatNotify, CallsTheRegisteredDispatcherOnly) {
  PX::CRRStatNotify notify;
  EXPECT_EQ(-1, notify.NotifyParserEvent(3001, 0, 0));
  int seen = 0;
  // Both the function and the user pointer are required. A refused registration leaves -1 as the
  // answer, distinct from the 7 that Count returns.
  EXPECT_EQ(-1, notify.RegisterRRStatNotify(nullptr, &seen));
  EXPECT_EQ(-1, notify.RegisterRRStatNotify(&Count, nullptr));
  ASSERT_EQ(0, notify.RegisterRRStatNotify(&Count, &seen));
  EXPECT_EQ(7, notify.NotifyParserEvent(3000, 1, 2));
  EXPECT_EQ(3003, seen);
  notify.UnregisterRRStatNotify();
  EXPECT_EQ(-1, notify.NotifyParserEvent(3000, 1, 2));
}

}  // namespace
