// The quality value board: how each slot type adds samples up, the switches that gate the send and
// encoder values, the member tables and their key checks, the folded interval keys, the packet
// status machines, the audio sums and AV-sync figures, and the two resets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/context/av_context_info.h"
#include "report/av_quality_report.h"

namespace {

using nskyz::av::AVQualityReport;
using nskyz::av::AVSampleData;
using nskyz::av::TickSource;
using Board = AVQualityReport;

// Milliseconds for on-times and seconds for the age of a decode. Tests change them directly to let
// time pass without waiting.
uint64_t g_tickMs = 1000;
uint64_t g_wallSeconds = 5000;
uint64_t FakeTick(void*) { return g_tickMs; }
uint64_t FakeWall(void*) { return g_wallSeconds; }

// Puts the shared board into the same state for each test: fixed clocks, no slots and cleared
// scalars. The destructor does this again, so the tests of other files do not start with
// leftovers.
class QualityBoard : public ::testing::Test {
 protected:
  QualityBoard() : board_(AVQualityReport::GetInstance()) {
    g_tickMs = 1000;
    g_wallSeconds = 5000;
    board_->SetClocks(TickSource{FakeTick, nullptr}, TickSource{FakeWall, nullptr});
    board_->ResetAll();
    board_->ResetQualityInfo();
  }
  ~QualityBoard() override {
    board_->ResetAll();
    board_->ResetQualityInfo();
    // Default tick sources replace the fixed ones, since the board lives on after this fixture.
    board_->SetClocks(TickSource(), TickSource());
  }
  AVSampleData Slot(Board::SlotTable table, uint64_t tinyId, int ch, int type) {
    // The type given here is only a start value, which PeekSlot replaces with the copied slot. If
    // the slot is missing the test fails but goes on with an empty one, because a function that
    // returns a value cannot use the ASSERT macros.
    AVSampleData out(AVSampleData::SAMPLE_SUM);
    EXPECT_TRUE(board_->PeekSlot(table, tinyId, ch, type, &out)) << "table " << table << " type " << type;
    return out;
  }
  bool Has(Board::SlotTable table, uint64_t tinyId, int ch, int type) {
    // Only asks whether the slot exists, which is different from whether it counted anything: a
    // value held back by a switch still creates its slot.
    return board_->PeekSlot(table, tinyId, ch, type, nullptr);
  }

