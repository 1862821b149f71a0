// The node timing store and its recorders: which nodes each path takes, refuses or drops, the rules
// of single nodes (10200, 19999, 20200, the sub-video steps), the time-consumed values, resets,
// switching the copies and the summary the exit completion reads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/context/av_util.h"
#include "foundation/obj/av_scope_ptr.h"
#include "report/av_node_record.h"
#include "report/report_margin_manager.h"
#include "report/support/node_test_support.h"

namespace {

using nskyz::av::AVNodeRecord;
using reporttest::kT0;

// Both texts are matched as parts of longer log lines. The first marks a node whose slot is
// already filled, the second a node whose required predecessor is absent. They share the
// "ERROR!!!" prefix, which lets a test rule out both with one count.
const char kRepeated[] = "ERROR!!! Record repeatedly.";
const char kFailed[] = "ERROR!!! Record failedly. the last node's time is invalid.";

// A global because FakeTick is handed over as a plain function pointer with a null context, so it
// has nowhere else to read its value from.
uint64_t g_tick = 0;
uint64_t FakeTick(void*) { return g_tick; }

// Sets the margin marks so that their total gap is `gap` ms.
void SetGap(uint32_t gap) {
  // The 109 pair opens and closes at the same tick and adds nothing, so the whole gap comes from
  // the 01 pair. With gap 1001 the 01 marks fall at ticks 5000 and 6001. The tick must move
  // between Mark109End and Mark01End, or the total would differ from the argument.
  ReportMarginManager* m = ReportMarginManager::GetInstance();
  m->SetTickSource(nskyz::av::TickSource{&FakeTick, nullptr});
  g_tick = 5000;
  m->Mark01Begin();
  m->Mark109Begin();
  m->Mark109End();
  g_tick = 5000 + gap;
  m->Mark01End();
}

// Gives each test a store of its own, but the margin manager is shared through GetInstance, so the
// fixture has to put that one back itself.
class NodeStore : public reporttest::NodeLogTest {
 protected:
  void SetUp() override {
    NodeLogTest::SetUp();
    AVNodeRecord* raw = nullptr;
    ASSERT_TRUE(AVNodeRecord::CreateInstance(&raw));
    store_.Attach(raw);
    // A gap left by an earlier test could shift the time stored for node 19999, so each test
    // starts from a zero gap.
    SetGap(0);
  }
  // Takes the time before the code, the reverse of RecordNodeInfo, so that most calls can leave
  // the code out. A time of 0 is not stored as 0: the store puts the current time in its place.
  void Record(int path, int node, unsigned long long time, int code = 0) {
    store_->RecordNodeInfo(path, node, code, time);
  }
  // The record type chosen as R selects the path. The result is a local copy, so a test must call
  // this again to see nodes recorded later.
  template <class R>
  R Front() {
    R r;
    store_->GetNodeInfo(&r, true);
    return r;
  }
  // Passing false asks for the copy that is not at the front. Paths kept in a single copy ignore
  // the flag and give the same record as Front.
  template <class R>
  R Back() {
    R r;
    store_->GetNodeInfo(&r, false);
    return r;
  }

