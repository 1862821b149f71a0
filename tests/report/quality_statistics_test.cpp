// The quality statistics of one room: the bucket records with the bounds of the service's table,
// their shares (counter x 200 / total), the report sent as type 1 with its clamps and read back by
// Debian's python3-protobuf, the reset that clears every part in place, the counters of the
// summary, and the daily log whose averages leave the sums as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/obj/av_scope_ptr.h"
#include "report/av_report_hook_impl.h"
#include "report/dwk_quality_statistics.h"
#include "report/report_instance.h"
#include "report/support/fake_channel.h"
#include "report/support/node_test_support.h"
#include "support/node_report_peer.h"
#include "support/sched_test_support.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

using nskyz::av::DWKQualityStatistics;
namespace st = DWKReportContent::statistics;
namespace qpb = nskyz::av::quality::report;
using Fields = std::map<std::string, std::string>;

// An absent field comes back as a visible marker, so a test can tell a field that was never sent
// from one sent as 0 or as an empty string.
std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

// Binary mode keeps each byte as written, which the byte-for-byte comparison with a sent report
// needs. A file that can't be opened gives a marker, distinct from the empty string of an empty
// file.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Copies the bounds that boundCount declares valid, so a record with a wrong count fails the
// comparison just as one with a wrong bound does.
template <class Record>
std::vector<uint32_t> BoundsOf(const Record& r) {
  return std::vector<uint32_t>(r.bounds, r.bounds + r.boundCount);
}