  AVQualityReport* board_;
};

TEST(SampleData, EachTypeAddsUpAsItsReportNeeds) {
  struct Case {
    AVSampleData::emSampleType type;
    std::vector<unsigned> samples;
    // Used for slots that hold a plain sum: the result is sum x factor / divisor. The averaging
    // types are given divisor 0 and still return their average.
    unsigned divisor, factor;
    uint64_t result;
    // Whether the slot counts as switched on after the samples. Other values depend on this for
    // the total send speed, so its last sample decides and not its average.
    bool opening;
  };
  // The results are whole numbers, rounded down: (10 + 20 + 40) / 3 gives 23. The last row uses a
  // type that does not exist, which must give 0 and not fail.
  const Case cases[] = {
      {AVSampleData::SAMPLE_AVERAGE, {10, 20, 40}, 0, 1, 23, false},
      {AVSampleData::SAMPLE_AVERAGE, {}, 0, 1, 0, false},          // no samples: 0, no division by zero
      {AVSampleData::SAMPLE_SUM, {250000}, 2000, 8, 1000, false},  // bytes x 8 / ms = kbit/s
      {AVSampleData::SAMPLE_SUM, {30}, 2000, 10000, 150, false},   // frames per second x 10
      {AVSampleData::SAMPLE_SUM, {30}, 0, 1, 0, false},            // divisor 0
      {AVSampleData::SAMPLE_NONZERO_AVERAGE, {0, 10, 0, 30}, 0, 1, 20, true},  // zeros left out; last is 30
      {AVSampleData::SAMPLE_NONZERO_AVERAGE, {10, 30, 0}, 0, 1, 20, false},  // the latest value is 0: closed
      {AVSampleData::SAMPLE_LATEST, {5, 9, 3}, 0, 1, 3, false},
      {AVSampleData::SAMPLE_COUNTED_SUM, {5, 9, 3}, 0, 1, 17, false},  // the undivided sum
      {AVSampleData::SAMPLE_HISTOGRAM, {1, 2}, 0, 1, 0, false},        // read with GetResult64
      {static_cast<AVSampleData::emSampleType>(9), {5}, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    AVSampleData slot(c.type);
    for (unsigned v : c.samples) slot.AddSampleUint32(v);
    EXPECT_EQ(slot.GetResult(c.divisor, c.factor, 0), c.result) << "type " << c.type;
    EXPECT_EQ(slot.IsOpening(), c.opening) << "type " << c.type;
    // back() needs at least one element, and the latest value of a slot without samples is not
    // fixed here.
    if (!c.samples.empty()) {
      EXPECT_EQ(slot.last(), c.samples.back());
    }
  }
}

TEST(SampleData, HistogramSharesArePercentBytesAndIgnoreIndexesPastSeven) {
  AVSampleData slot(AVSampleData::SAMPLE_HISTOGRAM);
  EXPECT_EQ(slot.GetResult64(), 0u) << "no histogram yet";
  for (unsigned v : {1u, 1u, 3u, 9u}) slot.AddSampleUint32(v);
  // The 9 is out of range and is left out of the total as well, so three samples count. Index 1
  // has 2 of 3 = 66 and index 3 has 1 of 3 = 33, each in the byte of its index. Rounding down
  // means the shares may add up to less than 100.
  EXPECT_EQ(slot.GetResult64(), (uint64_t{66} << 8) | (uint64_t{33} << 24));
  AVSampleData onlyLarge(AVSampleData::SAMPLE_HISTOGRAM);
  onlyLarge.AddSampleUint32(8);
  EXPECT_EQ(onlyLarge.GetResult64(), 0u) << "nothing counted";
  AVSampleData all(AVSampleData::SAMPLE_HISTOGRAM);
  all.AddSampleUint32(7);
  // Index 7 is the last one with room, in the top byte of the 64-bit word.
  EXPECT_EQ(all.GetResult64(), uint64_t{100} << 56);
  AVSampleData average(AVSampleData::SAMPLE_AVERAGE);
  average.AddSampleUint32(1);
  // A slot of another type has no histogram, so the 64-bit read gives 0 even though a sample was
  // added.
  EXPECT_EQ(average.GetResult64(), 0u);
}

TEST(SampleData, OnTimeCountsMillisecondsWhileSwitchedOn) {
  AVSampleData slot(AVSampleData::SAMPLE_ON_TIME);
  slot.AddSampleBool(1, 1000);
  EXPECT_TRUE(slot.IsOpening());
  // A second switch-on must not move the start. If it did, the first stretch would count 50 ms
  // instead of 100.
  slot.AddSampleBool(1, 1050);  // already on: nothing
  slot.AddSampleBool(0, 1100);
  slot.AddSampleBool(0, 1200);  // already off: nothing
  slot.AddSampleBool(1, 2000);
  slot.AddSampleBool(0, 2250);
  EXPECT_FALSE(slot.IsOpening());
  // The stretches add up as (1100 - 1000) + (2250 - 2000) = 350. The slot is off, so the time
  // passed in as 9999 has no effect.
  EXPECT_EQ(slot.GetResult(0, 1, 9999), 350u);
  slot.AddSampleBool(1, 3000);
  // While the slot is on, the read adds the open stretch, 3040 - 3000 = 40, without closing it.
  // The switch-off at the same tick therefore gives 390 again and not 430.
  EXPECT_EQ(slot.GetResult(0, 1, 3040), 390u) << "350 plus the time since it went on";
  slot.AddSampleBool(0, 3040);
  slot.AddSampleBool(1, 4000);
  slot.AddSampleBool(0, 4000);
  EXPECT_EQ(slot.GetResult(0, 1, 5000), 390u) << "on and off in the same millisecond adds nothing";
  slot.AddSampleUint32(77);
  EXPECT_EQ(slot.GetResult(0, 1, 5000), 390u) << "a value sample only changes the latest value";
  EXPECT_EQ(slot.last(), 77u);
}

TEST_F(QualityBoard, SendValuesCountOnlyWhileTheTotalSpeedIsNotZero) {
  // No total speed has been written yet, so the switch is closed. The call creates the slot but
  // does not add the 80.
  board_->SetSendValue(Board::UDT_SEND_AVG_RTT, 80);
  ASSERT_TRUE(Has(Board::kSendTable, 0, 0, Board::UDT_SEND_AVG_RTT)) << "the slot exists";
  EXPECT_EQ(Slot(Board::kSendTable, 0, 0, Board::UDT_SEND_AVG_RTT).count(), 0u) << "not counted";
  board_->SetSendValue(Board::UDT_SEND_TOTAL_SPEED, 0);
  board_->SetSendValue(Board::UDT_SEND_AVG_RTT, 80);
  EXPECT_EQ(Slot(Board::kSendTable, 0, 0, Board::UDT_SEND_AVG_RTT).count(), 0u) << "speed 0 keeps it closed";
  board_->SetSendValue(Board::UDT_SEND_TOTAL_SPEED, 300);
  board_->SetSendValue(Board::UDT_SEND_AVG_RTT, 60);
  board_->SetSendValue(Board::UDT_SEND_AVG_RTT, 100);
  // Only the two values written while the speed was 300 are in the average, (60 + 100) / 2 = 80.
  // The two earlier writes of 80 were dropped, which the count of 2 below confirms.
  EXPECT_EQ(Slot(Board::kSendTable, 0, 0, Board::UDT_SEND_AVG_RTT).GetResult(0, 1, 0), 80u);
  // The speed is the switch for the other send values, so a 0 closes it at once, although the
  // average speed of the slot is still 300.
  board_->SetSendValue(Board::UDT_SEND_TOTAL_SPEED, 0);
  board_->SetSendValue(Board::UDT_SEND_AVG_RTT, 1000);
  EXPECT_EQ(Slot(Board::kSendTable, 0, 0, Board::UDT_SEND_AVG_RTT).count(), 2u) << "closed again";
  const AVSampleData speed = Slot(Board::kSendTable, 0, 0, Board::UDT_SEND_TOTAL_SPEED);
  EXPECT_EQ(speed.type(), AVSampleData::SAMPLE_NONZERO_AVERAGE);
  EXPECT_EQ(speed.GetResult(0, 1, 0), 300u) << "zeros are not averaged in";

  board_->SetSendValueBool(Board::UDT_SEND_DROP_VIDEO_TICK, 0);
  EXPECT_FALSE(Has(Board::kSendTable, 0, 0, Board::UDT_SEND_DROP_VIDEO_TICK)) << "false before true: nothing";
  // The last total speed is 0 at this point, yet the 120 ms are counted. On-times in the send
  // table do not depend on the speed switch.
  board_->SetSendValueBool(Board::UDT_SEND_DROP_VIDEO_TICK, 1);
  g_tickMs += 120;
  board_->SetSendValueBool(Board::UDT_SEND_DROP_VIDEO_TICK, 0);
  EXPECT_EQ(Slot(Board::kSendTable, 0, 0, Board::UDT_SEND_DROP_VIDEO_TICK).GetResult(0, 1, 0), 120u);
}

TEST_F(QualityBoard, EncoderValuesCountWhileTheChannelEncodesAndTheFirstWriterFixesTheType) {
  // Written before the channel encodes: the slot comes into being with its type, but the 500 bytes
  // are not added.
  board_->SetEncValue(Board::ENC_CHN_1, Board::ENC_BYTES, 500);
  EXPECT_EQ(Slot(Board::kEncoderTable, 0, 1, Board::ENC_BYTES).type(), AVSampleData::SAMPLE_SUM);
  EXPECT_EQ(Slot(Board::kEncoderTable, 0, 1, Board::ENC_BYTES).sum(), 0u) << "not encoding yet";
  // Opens the switch for channel 1 only. Each channel has its own encoding time, so the 700 bytes
  // for channel 0 are still dropped.
  board_->SetEncValueBool(Board::ENC_CHN_1, Board::ENC_TIME, 1);
  board_->SetEncValue(Board::ENC_CHN_1, Board::ENC_BYTES, 500);
  board_->SetEncValue(Board::ENC_CHN_0, Board::ENC_BYTES, 700);  // channel 0 is not encoding
  board_->SetEncResolution(Board::ENC_CHN_1, static_cast<Board::emVideoResolutionIndex>(2));
  EXPECT_EQ(Slot(Board::kEncoderTable, 0, 1, Board::ENC_BYTES).sum(), 500u);
  EXPECT_EQ(Slot(Board::kEncoderTable, 0, 0, Board::ENC_BYTES).sum(), 0u);
  // A single sample with index 2 means 100 percent in byte 2, written as 100 << 16.
  EXPECT_EQ(Slot(Board::kEncoderTable, 0, 1, Board::ENC_RESOLUTION).GetResult64(), uint64_t{100} << 16);

  // Data type 3 reached first by SetEncValue stays an average slot.
  board_->SetEncValueBool(Board::ENC_CHN_2, Board::ENC_TIME, 1);
  board_->SetEncValue(Board::ENC_CHN_2, Board::ENC_RESOLUTION, 4);
  board_->SetEncResolution(Board::ENC_CHN_2, static_cast<Board::emVideoResolutionIndex>(2));
  const AVSampleData kept = Slot(Board::kEncoderTable, 0, 2, Board::ENC_RESOLUTION);
  EXPECT_EQ(kept.type(), AVSampleData::SAMPLE_AVERAGE);
  // Both writes land in the average slot, (4 + 2) / 2 = 3. A slot's type is set when it is
  // created, so the resolution setter does not turn it into a histogram.
  EXPECT_EQ(kept.GetResult(0, 1, 0), 3u);
}

TEST_F(QualityBoard, MemberTablesKeepOrderedEntriesWithTheSlotTypeOfEachDataType) {
  board_->SetRecvReportValue(900, Board::RECV_CHN_1, Board::RECV_LOSS_RATE_RAW, 10);
  board_->SetRecvReportValue(900, Board::RECV_CHN_1, Board::RECV_LOSS_RATE_RAW, 30);
  board_->SetRecvReportValue(900, Board::RECV_CHN_1, Board::RECV_TOTAL_PKG, 100);
  board_->SetRecvReportValue(900, Board::RECV_CHN_1, Board::RECV_TOTAL_PKG, 250);
  board_->SetRecvReportValue(42, Board::RECV_CHN_3, Board::RECV_FAIL_PKG, 1);
  // The ids come back in rising order, although 900 was written first. The message conversion
  // lists its members in the same order.
  EXPECT_EQ(board_->Members(Board::kRecvTable), (std::vector<unsigned long long>{42, 900}));
  EXPECT_EQ(Slot(Board::kRecvTable, 900, 1, Board::RECV_LOSS_RATE_RAW).GetResult(0, 1, 0), 20u) << "averaged";
  // The total packet count is replaced by each new value, so the result is 250. An average would
  // be 175 and a sum 350.
  EXPECT_EQ(Slot(Board::kRecvTable, 900, 1, Board::RECV_TOTAL_PKG).GetResult(0, 1, 0), 250u) << "latest";
  EXPECT_FALSE(Has(Board::kRecvTable, 900, 0, Board::RECV_TOTAL_PKG)) << "slots start absent";

  board_->SetEnterReportValue(7, Board::RECV_CHN_0, Board::ENTER_IFRAME_FIRST_SEQUENCE, 4);
  board_->SetEnterReportValue(7, Board::RECV_CHN_0, Board::ENTER_IFRAME_FIRST_SEQUENCE, 6);
  board_->SetEnterReportValue(7, Board::RECV_CHN_0, Board::ENTER_IFRAME_DECODE_FLAG, 1);
  EXPECT_EQ(Slot(Board::kEnterTable, 7, 0, Board::ENTER_IFRAME_FIRST_SEQUENCE).type(),
            AVSampleData::SAMPLE_AVERAGE);
  EXPECT_EQ(Slot(Board::kEnterTable, 7, 0, Board::ENTER_IFRAME_DECODE_FLAG).type(),
            AVSampleData::SAMPLE_LATEST);

  // The index in this array is the decoder data type, so the order must match the enum. It shows
  // the slot type that SetDecValue picks for each one.
  const AVSampleData::emSampleType decTypes[] = {AVSampleData::SAMPLE_SUM, AVSampleData::SAMPLE_SUM,
                                                 AVSampleData::SAMPLE_SUM, AVSampleData::SAMPLE_COUNTED_SUM,
                                                 AVSampleData::SAMPLE_SUM, AVSampleData::SAMPLE_AVERAGE};
  for (int type = 0; type < Board::kDecDataTypes; ++type) {
    board_->SetDecValue(5, Board::RECV_CHN_2, static_cast<Board::emDecDataType>(type), 3);
    EXPECT_EQ(Slot(Board::kDecoderTable, 5, 2, type).type(), decTypes[type]) << "decoder type " << type;
  }
  // Member 6 has no slots yet, so the types checked below come from these two setters and not from
  // SetDecValue, which has already filled every type for member 5.
  board_->SetDecValueBool(6, Board::RECV_CHN_0, Board::DEC_TIME, 1);
  board_->SetDecResolution(6, Board::RECV_CHN_0, static_cast<Board::emVideoResolutionIndex>(1));
  EXPECT_EQ(Slot(Board::kDecoderTable, 6, 0, Board::DEC_TIME).type(), AVSampleData::SAMPLE_ON_TIME);
  EXPECT_EQ(Slot(Board::kDecoderTable, 6, 0, Board::DEC_RESOLUTION).type(), AVSampleData::SAMPLE_HISTOGRAM);
  EXPECT_EQ(board_->Members(Board::kDecoderTable), (std::vector<unsigned long long>{5, 6}));
}

// Keys outside the tables are refused before they can index past a slot array.
TEST_F(QualityBoard, OutOfRangeKeysChangeNothing) {
  const auto ch = [](int v) { return static_cast<Board::emRecvChnType>(v); };
  // The valid channels are 0 to 3, so 4 and -1 are the nearest keys outside. The data types are
  // tried in the same way, for instance 12 for the receive table and 6 for the decoder table.
  board_->SetRecvReportValue(1, ch(4), Board::RECV_TOTAL_PKG, 1);
  board_->SetRecvReportValue(1, Board::RECV_CHN_0, static_cast<Board::emRecvDataType>(12), 1);
  board_->SetRecvReportValue(1, ch(-1), Board::RECV_TOTAL_PKG, 1);
  board_->SetEnterReportValue(1, ch(4), Board::ENTER_IFRAME_DECODE_FLAG, 1);
  board_->SetEnterReportValue(1, Board::RECV_CHN_0, static_cast<Board::emEnterDataType>(4), 1);
  board_->SetDecValue(1, ch(4), Board::DEC_BYTES, 1);
  board_->SetDecValue(1, Board::RECV_CHN_0, static_cast<Board::emDecDataType>(6), 1);
  board_->SetDecValueBool(1, ch(4), Board::DEC_TIME, 1);
  board_->SetDecValueBool(1, Board::RECV_CHN_0, static_cast<Board::emDecDataType>(-3), 1);
  board_->SetDecResolution(1, ch(7), static_cast<Board::emVideoResolutionIndex>(1));
  // The key must be checked before the member is looked up or added. Otherwise a refused write
  // would still leave an empty member, which the report would then list.
  EXPECT_TRUE(board_->Members(Board::kRecvTable).empty()) << "no member entry";
  EXPECT_TRUE(board_->Members(Board::kEnterTable).empty());
  EXPECT_TRUE(board_->Members(Board::kDecoderTable).empty());

  board_->SetSendValue(static_cast<Board::emUDTSendDataType>(9), 1);
  board_->SetSendValueBool(static_cast<Board::emUDTSendDataType>(-1), 1);
  board_->SetEncValue(static_cast<Board::emVideoEncChnType>(3), Board::ENC_BYTES, 1);
  board_->SetEncValueBool(Board::ENC_CHN_0, static_cast<Board::emVideoEncDataType>(5), 1);
  board_->SetEncResolution(static_cast<Board::emVideoEncChnType>(3),
                           static_cast<Board::emVideoResolutionIndex>(1));
  // A refused key leaves no slot at all, unlike a value held back by a switch, which does create
  // one. Every slot is looked at, so a write that landed in a neighbouring slot is found too.
  for (int type = 0; type < Board::kSendDataTypes; ++type) EXPECT_FALSE(Has(Board::kSendTable, 0, 0, type));
  for (int c = 0; c < Board::kEncChannels; ++c)
    for (int type = 0; type < Board::kEncDataTypes; ++type)
      EXPECT_FALSE(Has(Board::kEncoderTable, 0, c, type));

  board_->SetDecIntervalValue(1, ch(4), 10);
  // The key is made by arithmetic and not by an array index, so a channel of 4 would still give a
  // usable key. It has to be refused for the write and the read alike.
  EXPECT_EQ(board_->GetIntevalTime(1, ch(4), false), 0u);
  board_->SetRecvPkgStatus(Board::RECV_CHN_3, static_cast<Board::emRecvPkgStatusType>(2));
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_3), 5u) << "channel 3 has no status";
  board_->SetSendPkgStatus(static_cast<Board::emVideoEncChnType>(3),
                           static_cast<Board::emSendPkgStatusType>(2));
  // A send channel outside 0 to 2 reads as 0, while a receive channel without a status reads as 5.
  EXPECT_EQ(board_->GetSendPkgStatus(static_cast<Board::emVideoEncChnType>(3)), 0u);
  board_->SetUserState(static_cast<Board::tagReportUserEvent>(4), true);
  EXPECT_FALSE(board_->GetUserState(static_cast<Board::tagReportUserEvent>(4)));
}