  AVScopePtr<AVNodeRecord> store_;
};

using Start = AVNodeRecord::tagPathInfoStartContext;
using Enter = AVNodeRecord::tagPathInfoEnterRoom;
using Recv = AVNodeRecord::tagPathInfoRecvFCVF;
using Semi = AVNodeRecord::tagPathInfoNotifySemiARCVIdList;
using View = AVNodeRecord::tagPathInfoRequestCameraView;
using Sub = AVNodeRecord::tagPathInfoSubVideo;
using Exit = AVNodeRecord::tagPathInfoExitRoom;
using Stop = AVNodeRecord::tagPathInfoStopContext;

// The requirement graphs: for each path, a node recorded right after the start is taken or refused
// as "Record failedly" according to the node it waits for; once that node is there it is taken.
TEST_F(NodeStore, EachNodeWaitsForItsRequiredNode) {
  struct Row {
    int path;
    int node;
    int requires;  // 0: only the start
  };
  // Each row names one direct predecessor, which is not always the row above: 10200 waits for
  // 10100 and not for 10102, 11000 for 10900 and not for 10904, and both 20400 and 20999 wait for
  // 20300. A new node needs its row here, with a predecessor that also has a row unless it is 0.
  const Row rows[] = {
      {1000, 1100, 0},       {1000, 1101, 1100},    {1000, 1102, 1101},    {1000, 1200, 1102},
      {1000, 1300, 0},       {1000, 1400, 1300},    {1000, 1999, 0},       {10000, 10100, 0},
      {10000, 10101, 10100}, {10000, 10102, 10101}, {10000, 10200, 10100}, {10000, 10300, 10200},
      {10000, 10400, 10300}, {10000, 10500, 10400}, {10000, 10600, 10500}, {10000, 10700, 10600},
      {10000, 10800, 10700}, {10000, 10900, 0},     {10000, 10901, 10900}, {10000, 10902, 10901},
      {10000, 10903, 10902}, {10000, 10904, 10903}, {10000, 11000, 10900}, {10000, 19999, 0},
      {20000, 20100, 0},     {20000, 20200, 0},     {20000, 20300, 20200}, {20000, 20400, 20300},
      {20000, 20999, 20300}, {21000, 21100, 0},     {21000, 21200, 21100}, {21000, 21999, 0},
      {22000, 22100, 0},     {22000, 22200, 22100}, {22000, 22999, 0},     {23000, 23006, 0},
      {23000, 23999, 0},     {40000, 40100, 0},     {40000, 40101, 40100}, {40000, 40102, 40101},
      {40000, 40200, 40100}, {40000, 40300, 40200}, {40000, 40400, 40300}, {40000, 40500, 40400},
      {40000, 40600, 40500}, {40000, 40700, 0},     {40000, 40800, 40700}, {40000, 49999, 0},
      {50000, 59999, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.node);
    // Resetting all paths leaves the sub-video record as it is, so that path needs the second
    // call. Without both, the start below could be refused as a repeat.
    store_->ResetNodeInfo(AVNodeRecord::kResetAllPaths);
    store_->ResetNodeInfo(AVNodeRecord::kPathSubVideo);
    Record(row.path, row.path, kT0);
    Mark();
    // First attempt, with nothing but the start in place. A refusal leaves the slot empty, which
    // is why the same node can be recorded again below without counting as a repeat.
    Record(row.path, row.node, kT0 + 1);
    if (row.requires == 0) {
      EXPECT_EQ(Count(kFailed), 0);
      continue;
    }
    EXPECT_EQ(Count(std::string(kFailed) + " node = " + std::to_string(row.node) + "."), 1);
    // Now with the whole chain below it.
    std::vector<int> chain;
    // Follows the predecessors back to the start and inserts each one in front, so the chain comes
    // out in recording order. For 10400 it finds 10300, 10200 and 10100 and ends with 10100,
    // 10200, 10300. A want without a row leaves next at 0 and ends the walk; a cycle in the table
    // would never end.
    for (int want = row.requires; want != 0;) {
      chain.insert(chain.begin(), want);
      int next = 0;
      for (const Row& r : rows)
        if (r.node == want) next = r.requires;
      want = next;
    }
    // The whole chain shares one time. That is allowed, since the clock correction on 10200 acts
    // on a time earlier than that of 10100, not on an equal one.
    for (int n : chain) Record(row.path, n, kT0 + 1);
    Mark();
    Record(row.path, row.node, kT0 + 2);
    EXPECT_EQ(Count("ERROR!!!"), 0);
  }
}

TEST_F(NodeStore, RepeatsAreRefusedAndUnknownOrEarlyNodesChangeNothing) {
  Record(1000, 1000, kT0);
  Record(1000, 1100, kT0 + 5, 0);
  Mark();
  // Time and code both differ from the first record, so overwriting either one would show in the
  // two checks of node[1].
  Record(1000, 1100, kT0 + 9, 7);
  EXPECT_EQ(Count(std::string("AVNODERECORD RecordNodeInfo. PathStartContext(1000). ") + kRepeated +
                  " node = 1100."),
            1);
  EXPECT_EQ(Front<Start>().node[1].time, kT0 + 5);
  EXPECT_EQ(Front<Start>().node[1].retCode, 0);

  // An id the path lacks: only the store's own line.
  Mark();
  // Path 1000 has its start, so its unknown id gets as far as the store's line and no error
  // follows. Path 10000 has none, so 10950 ends before that line. One message in all is therefore
  // right.
  Record(1000, 1500, kT0 + 9);
  Record(10000, 10950, kT0 + 9);
  EXPECT_EQ(Messages().size(), 1u) << "10950 is dropped: its path has no start";
  EXPECT_EQ(Count("node = 1500"), 1);

  // A node before its path's start is dropped without a line, for every path but the sub video.
  Mark();
  for (int path : {10000, 20000, 21000, 22000, 40000}) Record(path, path + 100, kT0);
  Record(50000, 59999, kT0);
  // 20100 was already dropped in the loop. Dropping it again without a "repeatedly" line shows
  // that the first attempt left nothing in the slot.
  Record(20000, 20100, kT0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Front<Stop>().node[1].time, 0u);

  // A start recorded again without a reset is refused; after the reset it starts afresh.
  Mark();
  Record(1000, 1000, kT0 + 50);
  EXPECT_EQ(Count(kRepeated), 1);
  EXPECT_EQ(Front<Start>().node[0].time, kT0);
  store_->ResetNodeInfo(AVNodeRecord::kResetAllPaths);
  Record(1000, 1000, kT0 + 50);
  EXPECT_EQ(Front<Start>().node[0].time, kT0 + 50);
  // node[1] held kT0 + 5 before the reset, so the 0 shows that the reset empties the later nodes
  // as well as the start.
  EXPECT_EQ(Front<Start>().node[1].time, 0u);
}

TEST_F(NodeStore, TheStoresLineNamesThePathTheNodeTheTimeAndTheCode) {
  Mark();
  // kT0 is 1700000000000 ms, which is 22:13:20 in UTC, so 1250 ms more prints as 22:13:21.250. The
  // unknown path 777 still gets its line, under the name PathUnknown.
  Record(1000, 1000, kT0 + 1250, 3);
  Record(777, 5, kT0);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{
                "AVNODERECORD RecordNodeInfo. PathStartContext(1000). node = 1000, time = 22:13:21.250, "
                "ret_code = 3.",
                "AVNODERECORD RecordNodeInfo. PathUnknown(777). node = 5, time = 22:13:20.000, "
                "ret_code = 0."}));
  // Read before the call so that it is a lower bound: the store reads the clock at the same moment
  // or later, hence the check with "at least" and not with equality.
  const unsigned long long before = nskyz::av::util::GetCurTimeTick();
  store_->RecordNodeInfo(50000, 50000, 0);
  EXPECT_GE(Front<Stop>().node[0].time, before) << "time 0 is now";
}