// The bounds as the service's table gives them, one row per record.
TEST(QualityStatisticsRecords, EachRecordStartsWithTheBoundsOfTheTable) {
  using V = std::vector<uint32_t>;
  // Most lists have seven bounds, which split values into eight buckets. The jitter list has three
  // for four buckets, and audioBitRate and sendRate have only six.
  const V audioBitRate{0, 10, 30, 50, 100, 150}, audioLoss{0, 2, 4, 7, 10, 15, 20},
      linkDelay{50, 100, 200, 300, 500, 700, 1000}, jitter{60, 120, 300},
      sendRate{0, 100, 150, 250, 500, 1000}, recvRate{0, 100, 150, 250, 500, 1000, 1500},
      lossRate{0, 200, 500, 1000, 1500, 2000, 3000}, lossMode{100, 200, 300, 500, 700, 1000, 2000},
      fps{0, 10, 30, 50, 70, 100, 150}, resolution{160, 192, 320, 480, 640, 960, 1280},
      render{100, 150, 200, 300, 400, 500, 1000}, serverDelay{50, 100, 150, 300, 500, 1000, 1500},
      cpu{10, 20, 30, 40, 50, 70, 90}, members{5, 10, 30, 50, 100, 500, 1000};
  const st::tagDWKAllReportContent c;
  const st::tagDWKAudioQuality& a = c.audio_quality;
  const st::tagDWKAudioVideoQuality& av = c.audio_video_quality;
  const st::tagDWKVideoQuality& v = c.video_quality;
  // Rows pair a record's own bounds with the shared list it must match. The two render interval
  // rows copy seven bounds directly instead of going through boundCount, and the main view count
  // is expected to have no bounds at all.
  const struct {
    const char* name;
    V bounds;
    V expected;
  } rows[] = {
      {"tagAudioSendBitRate", BoundsOf(a.send_bitrate), audioBitRate},
      {"tagAudioRecvBitRate", BoundsOf(a.recv_bitrate), audioBitRate},
      {"tagAudioSendLossPackRate", BoundsOf(a.send_loss_rate), audioLoss},
      {"tagAudioRecvLossPackRate", BoundsOf(a.recv_loss_rate), audioLoss},
      {"tagAudioLinkDelay", BoundsOf(a.link_delay), linkDelay},
      {"tagAudioJitter", BoundsOf(a.jitter), jitter},
      {"tagVideoJitter", BoundsOf(v.jitter), jitter},
      {"tagAudioVideoSendBitRate", BoundsOf(av.send_bitrate), sendRate},
      {"tagVideoSendMainBigViewBitRate", BoundsOf(v.main_big_send_bitrate), sendRate},
      {"tagVideoSendMainSmallViewBitRate", BoundsOf(v.main_small_send_bitrate), sendRate},
      {"tagVideoSendSubViewBitRate", BoundsOf(v.subview_send_bitrate), sendRate},
      {"tagAudioVideoRecvBitRate", BoundsOf(av.recv_bitrate), recvRate},
      {"tagVideoRecvMainViewBitRate", BoundsOf(v.main_recv_bitrate), recvRate},
      {"tagVideoRecvMainViewDecodeBitRate", BoundsOf(v.main_recv_decode_bitrate), recvRate},
      {"tagVideoRecvSubViewBitRate", BoundsOf(v.subview_recv_bitrate), recvRate},
      {"tagVideoRecvDecodeSubViewBitRate", BoundsOf(v.subview_recv_decode_bitrate), recvRate},
      {"tagAudioVideoSendLossPackRate", BoundsOf(av.send_loss_rate), lossRate},
      {"tagAudioVideoRecvLossPackRate", BoundsOf(av.recv_loss_rate), lossRate},
      {"tagVideoSendLossPackRate", BoundsOf(v.send_loss_rate), lossRate},
      {"tagVideoRecvLossPackRate", BoundsOf(v.recv_loss_rate), lossRate},
      {"tagAudioVideoSendLossPackMode", BoundsOf(av.send_loss_mode), lossMode},
      {"tagAudioVideoRecvLossPackMode", BoundsOf(av.recv_loss_mode), lossMode},
      {"tagVideoSendBigViewEncodeFrameRate", BoundsOf(v.big_encode_fps), fps},
      {"tagVideoSendSmallViewEncodeFrameRate", BoundsOf(v.small_encode_fps), fps},
      {"tagVideoSendSubViewEncodeFrameRate", BoundsOf(v.subview_encode_fps), fps},
      {"tagVideoRecvMainViewDecodeFrameRate", BoundsOf(v.main_decode_fps), fps},
      {"tagVideoRecvSubViewDecodeFrameRate", BoundsOf(v.subview_decode_fps), fps},
      {"tagVideoCaptureFrameRate", BoundsOf(v.capture_fps), fps},
      {"tagVideoEncodeResolution", BoundsOf(v.encode_resolution), resolution},
      {"tagCameraVFRenderInteval", V(v.camera_render_interval.bounds, v.camera_render_interval.bounds + 7),
       render},
      {"tagSubVFRenderInteval", V(v.subview_render_interval.bounds, v.subview_render_interval.bounds + 7),
       render},
      {"tagIntServerDelay", BoundsOf(c.int_server_delay), serverDelay},
      {"tagJVCPUUsagRate", BoundsOf(c.jv_cpu_usage), cpu},
      {"tagSysCPUUsageRate", BoundsOf(c.sys_cpu_usage), cpu},
      {"tagRoomMemberCount", BoundsOf(c.room_member_count), members},
      {"tagDWKVideoSendMainViewCount", BoundsOf(v.main_view_count), V{}},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every record
  // that differs.
  for (const auto& row : rows) EXPECT_EQ(row.bounds, row.expected) << row.name;
  // The bucket count is a constant of the type and is checked apart from the bounds, since the two
  // needn't differ by one: the main view count has four buckets and no bounds.
  EXPECT_EQ(st::tagJVCPUUsagRate::kBuckets, 8);
  EXPECT_EQ(st::tagAudioJitter::kBuckets, 4);
  EXPECT_EQ(st::tagDWKVideoSendMainViewCount::kBuckets, 4);
  EXPECT_EQ(st::tagDWKAudioQualityInAV::kBuckets, 7);
}

TEST(QualityStatisticsRecords, AValueGoesToTheFirstBucketWhoseBoundHoldsItAndSharesAreOutOf200) {
  st::tagRoomMemberCount members;  // 5, 10, 30, 50, 100, 500, 1000
  // Bounds are inclusive: 0 and 5 share the first bucket, 6 opens the second, 1000 still fits the
  // seventh, and 1001 falls into the last. 4000000000 doesn't fit a signed 32-bit integer, so a
  // signed comparison would see it as negative and count it in the first bucket.
  for (unsigned v : {0u, 5u, 6u, 1000u, 1001u, 4000000000u}) members.AddValue(v);
  EXPECT_EQ(std::vector<uint32_t>(members.counters, members.counters + 8),
            (std::vector<uint32_t>{2, 1, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(members.total, 6u);

  // Six bounds over eight buckets: a value above them all goes to the eighth, the seventh stays
  // empty.
  st::tagAudioSendBitRate sent;  // 0, 10, 30, 50, 100, 150
  // 150 meets the sixth bound exactly and stays at index 5, while 151 and 4000000000 pass all six
  // bounds and land at index 7.
  for (unsigned v : {0u, 150u, 151u, 4000000000u}) sent.AddValue(v);
  EXPECT_EQ(std::vector<uint32_t>(sent.counters, sent.counters + 8),
            (std::vector<uint32_t>{1, 0, 0, 0, 0, 1, 0, 2}));
  qpb::AudioSendBitRate sentPb;
  // Two of the four samples are in the last bucket, so its share is 2 x 200 / 4 = 100.
  sent.FillPB(&sentPb);
  EXPECT_EQ(sentPb.bucket_7(), 0u);
  EXPECT_EQ(sentPb.bucket_8(), 100u);

  // Counters and total are set by hand to test the share arithmetic without AddValue: 1 x 200 / 4
  // = 50 and 2 x 200 / 4 = 100. Once there are samples, an empty bucket is still sent, as an
  // explicit 0.
  st::tagAudioJitter jitter;
  jitter.counters[0] = 1;
  jitter.counters[1] = 1;
  jitter.counters[2] = 2;
  jitter.total = 4;
  qpb::AudioJitter pb;
  jitter.FillPB(&pb);
  EXPECT_EQ(pb.bucket_1(), 50u);
  EXPECT_EQ(pb.bucket_2(), 50u);
  EXPECT_EQ(pb.bucket_3(), 100u);
  EXPECT_TRUE(pb.has_bucket_4());
  EXPECT_EQ(pb.bucket_4(), 0u);

  // 200 / 3 gives 66 and 400 / 3 gives 133, so the shares add up to 199. A reader of the report
  // can't count on a sum of exactly 200.
  st::tagIntServerDelay thirds;  // truncating: 1 of 3 is 66
  thirds.counters[0] = 1;
  thirds.counters[7] = 2;
  thirds.total = 3;
  qpb::IntServerDelay delays;
  thirds.FillPB(&delays);
  EXPECT_EQ(delays.bucket_1(), 66u);
  EXPECT_EQ(delays.bucket_8(), 133u);

  // A total of 0 must leave the message untouched, which also avoids dividing by zero. Zero bytes
  // on the wire means that not even explicit zeros were set.
  const st::tagJVCPUUsagRate empty;
  qpb::JVCPUUsagRate none;
  empty.FillPB(&none);
  EXPECT_EQ(none.ByteSize(), 0) << "no samples, no values";

  // The sum of 90 is set while count is still 0, to show that the count alone decides whether
  // averages are sent.
  st::tagDWKAudioBasicInfo basic;
  for (uint32_t i = 0; i < 5; ++i) basic.values[i] = i + 1;
  basic.sums[0] = 90;
  qpb::AudioBasicInfo noCount;
  basic.FillPB(&noCount);
  EXPECT_TRUE(noCount.has_value_5());
  EXPECT_FALSE(noCount.has_avg_6()) << "count 0 reports fields 1 to 5 only";
  // With a count, 90 / 4 truncates to 22, and a sum left at 0 is sent as an average of 0 rather
  // than left out.
  basic.count = 4;
  qpb::AudioBasicInfo withCount;
  basic.FillPB(&withCount);
  EXPECT_EQ(withCount.avg_6(), 22u);
  EXPECT_EQ(withCount.avg_8(), 0u);
}

// Fixture that gives each test a cleared statistics object, a fake channel to catch the reports
// and a folder of its own. The object is obtained through InstanceOf rather than built here, so
// its state is put back both before and after a test.
class QualityStatisticsTest : public reporttest::NodeLogTest {
 protected:
  void SetUp() override {
    NodeLogTest::SetUp();
    kyz_test::InitSchedTestProcess();
    channel_ = reporttest::InstallFakeChannel();
    // The tests write through the static functions of AVReportHook and look for the result in
    // stats_, so the hook has to be in place before a test body runs.
    nskyz::av::AVReportHookImpl::InstallOnce();
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = ::testing::TempDir() + "kyz_quality_stats_" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0700);
    stats_ = nskyz::av::InstanceOf<DWKQualityStatistics>();
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_TRUE(stats_);
    stats_->Reset();
    stats_->SetWriteFolder(dir_);
    stats_->SetReportLevel(1);
  }
  void TearDown() override {
    stats_->SetReportLevel(1);
    stats_->Reset();
    // Tests count requests from 0, so none may be left over for the next one.
    channel_->Clear();
    // rmdir removes only an empty directory, so both possible files go first. Many tests write
    // just one of them or neither, and the failure to remove an absent file is ignored.
    std::remove((dir_ + "/DIRUDEQuality.dat").c_str());
    std::remove((dir_ + "/" + DWKQualityStatistics::GetFileName()).c_str());
    rmdir(dir_.c_str());
    NodeLogTest::TearDown();
  }
  // The type 1 reports the channel was handed, decoded by the peer.
  std::vector<Fields> Reports() {
    std::vector<Fields> out;
    for (size_t i = 0; i < channel_->Count(); ++i) {
      const reporttest::FakeChannel::Request r = channel_->At(i);
      // Requests of other types are skipped, so an index in the result isn't necessarily the index
      // in the channel. Keys of the decoded map are field numbers joined by dots, with an index in
      // brackets for repeated fields, and a nested message itself shows as {}.
      if (r.type == 1)
        out.push_back(kyz_test::DecodeReportMessage(r.bytes, "nskyz.av.quality.report.AllReportContent"));
    }
    return out;
  }

  // Borrowed from InstallFakeChannel; the fixture clears it but doesn't delete it.
  reporttest::FakeChannel* channel_ = nullptr;
  // Kept without a final slash, so the tests add one when they build a path.
  std::string dir_;
  AVScopePtr<DWKQualityStatistics> stats_;
};

TEST_F(QualityStatisticsTest, DoReportSendsTypeOneWithEverySectionAndClampsTheFirstFrameWaits) {
  DWKQualityStatistics::AppInfo info;
  info.app_id_at3rd = "1400";
  info.identifier = "99887766";
  info.tinyId = 77;
  info.businessType = 7;
  info.relationType = 6;
  info.sdkAppId = 1400;
  info.flag = 1;
  stats_->SetAppInfo(info);
  // Slots 40 and 41 sit on either side of the limit: 100001 is reported as 0, while 100000 is
  // still accepted and sent unchanged.
  stats_->SetConnectInfo(40, 100001);
  stats_->SetConnectInfo(41, 100000);
  nskyz::av::AVReportHook::SetConnectInfo(nskyz::av::kConnectServerPort, 8000);
  nskyz::av::AVReportHook::SetRoomContent(nskyz::av::kRoomContentRoomId, 4321);
  // Added out of order and with one duplicate, to show that the report lists each address once in
  // ascending order.
  nskyz::av::AVReportHook::AddServerValue(0x0A000002);
  nskyz::av::AVReportHook::AddServerValue(0x0A000001);
  nskyz::av::AVReportHook::AddServerValue(0x0A000002);
  // Three room statistics turn the sums into averages of 300 / 3 = 100 and 90 / 3 = 30. The member
  // counts 2 and 20 fall into the first and third buckets, each with a share of 1 x 200 / 2 = 100.
  nskyz::av::AVReportHook::WithQualityContent([](DWKReportContent::tagDWKSessionReportContent& s) {
    s.roomMemberCount.AddValue(2);
    s.roomMemberCount.AddValue(20);
    s.ddwLossRateSum = 300;
    s.ddwServerDelaySum = 90;
    s.dwRoomStatCount = 3;
    s.dwMicOnTimeMs = 4000;
  });
  // The 255 placed at index 2 must arrive as 200, the top of the share scale, in field 4.2.3.
  nskyz::av::AVReportHook::WithQualityRoomContent([](DWKReportContent::tagDWKAllReportContent& r) {
    r.audioSendBitRate.shares[2] = 255;
    r.audioSendBitRate.sum = 255;
  });
  stats_->DoReport();
  const std::vector<Fields> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const Fields& f = reports[0];
  EXPECT_EQ(At(f, "1"), "2") << "report kind";
  for (const char* section : {"2", "3", "4", "5", "6", "7", "8", "9", "10", "4.1", "4.7", "6.17", "6.20"})
    EXPECT_EQ(At(f, section), "{}") << section;
  EXPECT_EQ(At(f, "2.1"), "Mac_Device");
  EXPECT_EQ(At(f, "2.5"), "0MHz");
  // The value is a single byte 4, not the digit 4.
  EXPECT_EQ(At(f, "2.8"), "\x04");
  EXPECT_EQ(At(f, "2.9"), "AP_WIFI");
  EXPECT_EQ(At(f, "2.11"), "1400");
  EXPECT_EQ(At(f, "2.12"), "99887766");
  EXPECT_EQ(At(f, "2.13"), "77");
  EXPECT_EQ(At(f, "2.14"), "7");
  EXPECT_EQ(At(f, "2.19[0]"), std::to_string(0x0A000001));
  EXPECT_EQ(At(f, "2.19[1]"), std::to_string(0x0A000002));
  // An absent third entry proves that the repeated address was dropped.
  EXPECT_EQ(At(f, "2.19[2]"), "<absent>");
  EXPECT_EQ(At(f, "3.1"), "4321");
  EXPECT_EQ(At(f, "3.4"), "1");
  EXPECT_EQ(At(f, "3.8"), "8000");
  EXPECT_EQ(At(f, "3.13"), "4000");
  EXPECT_EQ(At(f, "3.16"), "<absent>");
  EXPECT_EQ(At(f, "3.34"), "100");
  EXPECT_EQ(At(f, "3.35"), "30");
  // No call here sets this value: slot 36 holds 10001 after a reset, not 0.
  EXPECT_EQ(At(f, "3.36"), "10001");
  EXPECT_EQ(At(f, "3.40"), "0") << "above 100000";
  EXPECT_EQ(At(f, "3.41"), "100000");
  EXPECT_EQ(At(f, "4.2.3"), "200");
  // The sum of this record isn't 0, so its empty buckets are sent as zeros, whereas 4.3 below
  // received nothing and has no first bucket.
  EXPECT_EQ(At(f, "4.2.1"), "0");
  EXPECT_EQ(At(f, "4.3.1"), "<absent>");
  EXPECT_EQ(At(f, "10.1"), "100");
  EXPECT_EQ(At(f, "10.3"), "100");
  // 167772161 is 0x0A000001 in decimal, the lower of the two addresses added above.
  EXPECT_EQ(Count("clientIP:167772161"), 1);
  EXPECT_FALSE(std::ifstream(dir_ + "/DIRUDEQuality.dat").good()) << "no data file at level 1";
}

TEST_F(QualityStatisticsTest, AtLevelTwoTheDataFileHoldsTheLastReport) {
  stats_->SetReportLevel(2);
  stats_->SetConnectInfo(42, 15);
  stats_->DoReport();  // the folder without its final slash
  ASSERT_EQ(channel_->Count(), 1u);
  EXPECT_EQ(Read(dir_ + "/DIRUDEQuality.dat"), channel_->At(0).bytes);
  stats_->SetWriteFolder(dir_ + "/");
  // Changing one value makes the second report differ from the first; with equal bytes, a file
  // that was never rewritten would pass the last check too.
  stats_->SetConnectInfo(42, 16);
  stats_->DoReport();
  ASSERT_EQ(channel_->Count(), 2u);
  EXPECT_NE(channel_->At(0).bytes, channel_->At(1).bytes);
  EXPECT_EQ(Read(dir_ + "/DIRUDEQuality.dat"), channel_->At(1).bytes) << "replaced, not appended";
}

TEST_F(QualityStatisticsTest, ResetClearsEveryPartInPlace) {
  // The addresses are taken before the reset and compared after it, since callers may keep these
  // pointers and go on writing through them.
  DWKReportContent::tagDWKSessionReportContent* session = stats_->SessionContent();
  DWKReportContent::tagDWKAllReportContent* room = stats_->RoomContent();
  nskyz::av::AVReportHook::WithQualityContent([](DWKReportContent::tagDWKSessionReportContent& s) {
    s.dwUpdateCount = 9;
    s.audioJitter.AddValue(500);
  });
  nskyz::av::AVReportHook::WithQualityRoomContent(
      [](DWKReportContent::tagDWKAllReportContent& r) { r.dwAvgRtt = 40; });
  stats_->SetConnectInfo(12, 5);
  // Only the send side counts here, because a value of 0 isn't taken as a sample.
  stats_->AddAudioSample(2000, 0);
  stats_->SetAppVersion("3.1");
  stats_->Reset();
  EXPECT_EQ(stats_->SessionContent(), session) << "the same record, a late writer still meets it";
  EXPECT_EQ(stats_->RoomContent(), room);
  EXPECT_EQ(session->dwUpdateCount, 0u);
  EXPECT_EQ(session->audioJitter.total, 0u);
  // Bounds live in the same record as the counters, so a reset that zeroed the whole record would
  // lose them and send every later value above 0 to the wrong bucket.
  EXPECT_EQ(session->audioJitter.bounds[2], 300u) << "bounds as at the start";
  EXPECT_EQ(room->dwAvgRtt, 0u);
  const DWKQualityStatistics::Content c = stats_->Snapshot();
  EXPECT_EQ(c.connect_info.values[12], 0u);
  // Slot 36 goes back to its starting value of 10001, unlike slot 12, which goes back to 0.
  EXPECT_EQ(c.connect_info.values[36], 10001u);
  EXPECT_EQ(stats_->GetSums().audioSendCount, 0u);
  stats_->UpdateTimes(DWKReportContent::kBeautySwitch, 1);
  EXPECT_NE(stats_->GetReportData().find("|3.1|1.0|"), std::string::npos) << "the app version stays";
}

TEST_F(QualityStatisticsTest, UpdateTimesAndTheSummaryLine) {
  // State carries over from row to row, so each row gives the full expected state after its step
  // and the order matters. A beauty parameter of 7 also turns beauty to 1, and 0 clears both.
  // Voice change and screen share go up by one per call whatever the value, and the unknown
  // operation 7 changes nothing.
  const struct {
    DWKReportContent::Operation op;
    int value;
    uint32_t beauty, param, filter, pendant, voice, screen;
  } steps[] = {
      {DWKReportContent::kBeautyParam, 7, 1, 7, 0, 0, 0, 0},
      {DWKReportContent::kBeautyParam, 0, 0, 0, 0, 0, 0, 0},
      {DWKReportContent::kBeautySwitch, 3, 3, 0, 0, 0, 0, 0},
      {DWKReportContent::kFilterCount, 4, 3, 0, 4, 0, 0, 0},
      {DWKReportContent::kPendantCount, 2, 3, 0, 4, 2, 0, 0},
      {DWKReportContent::kVoiceChange, 0, 3, 0, 4, 2, 1, 0},
      {DWKReportContent::kVoiceChange, 9, 3, 0, 4, 2, 2, 0},
      {DWKReportContent::kScreenShare, 0, 3, 0, 4, 2, 2, 1},
      {static_cast<DWKReportContent::Operation>(7), 5, 3, 0, 4, 2, 2, 1},
  };
  for (const auto& s : steps) {
    stats_->UpdateTimes(s.op, s.value);
    const DWKQualityStatistics::ManagerReportInfo i = stats_->GetManagerReportInfo();
    EXPECT_EQ(
        (std::vector<uint32_t>{i.dwisEnableBeauty, i.nBeautyParam, i.dwEnableFilterTimes,
                               i.dwEnablePendantTimes, i.dwChangeVoiceTimes, i.dwEnableScreenShareTimes}),
        (std::vector<uint32_t>{s.beauty, s.param, s.filter, s.pendant, s.voice, s.screen}))
        << s.op << " " << s.value;
  }
  // A reset keeps the app version, so one set by an earlier test would otherwise show up in the
  // line below.
  stats_->SetAppVersion("");
  DWKQualityStatistics::AppInfo info;
  info.tinyId = 77;
  info.sdkAppId = 1400;
  stats_->SetAppInfo(info);
  stats_->SetConnectInfo(5, 11);
  stats_->SetConnectInfo(7, 22);
  stats_->SetConnectInfo(9, 1);
  stats_->SetConnectInfo(10, 121);
  stats_->SetRoomContent(nskyz::av::kRoomContentRoomId, 555);
  stats_->SetDevInfo();
  // The line opens with slot 5 (11). Near its end come slots 9, 7, 36 and 10 as 1, 22, 10001 and
  // 121, then the six counters left by the last step: 3, 0, 4, 2, 2, 1.
  EXPECT_EQ(stats_->GetReportData(),
            "11|0|0|0|1400|77|12|1|0|\x04|Mac_Device|AP_WIFI||1.0|555|0|0|0|1|22|10001|121|3|0|4|2|2|1");
  EXPECT_EQ(Count("new_report_test:dwLoginWanIP:11,"), 1);
}

TEST_F(QualityStatisticsTest, TheDailyLogAveragesACopyOfTheSums) {
  const time_t now = time(nullptr);
  struct tm local = {};
  // The file is named after the local day, so the expected name is built from local time as well.
  localtime_r(&now, &local);
  char day[16];
  strftime(day, sizeof(day), "%Y%m%d", &local);
  EXPECT_EQ(DWKQualityStatistics::GetFileName(), std::string("DIRUDE_") + day + "_report.log");

  // The send sum is 64000 + 32000 = 96000 over two samples, and the receive sum is 96000 over one.
  // The 0 and the -5 add to neither sum nor count, as they would pull the averages down.
  stats_->AddAudioSample(64000, 96000);
  stats_->AddAudioSample(32000, -5);
  stats_->AddAudioSample(0, 0);
  stats_->AddCpuSample(300, 900);
  stats_->AddCpuSample(100, 100);
  stats_->AddVideoSample(700, 500, false);
  nskyz::av::AVReportHook::WithQualityContent([](DWKReportContent::tagDWKSessionReportContent& s) {
    // 24000 / 2 is 12000, but the log shows 10000, the upper limit of the loss rate.
    s.ddwLossRateSum = 24000;
    s.dwRoomStatCount = 2;
  });
  stats_->SetConnectInfo(11, 1000);
  stats_->SetConnectInfo(12, 2000);
  const DWKQualityStatistics::Sums before = stats_->GetSums();
  EXPECT_EQ(before.audioSendCount, 2u);
  EXPECT_EQ(before.audioRecvCount, 1u) << "only positive values count";
  // The count of written lines lives as long as the process (a reset leaves it).
  const uint32_t times = stats_->ReportTimes();
  // Two writes with no new samples between them: had the first replaced the sums by averages, the
  // second would divide again and the app CPU value would drop from 200 to 100.
  stats_->WriteDataToFile();
  stats_->WriteDataToFile();
  const DWKQualityStatistics::Sums after = stats_->GetSums();
  EXPECT_EQ(after.audioSend, before.audioSend) << "the sums stay sums";
  EXPECT_EQ(after.appCpu, 400u);
  const std::string text = Read(dir_ + "/" + DWKQualityStatistics::GetFileName());
  // Audio averages of 48000 and 96000 appear as 24 and 48, which is 2000 times smaller. CPU values
  // are 400 / 2 = 200 and 1000 / 2 = 500. The video sample was added with false, so the SubVideo
  // values stay 0, and slots 11 and 12 supply the enter and exit times.
  const std::string line =
      "\t AverageLossRate:10000\t VideoAvgSendBitrate:700\t VideoAvgRecvBitrate:500\t "
      "SubVideoAvgSendBitrate:0\t "
      "SubVideoAvgRecvBitrate:0\t AudioAvgSendBitrate:24\t AudioAvgRecvBitrate:48\t "
      "Decodetotalintevaltime:0\t "
      "Decodeintevaltimes:0\t Subdecodetotalintevaltime:0\t Subdecodeintevaltimes:0\t "
      "FirstVFWaitByAutoPush:0\t "
      "FirstVFWaitByReqView:0\t AvgEncFps:0\t AvgDecFps:0\t AvgSubEncFps:0\t AvgSubDecFps:0\t "
      "AvgAPPcpu:200\t "
      "AvgSYScpu:500\t EnterTime:1000\t ExitTime:2000\t";
  // The log is appended to, unlike the data file, and each record begins with a newline rather
  // than ending with one. The first record carries the count as it stood before the write.
  EXPECT_EQ(text, "\nReportTime:" + std::to_string(times) + line +
                      "\nReportTime:" + std::to_string(times + 1) + line)
      << "the same averages twice";
  EXPECT_EQ(stats_->ReportTimes(), times + 2);
}

}  // namespace