TEST_F(QualityBoard, IntervalSumsAreKeyedByTheFoldedKey) {
  // The channel is added at bit 60 and the encoder side at bit 62, on top of the id. For id 5 on
  // channel 1 of the encoder side that is 5 + 2^60 + 2^62.
  EXPECT_EQ(Board::FoldIntervalKey(true, 5, 1), 5u + (uint64_t{1} << 60) + (uint64_t{1} << 62));
  board_->SetDecIntervalValue(77, Board::RECV_CHN_1, 30);
  board_->SetDecIntervalValue(77, Board::RECV_CHN_1, 12);
  // Interval values are added up under their key, 30 + 12 = 42, and not averaged.
  EXPECT_EQ(board_->GetIntevalTime(77, Board::RECV_CHN_1, false), 42u);
  EXPECT_EQ(board_->GetIntevalTime(77, Board::RECV_CHN_1, true), 0u) << "the encoder side is another key";
  EXPECT_EQ(board_->GetIntevalTime(77, Board::RECV_CHN_0, false), 0u);
  // A tiny id with bit 60 set folds onto channel 1 of the id without it: one key.
  EXPECT_EQ(board_->GetIntevalTime(77 + (uint64_t{1} << 60), Board::RECV_CHN_0, false), 42u);

  // The own id is global state, so it is set for this test and put back to 0 below. The value
  // stays filed under 123456 because the id was looked up at the time of the write.
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(123456);
  board_->SetEncIntervalValue(0, Board::RECV_CHN_1, 40);
  EXPECT_EQ(board_->GetIntevalTime(123456, Board::RECV_CHN_1, true), 40u) << "0 stands for the own id";
  nskyz::av::AVContextInfoInternal::SetSelfTinyId(0);
  board_->SetEncIntervalValue({{1, 50u}});
  EXPECT_EQ(board_->GetIntevalTime(123456, Board::RECV_CHN_1, true), 40u) << "the table form does nothing";
}