TEST_F(NodeStore, TheEndNodeCompletesAndPrintsThePathOnce) {
  Record(50000, 50000, kT0);
  Mark();
  Record(50000, 59999, kT0 + 321);
  EXPECT_EQ(Front<Stop>().consume[0], 321);
  // The total is padded to four columns, which gives two spaces before 321 here and three before
  // 25 in the short media test. The expected strings depend on that width.
  EXPECT_EQ(Count("AVNODERECORD AVNODERECORD PathStopContext(50000). TimeConsuming. total =  321."), 1);
  EXPECT_EQ(Messages().size(), 4u) << "the store's line and the three path lines";

  // A start path completed with only its start: printed at once; missing stretches are -1, including
  // the one whose earlier node is missing (not the later epoch time).
  Record(1000, 1000, kT0);
  Record(1000, 1999, kT0 + 40);
  Start s = Front<Start>();
  EXPECT_EQ(s.consume[0], 40);
  EXPECT_EQ(s.consume[1], -1);
  EXPECT_EQ(s.consume[3], -1);
  // A node after the end is still stored; the values stay as printed.
  Mark();
  // The time-consumed values are worked out when the end node is taken. Nodes 1300 and 1400 arrive
  // after that, so they fill their slots, but consume[3] keeps its -1 and nothing is printed
  // again.
  Record(1000, 1300, kT0 + 50);
  Record(1000, 1400, kT0 + 60);
  s = Front<Start>();
  EXPECT_EQ(s.node[6].time, kT0 + 60);
  EXPECT_EQ(s.consume[3], -1);
  EXPECT_EQ(Count("TimeConsuming"), 0);
  Mark();
  Record(1000, 1999, kT0 + 90);
  EXPECT_EQ(Count(kRepeated), 1);
  EXPECT_EQ(Count("TimeConsuming"), 0);
}

