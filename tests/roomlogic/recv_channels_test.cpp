// The reliable-UDP receive records of one heartbeat as the quality report gets them: each record's
// channel kind picks the report channel, its counters land on the receive and room-entry data
// types, the delay pairs are packed maximum high and minimum low, and each kind's loss figure
// replaces its half of the snapshot's two words.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "roomlogic/logic/room_recv_channels.h"

namespace {

using Key = std::tuple<uint64_t, uint32_t, uint32_t>;  // tiny id, channel, data type

// Receive and entry values sit in separate maps because their data type numbers overlap: type 0
// exists in both. A repeated key overwrites, so the map sizes count distinct keys, not calls.
class Recorder : public IRoomQualityReport {
 public:
  void SetRecvReportValue(uint64_t id, uint32_t ch, uint32_t type, uint32_t v) override {
    recv[Key(id, ch, type)] = v;
  }
  void SetEnterReportValue(uint64_t id, uint32_t ch, uint32_t type, uint32_t v) override {
    enter[Key(id, ch, type)] = v;
  }
  std::map<Key, uint32_t> recv;
  std::map<Key, uint32_t> enter;
};

// Most counters get a value of their own, so a figure stored under the wrong data type shows up as
// a mismatch.
tagRecvChnStatInfo Record(uint64_t id, uint32_t kind) {
  tagRecvChnStatInfo r = {};
  r.llAccount = id;
  r.dwSubType = kind;
  r.dwRecvTimeElp = 11;
  r.dwFrmElp = 12;
  r.dwFirstCanDec = 1;
  r.dwCanDecodedTimeElp = 14;
  r.dwConfMin = 40;
  r.dwConfMax = 0x10190;  // only its low 16 bits (400) are kept
  r.dwRealMin = 0xFFFFFFFF;
  r.dwRealMax = 0;
  r.dwRealAvg = 9;
  // 70000 does not fit into 16 bits. As a loss figure it is capped at 65535, unlike the maximum
  // above, which is cut to its low 16 bits.
  r.dwTarget = 70000;
  r.dwSkipNum = 2;
  r.dwStampErrCnt = 3;
  r.dwTotalRecv = 500;
  r.dwTotalLoss = 5;
  r.dwTotalReqFail = 1;
  r.dwDataLen = 1234;
  return r;
}

TEST(RecvChannels, EachRecordFillsItsMembersChannelWithTheSummaryAndItsOwnFigures) {
  // The summary belongs to the whole heartbeat: its 37 and 4 are expected for both members, under
  // data types 0 and 6.
  tagRecvInfo summary = {2, 900, 10, 37, 4};
  const tagRecvChnStatInfo records[] = {Record(0xB2, 1), Record(0xC3, 2)};
  Recorder q;
  uint32_t audio = 0;
  // The starting value is a recognizable pattern, so any write to the video word would be noticed.
  uint32_t video = 0xAAAABBBB;
  ReportRecvChannels(summary, records, 2, q, audio, video);
  const std::map<uint32_t, uint32_t> recvWant = {
      {0, 37}, {3, 0xFFFF}, {5, 400u << 16 | 40}, {6, 4}, {7, 2}, {8, 3}, {9, 500}, {10, 5}, {11, 1}};
  const std::map<uint32_t, uint32_t> enterWant = {{0, 12}, {1, 11}, {2, 14}, {3, 1}};
  for (const auto& [id, ch] : std::vector<std::pair<uint64_t, uint32_t>>{{0xB2, 3}, {0xC3, 0}}) {
    for (const auto& [type, v] : recvWant)
      EXPECT_EQ(q.recv.at(Key(id, ch, type)), v) << id << " type " << type;
    for (const auto& [type, v] : enterWant)
      EXPECT_EQ(q.enter.at(Key(id, ch, type)), v) << id << " type " << type;
  }
  // The sizes catch extra writes that the lookups above would miss: 2 x 9 = 18 receive values and
  // 2 x 4 = 8 entry values.
  EXPECT_EQ(q.recv.size(), 2 * recvWant.size()) << "data types 1, 2 and 4 are not the receiver's";
  EXPECT_EQ(q.enter.size(), 2 * enterWant.size());
  EXPECT_EQ(audio, 0xFFFFFFFFu) << "audio low, main video high, each capped at 65535";
  EXPECT_EQ(video, 0xAAAABBBBu) << "no video record: the snapshot's figures stay";
}

TEST(RecvChannels, KindsPickTheReportChannelAndOthersAreSkipped) {
  // A channel of -1 marks a kind that is not reported: it must store nothing and leave both words
  // at 0.
  const struct {
    uint32_t kind;
    int channel;
  } kinds[] = {{1, 3}, {2, 0}, {3, 1}, {7, 2}, {0, -1}, {4, -1}, {5, -1}, {6, -1}, {8, -1}};
  for (const auto& k : kinds) {
    EXPECT_EQ(RecvReportChannel(k.kind), k.channel) << "kind " << k.kind;
    tagRecvChnStatInfo r = Record(0xB2, k.kind);
    // This figure fits into 16 bits, so it arrives uncapped and shows which half was written: kind
    // 3 gives a video word of 0x1234, kind 7 gives 0x12340000.
    r.dwTarget = 0x1234;
    Recorder q;
    uint32_t audio = 0;
    uint32_t video = 0;
    ReportRecvChannels(tagRecvInfo{}, &r, 1, q, audio, video);
    EXPECT_EQ(q.recv.empty(), k.channel < 0) << "kind " << k.kind;
    const uint32_t half = k.channel < 0 ? 0 : 0x1234;
    EXPECT_EQ(audio, (k.kind == 1 ? half : 0) | (k.kind == 2 ? half << 16 : 0)) << "kind " << k.kind;
    EXPECT_EQ(video, (k.kind == 3 ? half : 0) | (k.kind == 7 ? half << 16 : 0)) << "kind " << k.kind;
  }
}

TEST(RecvChannels, ARecordWithoutTinyIdIsSkippedAndAtMostTwentyAreRead) {
  std::vector<tagRecvChnStatInfo> records;
  // The record without an id still uses up one of the twenty places. It has index 0, so id 19 at
  // index 19 is the last one read and id 20 is left out.
  records.push_back(Record(0, 1));
  for (uint64_t id = 1; id <= 25; ++id) records.push_back(Record(id, 2));
  Recorder q;
  uint32_t audio = 0;
  uint32_t video = 0;
  ReportRecvChannels(tagRecvInfo{}, records.data(), static_cast<uint32_t>(records.size()), q, audio, video);
  EXPECT_EQ(q.recv.count(Key(0, 3, 9)), 0u);
  EXPECT_EQ(q.recv.count(Key(19, 0, 9)), 1u);
  EXPECT_EQ(q.recv.count(Key(20, 0, 9)), 0u) << "the twenty-first record is not read";
  // Only the low half is checked, since the records of kind 2 write the high half.
  EXPECT_EQ(audio & 0xFFFF, 0u) << "the skipped audio record leaves its half";
  // A null array with a count of 3 must be tolerated; the call just has to return.
  ReportRecvChannels(tagRecvInfo{}, nullptr, 3, q, audio, video);
}

}  // namespace