TEST_F(QualityBoard, ReceiveStatusOnlyRisesAndGoesStaleThreeSecondsAfterTheLastDecode) {
  const auto status = [](int v) { return static_cast<Board::emRecvPkgStatusType>(v); };
  // A lower value is ignored, so a late report of an earlier step cannot undo progress. Only a
  // reset brings the status down again.
  board_->SetRecvPkgStatus(Board::RECV_CHN_0, status(2));
  board_->SetRecvPkgStatus(Board::RECV_CHN_0, status(1));
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_0), 2u) << "never goes down";
  board_->SetRecvPkgStatus(Board::RECV_CHN_0, status(4));
  board_->SetRecvPkgStatus(Board::RECV_CHN_0, status(2));
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_0), 4u) << "4 is final";

  // Channels 0 and 1 follow the main decode time, channel 2 the sub one.
  board_->SetRecvPkgStatus(Board::RECV_CHN_1, status(3));
  board_->SetRecvPkgStatus(Board::RECV_CHN_2, status(3));
  board_->SetMainDecSuccessTime(4998);
  board_->SetSubDecSuccessTime(4997);
  // The wall clock is at 5000, so the main decode is 2 s old and the sub decode 3 s. From 3 s on a
  // status of 3 is read as 4.
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_1), 3u) << "2 s since the decode";
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_2), 4u) << "3 s since the decode";
  // One second more makes the main decode 3 s old, and channel 1 reads 4 without another write.
  // The age is worked out at the time of the read.
  g_wallSeconds = 5001;
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_1), 4u);
  board_->ResetQualityInfo();
  board_->SetRecvPkgStatus(Board::RECV_CHN_0, status(3));
  // The clock is at 5001, before the decode time. A plain unsigned difference would wrap to a huge
  // age and turn the status into 4 at once.
  board_->SetMainDecSuccessTime(6000);  // a decode time ahead of the clock keeps 3
  EXPECT_EQ(board_->GetRecvPkgStatus(Board::RECV_CHN_0), 3u);
}