TEST_F(NodeStore, TimeConsumedIsMinusOneWhenEitherEndIsMissingOrReversed) {
  Record(10000, 10000, kT0);
  Record(10000, 10100, kT0 + 10);
  Record(10000, 10200, kT0 + 30);
  Record(10000, 10900, kT0 + 40);
  Record(10000, 10901, kT0 + 35);  // earlier than its predecessor: stored as given
  Record(10000, 10902, kT0 + 45);
  Record(10000, 11000, kT0 + 90);
  Record(10000, 19999, kT0 + 100);
  const Enter e = Front<Enter>();
  EXPECT_EQ(e.node[12].time, kT0 + 35);
  // 100 is the end less the start, 20 is 10200 less 10100 (30 - 10) and 50 is 11000 less 10900 (90
  // - 40). Node 10901 lies 5 ms before 10900, yet no entry is -5: a reversed stretch gives the
  // same -1 as a missing one.
  const int want[] = {100, 20, -1, -1, -1, -1, 50, 10, -1};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(e.consume[k], want[k]) << k;
}

TEST_F(NodeStore, TheApplicationAnswerTakesNowWhenTheClockWentBack) {
  Record(10000, 10000, kT0);
  Record(10000, 10100, kT0 + 100);
  Mark();
  const unsigned long long before = nskyz::av::util::GetCurTimeTick();
  // 95 is earlier than the 100 of node 10100, so the given time is discarded and the current time
  // stored. The exact value can't be known here, so it is checked against a clock reading taken
  // just before.
  Record(10000, 10200, kT0 + 95);
  EXPECT_EQ(Count("AVNODERECORD RecordNodeInfo. NetWork TimeSync Happen!!"), 1);
  EXPECT_GE(Front<Enter>().node[4].time, before);

  store_->ResetNodeInfo(AVNodeRecord::kPathEnterRoom);
  Record(10000, 10000, kT0);
  Record(10000, 10100, kT0 + 100);
  Mark();
  // The boundary case: a time equal to that of 10100 is not earlier, so it is stored as given and
  // no line about the time sync appears.
  Record(10000, 10200, kT0 + 100);
  EXPECT_EQ(Count("TimeSync"), 0);
  EXPECT_EQ(Front<Enter>().node[4].time, kT0 + 100);
  // Only 10200 is corrected.
  Record(10000, 10300, kT0 + 50);
  EXPECT_EQ(Front<Enter>().node[5].time, kT0 + 50);
}