TEST_F(QualityBoard, StatusWordsKeepTheirFinalValues) {
  const auto send = [](int v) { return static_cast<Board::emSendPkgStatusType>(v); };
  // Unlike the receive status this one may go down, from 2 to 1. Only 3 is kept until the next
  // reset.
  board_->SetSendPkgStatus(Board::ENC_CHN_0, send(2));
  board_->SetSendPkgStatus(Board::ENC_CHN_0, send(1));
  EXPECT_EQ(board_->GetSendPkgStatus(Board::ENC_CHN_0), 1u) << "any value until 3";
  board_->SetSendPkgStatus(Board::ENC_CHN_0, send(3));
  board_->SetSendPkgStatus(Board::ENC_CHN_0, send(0));
  EXPECT_EQ(board_->GetSendPkgStatus(Board::ENC_CHN_0), 3u);

  struct Case {
    std::vector<int> writes;
    uint32_t result;
  };
  // The two writes combine the way bits do: 1 and 2 give 3 in either order, the same value twice
  // changes nothing, and nothing takes a 3 back to 1.
  for (const Case& c : {Case{{1, 2}, 3}, Case{{2, 1}, 3}, Case{{2, 2}, 2}, Case{{1, 1}, 1}, Case{{3, 1}, 3},
                        Case{{0, 2}, 2}}) {
    // Needed between the cases because the word only gathers bits. Without it the 3 from the first
    // case would stay for all the others.
    board_->ResetQualityInfo();
    for (int v : c.writes) board_->SetHasEncodeOrDecode(static_cast<Board::emEncodeDecodeStatus>(v));
    EXPECT_EQ(board_->GetEncodeOrDecode(), c.result) << c.writes[0] << " then " << c.writes[1];
  }

  board_->SetHasAudioSendPkg(static_cast<Board::emHasAudioSendPkg>(2));
  // The first write gives 2 and this one replaces it with 1. After that the 0 is ignored, so once
  // set to 1 the word keeps it until the reset.
  board_->SetHasAudioSendPkg(static_cast<Board::emHasAudioSendPkg>(1));
  board_->SetHasAudioSendPkg(static_cast<Board::emHasAudioSendPkg>(0));
  EXPECT_EQ(board_->GetHasAudioSendPkg(), 1u) << "1 is final";
  board_->SetHasAudioRecvPkg(static_cast<Board::emHasAudioRecvPkg>(2));
  EXPECT_EQ(board_->GetHasAudioRecvPkg(), 2u);
}