TEST_F(NodeStore, AHandlingGapAboveOneSecondLeavesTheEnterTotal) {
  // The end field is the time expected in the slot of 19999, not the time handed in, which is kT0
  // + 5000 in every row.
  struct Row {
    uint32_t gap;
    unsigned long long end;
  };
  // 1000 is still within the limit and leaves the end alone, while 1001 is taken off whole: 5000 -
  // 1001 gives a stored end of kT0 + 3999 and a total of 3999. The excess over 1000 is not what
  // counts.
  for (const Row& row : {Row{1000, kT0 + 5000}, Row{1001, kT0 + 5000 - 1001}, Row{0, kT0 + 5000}}) {
    SCOPED_TRACE(row.gap);
    store_->ResetNodeInfo(AVNodeRecord::kPathEnterRoom);
    // The gap must be in place before 19999 is recorded, because the correction is made to the
    // node's time as it is stored and the total follows from it.
    SetGap(row.gap);
    EXPECT_EQ(ReportMarginManager::GetInstance()->GetTotalGap(), row.gap);
    Record(10000, 10000, kT0);
    Record(10000, 19999, kT0 + 5000);
    EXPECT_EQ(Front<Enter>().node[17].time, row.end);
    EXPECT_EQ(Front<Enter>().consume[0], static_cast<int>(row.end - kT0));
  }
}

TEST_F(NodeStore, FirstFramePathFillsInTheReliableUdpPacket) {
  Record(20000, 20000, kT0);
  Mark();
  // With 20100 absent, the store fills that slot itself from 20200: same time, and code 65536 in
  // place of a received one. Both slots then hold kT0 + 30, and a real 20100 arriving later finds
  // its slot taken.
  Record(20000, 20200, kT0 + 30, 0);
  EXPECT_EQ(Count("AVNODERECORD RecordNodeInfo Maybe not use udt channel!!!"), 1);
  Recv r = Front<Recv>();
  EXPECT_EQ(r.node[1].time, kT0 + 30);
  EXPECT_EQ(r.node[1].retCode, 65536);
  EXPECT_EQ(r.node[2].time, kT0 + 30);
  Mark();
  Record(20000, 20100, kT0 + 40);
  EXPECT_EQ(Count(kRepeated), 1);

  // With the packet there: no message. The end waits for the decode, not for the discard.
  store_->ResetNodeInfo(AVNodeRecord::kPathRecvFCVF);
  Record(20000, 20000, kT0);
  Record(20000, 20100, kT0 + 10);
  Mark();
  Record(20000, 20200, kT0 + 30);
  EXPECT_EQ(Count("udt channel"), 0);
  // The discard is refused because no decode has been recorded yet. Its slot stays empty, which
  // explains the -1 at index 4 below, while the end is still accepted once 20300 is there.
  Record(20000, 20400, kT0 + 35);
  EXPECT_EQ(Count(kFailed), 1);
  Record(20000, 20300, kT0 + 60);
  Record(20000, 20999, kT0 + 100);
  r = Front<Recv>();
  // With times 0, 10, 30, 60 and 100 the stretches are 10 - 0, 30 - 10, 60 - 30 and 100 - 60, and
  // the total is 100.
  const int want[] = {100, 10, 20, 30, -1, 40};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.consume[k], want[k]) << k;
  EXPECT_TRUE(AVNodeRecord::CheckValid(&r));
}

TEST_F(NodeStore, SubVideoStepsLogThemselvesAndWaitOnlyForTheStart) {
  Mark();
  // Before its start this path is not silent as the others are: the store's line, the step's own
  // line and the refusal all appear, in that order, and the slot remains empty.
  Record(23000, 23004, kT0 + 7);
  EXPECT_EQ(
      Messages(),
      (std::vector<std::string>{
          "AVNODERECORD RecordNodeInfo. PathSubVideo(23000). node = 23004, time = 22:13:20.007, "
          "ret_code = 0.",
          "AVNODERECORD RecordNodeInfo. PathSubVideo(23000). AV_NODE_SUB_VIDEO_SEND_PKG_TO_DEC "
          "time = 1700000000007.",
          std::string("AVNODERECORD RecordNodeInfo. PathSubVideo(23000). ") + kFailed + " node = 23004."}));
  EXPECT_EQ(Front<Sub>().node[4].time, 0u);

  Record(23000, 23000, kT0);
  Record(23000, 23006, kT0 + 60);
  Mark();
  // 23005 comes after 23006 and with an earlier time, and is still accepted, since these steps
  // wait for nothing but the start. The second 23005 writes its own line before it is refused, so
  // that line counts twice. The stored 50 stays, which gives 60 - 50 = 10 in consume[4]; 55 would
  // give 5.
  Record(23000, 23005, kT0 + 50);
  Record(23000, 23005, kT0 + 55);
  EXPECT_EQ(Count("AV_NODE_SUB_VIDEO_DECODE_FIRST_SUCCESS time = "), 2);
  EXPECT_EQ(Count(kRepeated), 1);
  Mark();
  Record(23000, 23999, kT0 + 70);
  Record(23000, 23007, kT0 + 80);
  const Sub s = Front<Sub>();
  EXPECT_EQ(s.consume[0], 60) << "the total ends at do_render";
  EXPECT_EQ(s.consume[4], 10);
  EXPECT_EQ(s.consume[1], -1);
  EXPECT_EQ(Count("TimeConsuming"), 1);
  EXPECT_EQ(Count("node = 23007"), 1) << "only the store's line";
}

TEST_F(NodeStore, ShortMediaPathsEndOnTheirStart) {
  for (int path : {21000, 22000}) {
    SCOPED_TRACE(path);
    Record(path, path, kT0);
    // 21200 and 22200 are refused here because 21100 and 22100 are absent. This comes before Mark,
    // so the refusal stays out of the later counts, including the one after the loop, which covers
    // the time since the last Mark.
    Record(path, path + 200, kT0 + 5);
    Mark();
    Record(path, path + 999, kT0 + 25);
    EXPECT_EQ(Count("TimeConsuming. INVALID TIME!!! total =   25,"), 1);
    Record(path, path + 999, kT0 + 26);
    EXPECT_EQ(Count(kRepeated), 1);
    EXPECT_EQ(Count("TimeConsuming"), 1) << "printed once";
  }
  EXPECT_EQ(Count(std::string(kFailed)), 0);
  // The total is that of the first end, 25; the refused second one would have made it 26.
  EXPECT_EQ(Front<Semi>().consume[0], 25);
  EXPECT_EQ(Front<View>().consume[1], -1);
}