TEST_F(QualityBoard, AudioSumsFollowTheMicrophoneFlags) {
  // Each direction has its own flag: this one lets the receive figures through, and the own
  // microphone does the same for the send figures.
  board_->SetUserState(Board::OTHER_MIC_ON, true);
  board_->AddAudioSample(64000, 30000);
  board_->AddAudioTime(2000, 2000);
  Board::AudioSums sums = board_->GetAudioSums();
  EXPECT_EQ(sums.sendCount, 0u) << "own microphone off";
  EXPECT_EQ(sums.recvSum, 30000);
  EXPECT_EQ(sums.recvCount, 1u);
  // Both start at 9, so the expected send time of 0 must have been written by the call and cannot
  // be a variable left as it was.
  unsigned long long sendTime = 9, recvTime = 9;
  board_->GetAudioTime(&sendTime, &recvTime);
  EXPECT_EQ(sendTime, 0u);
  EXPECT_EQ(recvTime, 2000u);
  board_->GetAudioTime(nullptr, &recvTime);  // either pointer may be left out

  board_->SetUserState(Board::OWN_MIC_ON, true);
  board_->AddAudioSample(96000, 0);
  sums = board_->GetAudioSums();
  // Only the sample added after the switch is in the sum. The 64000 from before is lost and not
  // counted later.
  EXPECT_EQ(sums.sendSum, 96000);
  // The receive value 0 still counts as a sample, so it lowers the average of the receive side.
  EXPECT_EQ(sums.recvCount, 2u);
}

TEST_F(QualityBoard, AVSyncKeepsTheLongestRunAndPacksEachBucketsShare) {
  // The arguments are six bucket counts, three run lengths and the number of samples. Of the runs
  // 5, 9 and 7 the longest is kept, which is 9.
  board_->SetAVSyncInfo(5, 3, 2, 0, 0, 0, 5, 9, 7, 10);
  // The rate is not updated when the figures are set, so this call has to come between setting
  // them and reading the rate.
  board_->CalcAVSyncTimeRate();
  Board::AVSync sync = board_->GetAVSync();
  EXPECT_EQ(sync.duration, 9u);
  EXPECT_EQ(sync.count, 10u);
  EXPECT_EQ(sync.timeRate, 0x283C64u);
  // Every bucket holds 1 but the number of samples is 0. The rate must then be 0 and not keep the
  // value from the first round.
  board_->SetAVSyncInfo(1, 1, 1, 1, 1, 1, 5, 9, 7, 0);
  board_->CalcAVSyncTimeRate();
  EXPECT_EQ(board_->GetAVSync().timeRate, 0u) << "no samples";
}

TEST_F(QualityBoard, ResetAllEmptiesTheSlotsAndResetQualityInfoTheScalars) {
  board_->SetSendValue(Board::UDT_SEND_TOTAL_SPEED, 10);
  board_->SetRecvReportValue(3, Board::RECV_CHN_0, Board::RECV_TOTAL_PKG, 1);
  board_->SetDecIntervalValue(3, Board::RECV_CHN_0, 10);
  board_->SetAudioAgc(1, 2, 3);
  board_->SetAudioArqMaxCostTime(99);
  board_->SetUserState(Board::OWN_MIC_ON, true);
  board_->AddAudioSample(5, 5);
  // Clears whatever is kept by table or key: the send slots, the members and the interval sums.
  // The audio gain figures and the microphone flag must outlive it.
  board_->ResetAll();
  EXPECT_FALSE(Has(Board::kSendTable, 0, 0, Board::UDT_SEND_TOTAL_SPEED));
  EXPECT_TRUE(board_->Members(Board::kRecvTable).empty());
  EXPECT_EQ(board_->GetIntevalTime(3, Board::RECV_CHN_0, false), 0u);
  EXPECT_EQ(board_->GetAudioAgc()[0], 1u) << "scalars stay";
  EXPECT_TRUE(board_->GetUserState(Board::OWN_MIC_ON));
  board_->ResetQualityInfo();
  // The gain figures go back to 0xFFFFFFFF and not to 0, so a real figure of 0 can be told from
  // one that was never set. The parentheses keep the commas from splitting the macro arguments.
  EXPECT_EQ(board_->GetAudioAgc(), (std::array<uint32_t, 3>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
  EXPECT_EQ(board_->GetAudioArq()[6], 0u);
  EXPECT_FALSE(board_->GetUserState(Board::OWN_MIC_ON));
  EXPECT_EQ(board_->GetAudioSums().sendCount, 0u);

  // Destroy empties the board; the pointer writers hold stays good.
  board_->SetRecvReportValue(3, Board::RECV_CHN_0, Board::RECV_TOTAL_PKG, 1);
  // The object itself is not replaced: GetInstance returns the same address, and a write through
  // the old pointer is stored as usual.
  Board::Destroy();
  EXPECT_EQ(Board::GetInstance(), board_);
  EXPECT_TRUE(board_->Members(Board::kRecvTable).empty());
  board_->SetRecvReportValue(3, Board::RECV_CHN_0, Board::RECV_TOTAL_PKG, 1);
  EXPECT_EQ(board_->Members(Board::kRecvTable).size(), 1u);
}

// Writers of every lock and the resets of the room entry run at once; the sanitizers watch the
// slot tables.
TEST_F(QualityBoard, WritersAndResetsMayRunTogether) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // The thread number is captured by value because the loop goes on changing it. It also serves
    // as the member id, so each thread writes to its own member while the other calls all hit the
    // same values.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 2000; ++i) {
        board_->SetRecvReportValue(t, Board::RECV_CHN_0, Board::RECV_TOTAL_PKG, i);
        board_->SetSendValue(Board::UDT_SEND_TOTAL_SPEED, i);
        board_->SetDecIntervalValue(t, Board::RECV_CHN_1, 1);
        board_->SetUserState(Board::OWN_MIC_ON, i % 2 == 0);
        board_->AddAudioTime(1, 1);
        board_->SetHasAudioRecvPkg(static_cast<Board::emHasAudioRecvPkg>(1));
        board_->CalcAVSyncTimeRate();
      }
    });
  }
  // The resets run while the threads are writing, so members and slots disappear between two
  // writes to them. Reading the member list in between covers a reader as well.
  for (int i = 0; i < 200; ++i) {
    board_->ResetAll();
    board_->ResetQualityInfo();
    board_->Members(Board::kRecvTable);
  }
  // All threads must end before the test returns, because they use the fixture through this, and a
  // thread object that is destroyed before it is joined ends the program.
  for (std::thread& t : threads) t.join();
  // No value is checked, since the result depends on how the threads interleave. The test passes
  // when nothing crashes and a sanitizer, if one is built in, stays silent.
  SUCCEED();
}

}  // namespace