// Which resets clear which records, and the sub-video path only by its own selector.
TEST_F(NodeStore, ResetSelectorsClearTheirPaths) {
  auto fillAll = [&] {
    // Starts that are still set are refused as repeats and keep their time, so this can be called
    // on a partly filled store and still leaves all eight starts set.
    for (int path : {1000, 10000, 20000, 21000, 22000, 23000, 40000, 50000}) Record(path, path, kT0);
  };
  // Gives one flag per path in the order of the kept column. Both lists must stay in that order,
  // since they are compared as whole vectors.
  auto starts = [&] {
    return std::vector<bool>{Front<Start>().node[0].time != 0, Front<Enter>().node[0].time != 0,
                             Front<Recv>().node[0].time != 0,  Front<Semi>().node[0].time != 0,
                             Front<View>().node[0].time != 0,  Front<Sub>().node[0].time != 0,
                             Front<Exit>().node[0].time != 0,  Front<Stop>().node[0].time != 0};
  };
  struct Row {
    int selector;
    std::vector<bool> kept;  // 1000 10000 20000 21000 22000 23000 40000 50000
  };
  // 60000 clears the five room paths and keeps 1000, 23000 and 50000. An unknown selector such as
  // 12345 clears nothing but still writes its line.
  const Row rows[] = {
      {60000, {true, false, false, false, false, true, false, true}},
      {65536, {false, false, false, false, false, true, false, false}},
      {23000, {true, true, true, true, true, false, true, true}},
      {10000, {true, false, true, true, true, true, true, true}},
      {50000, {true, true, true, true, true, true, true, false}},
      {12345, {true, true, true, true, true, true, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    fillAll();
    Mark();
    store_->ResetNodeInfo(row.selector);
    EXPECT_EQ(Messages(), std::vector<std::string>{"AVNODERECORD ResetNodeInfo. " +
                                                   AVNodeRecord::GetPathName(row.selector) + "."});
    EXPECT_EQ(starts(), row.kept);
    // Both selectors are needed to empty the store for the next row, as 65536 spares the sub-video
    // path.
    store_->ResetNodeInfo(65536);
    store_->ResetNodeInfo(23000);
  }
  fillAll();
  store_->ResetRoomNodeInfo();
  EXPECT_EQ(starts(), (std::vector<bool>{true, false, false, false, false, true, false, true}));
  fillAll();
  store_->ResetAllNodeInfo();
  EXPECT_EQ(starts(), (std::vector<bool>{false, false, false, false, false, true, false, false}));
  store_->ResetSDKNodeInfo();
}

TEST_F(NodeStore, SwitchingKeepsTheOldFrontAsTheBackCopy) {
  Record(10000, 10000, kT0);
  Record(23000, 23000, kT0 + 1);
  Record(1000, 1000, kT0 + 2);
  Mark();
  store_->SwitchFrontNodeInfo(false);
  EXPECT_EQ(Messages(), std::vector<std::string>{"AVNODERECORD SwitchFrontNodeInfo. 0."});
  EXPECT_EQ(Back<Enter>().node[0].time, kT0);
  EXPECT_EQ(Front<Enter>().node[0].time, 0u);
  EXPECT_EQ(Back<Start>().node[0].time, kT0 + 2) << "single-copy paths ignore the flag";
  // The two copies now differ: the old front holds enter kT0 and sub kT0 + 1, the new one enter
  // kT0 + 5 and sub kT0 + 6. Two more switches bring this second copy to the front again, so the
  // sub-video times below tell which copy is which even though the room paths have been cleared.
  Record(10000, 10000, kT0 + 5);
  Record(23000, 23000, kT0 + 6);

  // Two switches with reset: the first index again, the room paths of both copies at their defaults,
  // both sub-video records as they were.
  store_->SwitchFrontNodeInfo(true);
  store_->SwitchFrontNodeInfo(true);
  EXPECT_EQ(Front<Enter>().node[0].time, 0u);
  EXPECT_EQ(Back<Enter>().node[0].time, 0u);
  EXPECT_EQ(Front<Sub>().node[0].time, kT0 + 6);
  EXPECT_EQ(Back<Sub>().node[0].time, kT0 + 1);
  EXPECT_EQ(Front<Start>().node[0].time, kT0 + 2);
}

TEST_F(NodeStore, TheEnterSummaryTakesItsGroupsFromTheirPaths) {
  // The offsets are chosen so that a group filled from the wrong path shows. The id-list path
  // gives 44 - 4 = 40 and the camera view 9 - 3 = 6. The receive path has no end, so its total is
  // -1.
  Record(10000, 10000, kT0);
  Record(10000, 19999, kT0 + 70);
  Record(22000, 22000, kT0 + 3);
  Record(22000, 22999, kT0 + 9);
  Record(21000, 21000, kT0 + 4);
  Record(21000, 21999, kT0 + 44);
  Record(20000, 20000, kT0 + 8);
  nskyz::av::TimeConsumeInfo info{};
  Mark();
  store_->GetEnterRoomTimeConsumeInfo(&info);
  // A null target must write nothing at all: the two lines counted below both belong to the call
  // before it.
  store_->GetEnterRoomTimeConsumeInfo(nullptr);
  EXPECT_EQ(info.enterRoomTime[0], kT0);
  EXPECT_EQ(info.enterRoomTime[17], kT0 + 70);
  EXPECT_EQ(info.enterRoomConsume[0], 70);
  EXPECT_EQ(info.requestViewTime[3], kT0 + 9);
  EXPECT_EQ(info.recvDataTime[0], kT0 + 8);
  EXPECT_EQ(info.recvDataConsume[0], -1);
  EXPECT_EQ(info.semiArcvIdListConsume[0], 40) << "from the id-list path, not the camera view";
  const std::vector<std::string> lines = Messages();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 can match at the start of the line and nowhere else, so a result of 0
  // means the line begins with this text.
  EXPECT_EQ(lines[0].rfind("AVNODERECORD enterroom_start = 1700000000000, "
                           "enterroom_request_auth_key_and_int_svr_conn_info_start = 0, ",
                           0),
            0u);
  EXPECT_NE(lines[0].find(",  enterroom_net_channel_send_app_cmd_end = 0, "), std::string::npos);
  EXPECT_NE(lines[1].find("enterroom_end = 1700000000070, requestview_start = 1700000000003,  "),
            std::string::npos);
  EXPECT_NE(lines[1].find("recvdata_end = 0, "), std::string::npos);
}

// The end node reported from several threads at once is taken once and the path printed once.
TEST_F(NodeStore, ConcurrentEndNodesCompleteThePathOnce) {
  Record(10000, 10000, kT0);
  Mark();
  std::vector<std::thread> threads;
  // i is captured by value because the loop changes it while the threads run. Each thread offers a
  // different time, from kT0 + 100 to kT0 + 107, so the record shows which one was taken.
  for (int i = 0; i < 8; ++i) threads.emplace_back([this, i] { Record(10000, 19999, kT0 + 100 + i); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Count("PathEnterRoom(10000). TimeConsuming."), 1);
  EXPECT_EQ(Count(std::string(kRepeated) + " node = 19999."), 7);
  const Enter e = Front<Enter>();
  // Which thread wins is not fixed, so the total is compared with the stored end and not with a
  // constant. A total worked out from another thread's time would fail here.
  EXPECT_EQ(e.consume[0], static_cast<int>(e.node[17].time - kT0));
}

TEST_F(NodeStore, CompletenessPerPath) {
  EXPECT_FALSE(AVNodeRecord::CheckValid(nullptr));
  Stop stop;
  EXPECT_FALSE(AVNodeRecord::CheckValid(&stop));
  stop.node[0].time = kT0;
  EXPECT_FALSE(AVNodeRecord::CheckValid(&stop));
  // An end equal to the start is complete; one millisecond earlier, as set below, is not.
  stop.node[1].time = kT0;
  EXPECT_TRUE(AVNodeRecord::CheckValid(&stop));
  stop.node[1].time = kT0 - 1;
  EXPECT_FALSE(AVNodeRecord::CheckValid(&stop));
  const AVNodeRecord::tagPathInfo unknown(777);
  EXPECT_FALSE(AVNodeRecord::CheckValid(&unknown));

  Recv recv;
  recv.node[0].time = kT0;
  EXPECT_FALSE(AVNodeRecord::CheckValid(&recv)) << "only the start";
  // node[4] is the slot of 20400. The real end in node[5] is still 0, so the record passes on the
  // discard alone.
  recv.node[4].time = kT0;
  EXPECT_TRUE(AVNodeRecord::CheckValid(&recv)) << "the discard stands in for the end";
  Sub sub;
  EXPECT_FALSE(AVNodeRecord::CheckValid(&sub));
  // This path is complete with just its start, unlike the others tried here.
  sub.node[0].time = kT0;
  EXPECT_TRUE(AVNodeRecord::CheckValid(&sub));
}

}  // namespace
