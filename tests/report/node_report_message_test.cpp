// The node report message: which fields the room and SDK parts carry (every named field present,
// also at 0, 65536 or ""), the path numbering rule with its one exception, the exit gaps, the
// first-frame check, the quality fields from the board, and the bytes in and out. Each message is
// read back by python3-protobuf, so presence is judged by a second implementation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "foundation/context/av_util.h"
#include "foundation/obj/av_scope_ptr.h"
#include "protocol/node_report/node_report_messages.h"
#include "report/av_basic_info_record.h"
#include "report/av_node_record.h"
#include "report/av_node_report_message.h"
#include "report/av_quality_report.h"
#include "report/av_room_info_record.h"
#include "report/report_instance.h"
#include "report/support/node_test_support.h"
#include "support/node_report_peer.h"

namespace {

using nskyz::av::AVNodeRecord;
using nskyz::av::AVNodeReportMessage;
using nskyz::av::AVQualityReport;
using Fields = std::map<std::string, std::string>;
namespace pb = nskyz::av::opensdk::node::report;

// Returns the wire bytes of a message so that the tests can hand them to the Python decoder.
// SerializePB hands over an array the caller must free with delete[], so the bytes are copied into
// a string first. An empty message gives a null pointer with size 0, which delete[] accepts.
std::string Bytes(pb::node_report& msg) {
  unsigned char* data = nullptr;
  unsigned int size = 0;
  AVNodeReportMessage::SerializePB(&data, size, &msg);
  std::string out(reinterpret_cast<const char*>(data), size);
  delete[] data;
  return out;
}

// Path messages: field number, path id, slot count.
struct PathField {
  // The field of node_report that holds this path's message. The keys of the decoded map start
  // with it, as in "7.2".
  int field;
  int path;
  // The number of nodes fixes the numbering inside the message. Field 1 is the path id, fields 2
  // to 1 + nodes are the times, and the next nodes fields are the codes. With 12 nodes the times
  // are 2 to 13 and the codes 14 to 25.
  int nodes;
};
// Field numbers do not follow the path ids: path 22000 sits at field 9, after 50000 at field 8. A
// changed slot count moves every code field of that path, so these rows must agree with the
// message definition.
constexpr PathField kPaths[] = {{3, 1000, 8},   {4, 10000, 18}, {5, 20000, 6}, {6, 21000, 4},
                                {7, 40000, 12}, {8, 50000, 2},  {9, 22000, 4}};

// Gives a missing field its own text, so a check can tell a field that was not sent from one sent
// as "" or "0". Both would look alike if the lookup fell back to an empty string.
std::string At(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<absent>" : it->second;
}

// Starts each test with the node store, both info records and the quality board cleared. All of
// them are reached through shared instances, so values written by one test would otherwise show up
// in the next test's message.
class NodeReportMessage : public reporttest::NodeLogTest {
 protected:
  void SetUp() override {
    NodeLogTest::SetUp();
    store_ = nskyz::av::InstanceOf<AVNodeRecord>();
    ASSERT_TRUE(store_);
    store_->ResetNodeInfo(AVNodeRecord::kResetAllPaths);
    nskyz::av::AVBasicInfoRecord::GetInstance()->ResetBasicInfo();
    nskyz::av::AVRoomInfoRecord::GetInstance()->ResetRoomInfo();
    // The board needs both resets: ResetAll empties the slot tables and ResetQualityInfo clears
    // the single values, and neither does the other's work.
    AVQualityReport::GetInstance()->ResetAll();
    AVQualityReport::GetInstance()->ResetQualityInfo();
  }
  void TearDown() override {
    // Recorded path nodes are cleared again on the way out, before the base class takes down its
    // own set-up.
    store_->ResetNodeInfo(AVNodeRecord::kResetAllPaths);
    NodeLogTest::TearDown();
  }

  AVScopePtr<AVNodeRecord> store_;
  AVNodeReportMessage message_;
};

TEST_F(NodeReportMessage, ARoomPartAtItsDefaultsCarriesEveryNamedField) {
  // Taken just before and just after the conversion, so that an exit time filled with the current
  // tick can be checked by range instead of by an exact value.
  const uint64_t before = nskyz::av::util::GetCurTimeTick();
  pb::node_report msg;
  message_.ConvertToPBPartRoomCur(&msg, false, true);
  const uint64_t after = nskyz::av::util::GetCurTimeTick();
  const Fields f = kyz_test::DecodeNodeReport(Bytes(msg));
  // The decoder enters "{}" under the key of a sub-message that is present. This checks that
  // fields 1 to 9 are all there, apart from what they hold.
  for (int top = 1; top <= 9; ++top) EXPECT_EQ(At(f, std::to_string(top)), "{}") << "field " << top;
  for (int k = 1; k <= 15; ++k) EXPECT_NE(At(f, "1." + std::to_string(k)), "<absent>") << "basic_info " << k;
  EXPECT_EQ(At(f, "1.13"), "") << "no application version yet";
  for (int k = 1; k <= 19; ++k) EXPECT_NE(At(f, "2." + std::to_string(k)), "<absent>") << "room_info " << k;

  for (const PathField& p : kPaths) {
    const std::string m = std::to_string(p.field) + ".";
    EXPECT_EQ(At(f, m + "1"), std::to_string(p.path));
    for (int k = 0; k < p.nodes; ++k) {
      const std::string time = m + std::to_string(2 + k);
      // The codes start right after the last time. On path 10000 with 18 nodes the first time is
      // field 2 and the first code is 2 + 18 = 20.
      const std::string code = m + std::to_string(2 + p.nodes + k);
      // Slot 4 of path 20000 is left out but its numbers are not reused. Its time would be 2 + 4 =
      // 6 and its code 2 + 6 + 4 = 12, and the slot after it still uses 7 and 13.
      if (p.path == 20000 && k == 4) {
        EXPECT_EQ(At(f, time), "<absent>") << "discard_first_frame is never sent";
        EXPECT_EQ(At(f, code), "<absent>");
        continue;
      }
      // A node that was never recorded has time 0 and code 65536. A code of 0 therefore means a
      // node that was recorded with result 0, as the next test shows.
      EXPECT_EQ(At(f, code), "65536") << code;
      // With nothing recorded on the exit path, these four slots get the current tick while their
      // codes stay at 65536. They are the fields 7.2, 7.3, 7.6 and 7.13; the other eight times
      // stay 0.
      const bool exitFilled = p.path == 40000 && (k == 0 || k == 1 || k == 4 || k == 11);
      if (!exitFilled) {
        EXPECT_EQ(At(f, time), "0") << time;
        continue;
      }
      const uint64_t t = std::stoull(At(f, time));
      EXPECT_GE(t, before) << time << ": the exit that has not happened is reported as now";
      EXPECT_LE(t, after) << time;
    }
    // For 12 nodes this is field 2 + 24 = 26, one past the last code at 25. It would catch a slot
    // added to the message but not to the table above.
    EXPECT_EQ(At(f, m + std::to_string(2 + 2 * p.nodes)), "<absent>") << "nothing past the codes";
  }
  EXPECT_EQ(f.count("10"), 0u) << "no quality fields from the message half";
}

TEST_F(NodeReportMessage, TheRoomPartCopiesTheRecordsAndAnExitWithoutEndGetsOnlyItsEnd) {
  nskyz::av::AVBasicInfoRecord::tagBasicInfo basic;
  basic.sdkversion = "2.9.1";
  basic.sdkversionI = 20901;
  basic.identifierstr = "alice";
  basic.tinyid = 1234567890123ULL;
  basic.package_name = "com.example.game";
  nskyz::av::AVBasicInfoRecord::GetInstance()->SetBasicInfo(basic);
  nskyz::av::AVRoomInfoRecord::tagRoomInfo room;
  room.app_room_id = 4321;
  room.ex_sdk_room_id = 0x1122334455ULL;
  room.int_svr_conn_info = "127.0.0.1,9000,1,0;";
  nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomInfo(room);
  // The application version is set on the message object and not in the basic info record, yet it
  // goes out among the basic info as field 1.13.
  message_.SetAppVersion("game 7");
  const unsigned long long t0 = reporttest::kT0;
  // Only the first node of the exit path is recorded. That selects the case where an exit has
  // begun but has no end, in contrast to the earlier test, where no exit was recorded and four
  // times were filled in.
  store_->RecordNodeInfo(AVNodeRecord::kPathExitRoom, 40000, 0, t0);

  pb::node_report msg;
  message_.ConvertToPBPartRoomCur(&msg, false, true);
  const Fields f = kyz_test::DecodeNodeReport(Bytes(msg));
  EXPECT_EQ(At(f, "1.1"), "2.9.1");
  EXPECT_EQ(At(f, "1.2"), "20901");
  EXPECT_EQ(At(f, "1.10"), "alice");
  EXPECT_EQ(At(f, "1.11"), "1234567890123");
  EXPECT_EQ(At(f, "1.13"), "game 7");
  EXPECT_EQ(At(f, "1.15"), "com.example.game");
  EXPECT_EQ(At(f, "2.2"), "4321");
  EXPECT_EQ(At(f, "2.3"), std::to_string(0x1122334455ULL));
  EXPECT_EQ(At(f, "2.12"), "127.0.0.1,9000,1,0;");
  // The exit path has 12 nodes, so its first time is field 2, its first code is 2 + 12 = 14 and
  // its last time is 2 + 11 = 13. The recorded start must keep its own time and not be moved to
  // the current tick.
  EXPECT_EQ(At(f, "7.2"), std::to_string(t0));
  EXPECT_EQ(At(f, "7.14"), "0") << "the start's code";
  EXPECT_EQ(At(f, "7.3"), "0") << "request_exit_room_start keeps its value";
  EXPECT_EQ(At(f, "7.6"), "0") << "request_exit_room_end keeps its value";
  EXPECT_GT(std::stoull(At(f, "7.13")), t0) << "the end becomes now";
}

TEST_F(NodeReportMessage, TheSdkPartSendsTheContextPathsAndAnEmptyRoom) {
  nskyz::av::AVRoomInfoRecord::tagRoomInfo room;
  // The room record is filled on purpose. Without these values the check for an empty room part
  // would also pass if the SDK part copied the record.
  room.app_room_id = 99;
  room.apn = "wifi";
  nskyz::av::AVRoomInfoRecord::GetInstance()->SetRoomInfo(room);
  store_->RecordNodeInfo(AVNodeRecord::kPathStartContext, 1000, 0, reporttest::kT0);
  // Recorded next to the context start so that the two can be told apart: the context path must go
  // out with its time, while the enter path must go out as if nothing had been recorded.
  store_->RecordNodeInfo(AVNodeRecord::kPathEnterRoom, 10000, 0, reporttest::kT0 + 5);

  pb::node_report msg;
  message_.ConvertToPBPartSDKCur(&msg, true);
  const Fields f = kyz_test::DecodeNodeReport(Bytes(msg));
  for (int k = 1; k <= 19; ++k) {
    const std::string v = At(f, "2." + std::to_string(k));
    // A value of "<absent>" fails here as well, so this also proves that all 19 room fields are
    // sent even though the room is empty.
    EXPECT_TRUE(v == "0" || v == "") << "room_info " << k << " = " << v;
  }
  EXPECT_EQ(At(f, "3.2"), std::to_string(reporttest::kT0));
  EXPECT_EQ(At(f, "4.2"), "0") << "the enter path is sent at its default";
  // Path 10000 has 18 nodes, so field 20 is the code of its first node. It reads 65536 although
  // that node was recorded with code 0, so the stored value did not reach the message.
  EXPECT_EQ(At(f, "4.20"), "65536");
  EXPECT_EQ(At(f, "7.2"), "0") << "no exit gaps in the SDK part";
  EXPECT_EQ(At(f, "5.6"), "<absent>");
  EXPECT_EQ(At(f, "5.12"), "<absent>");
  EXPECT_EQ(At(f, "8.1"), "50000");
}

TEST_F(NodeReportMessage, ASilentRoomPartWritesNoLine) {
  Mark();
  pb::node_report msg;
  message_.ConvertToPBPartRoomCur(&msg, true, true);
  // The text after the check is built only when the check fails. front() is therefore not called
  // on an empty list when the test passes.
  EXPECT_TRUE(Messages().empty()) << Messages().front();
  // A null message is reported even with the silent flag set, because that flag holds back the
  // report lines and not the warning about a bad argument.
  message_.ConvertToPBPartRoomCur(nullptr, true, true);
  EXPECT_EQ(Count("=W=, AVNODEREPORT AVREPORT ConvertToPBPartRoomCur. input param error!"), 1)
      << "even silent";
  Mark();
  message_.ConvertToPBPartRoomCur(&msg, false, true);
  // Both times are 0 because the set-up cleared all paths and this test records none. The same
  // call with the silent flag wrote nothing.
  EXPECT_EQ(Count("=W=, ReportRoomPath: enterroomtime = 0, req_enterroomtime = 0"), 1);
}

TEST(FirstFrameCheck, TheSubVideoTimesReplaceALaterOrMissingFirstFrame) {
  using Recv = AVNodeRecord::tagPathInfoRecvFCVF;
  using Sub = AVNodeRecord::tagPathInfoSubVideo;
  const unsigned long long t = reporttest::kT0;
  struct Case {
    // The end time on the receive path and the render time on the sub-video path. The check
    // compares these two to decide whether the receive path is rewritten, and 0 means that the
    // time is missing.
    unsigned long long recvEnd, subRender;
    bool replaced;
  };
  // Replaced when the receive end is later (900 against 500) or missing (0 against 500). Kept when
  // both are equal, when the receive end is earlier, and when there is no sub-video time to take
  // over.
  for (const Case& c : {Case{t + 900, t + 500, true}, Case{0, t + 500, true}, Case{t + 500, t + 500, false},
                        Case{t + 400, t + 500, false}, Case{0, 0, false}}) {
    Recv recv;
    // Every receive slot gets its own time and code 7, so a value copied from the sub-video path,
    // or a slot left alone, can be recognised. Slot 0 is t + 0.
    for (int k = 0; k < Recv::kNodeCount; ++k) recv.node[k] = {t + 10 * k, 7};
    recv.node[5].time = c.recvEnd;
    recv.node[4] = {t + 44, 4};  // discard_first_frame
    Sub sub;
    // Times and codes differ in every sub-video slot, so each copied value shows where it came
    // from. Slots 0, 3, 4, 5 and 6 go to receive slots 0, 1, 2, 3 and 5 in that order.
    sub.node[0] = {t + 100, 0};
    sub.node[3] = {t + 200, 1};
    sub.node[4] = {t + 300, 2};
    sub.node[5] = {t + 400, 3};
    sub.node[6] = {c.subRender, 5};
    AVNodeReportMessage::CheckFirstFrame(recv, sub);
    if (!c.replaced) {
      // When nothing is replaced the start must stay as well. Checking slot 0 together with slot 5
      // rules out a result that mixes the two paths.
      EXPECT_EQ(recv.node[5].time, c.recvEnd);
      EXPECT_EQ(recv.node[0].time, t);
      continue;
    }
    EXPECT_EQ(recv.node[0].time, t + 100);
    EXPECT_EQ(recv.node[1].time, t + 200);
    EXPECT_EQ(recv.node[2].time, t + 300);
    EXPECT_EQ(recv.node[3].time, t + 400);
    EXPECT_EQ(recv.node[5].time, t + 500);
    EXPECT_EQ(recv.node[5].retCode, 5);
    EXPECT_EQ(recv.node[4].time, t + 44) << "the discard slot keeps its values";
    EXPECT_EQ(recv.node[4].retCode, 4);
    // The duration is worked out again from the copied times: (t + 500) - (t + 100) = 400. One
    // based on the old start t would be 500.
    EXPECT_EQ(recv.consume[0], 400) << "do_render minus the sub-video start";
  }
  EXPECT_EQ(AVNodeReportMessage::CalcTimeConsuming(t + 5, t), 5);
  // An end before the start gives -1 and not the negative difference, which would be -5 here.
  EXPECT_EQ(AVNodeReportMessage::CalcTimeConsuming(t, t + 5), -1);
}

TEST(NodeReportBytes, SerialiseGivesNothingForAnEmptyMessageAndReadTakesWholeFilesOnly) {
  pb::node_report empty;
  // The pointer and the size start with values that cannot be right. The null and the 0 checked
  // below must therefore have been written by the call itself.
  unsigned char* data = reinterpret_cast<unsigned char*>(1);
  unsigned int size = 9;
  AVNodeReportMessage::SerializePB(&data, size, &empty);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  AVNodeReportMessage::SerializePB(nullptr, size, &empty);  // nothing happens

  const std::string dir = ::testing::TempDir();
  const std::string emptyFile = dir + "/kyz_pb_empty.dat";
  const std::string tenFile = dir + "/kyz_pb_ten.dat";
  const std::string bigFile = dir + "/kyz_pb_big.dat";
  std::ofstream(emptyFile, std::ios::binary).close();
  // The stream is a temporary object, so the file is flushed and closed at the end of this
  // statement. A named stream could still hold the bytes in its buffer when ReadPBFile opens the
  // file.
  std::ofstream(tenFile, std::ios::binary) << "0123456789";
  // One byte more than 1 MiB, 1048577 bytes. The expected result is size 0 and no buffer, so a
  // file that is too large is refused as a whole and not cut off.
  std::ofstream(bigFile, std::ios::binary) << std::string((1 << 20) + 1, 'x');
  struct Case {
    std::string path;
    unsigned int size;
  };
  for (const Case& c : {Case{emptyFile, 0}, Case{tenFile, 10}, Case{dir + "/kyz_pb_missing.dat", 0},
                        Case{bigFile, 0}, Case{"", 0}}) {
    // Set again for every case, because the pointer was freed at the end of the round before and a
    // stale value must not pass as a result.
    data = reinterpret_cast<unsigned char*>(1);
    AVNodeReportMessage::ReadPBFile(&data, size, c.path);
    EXPECT_EQ(size, c.size) << c.path;
    // The pointer and the size must agree: a buffer comes back only with a size above 0. Callers
    // can test either one, and an empty file looks the same as a missing one.
    EXPECT_EQ(data == nullptr, c.size == 0) << c.path;
    if (data) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "0123456789");
    }
    // The buffer belongs to the caller and is freed as an array. The cases without content leave a
    // null pointer, for which this does nothing.
    delete[] data;
  }
  for (const std::string& p : {emptyFile, tenFile, bigFile}) std::remove(p.c_str());
}

// ---- quality fields ----

uint64_t g_tickMs = 1000;
// The board takes two clocks: the tick in milliseconds measures how long something was on, and the
// wall clock in seconds dates the last successful decode. Tests move them by hand, so the results
// do not depend on how fast the machine runs.
uint64_t g_wallSeconds = 5000;
uint64_t FakeTick(void*) { return g_tickMs; }
uint64_t FakeWall(void*) { return g_wallSeconds; }

class QualityMessage : public NodeReportMessage {
 protected:
  void SetUp() override {
    NodeReportMessage::SetUp();
    // Both clocks are globals that earlier tests have moved, so they are set back before the board
    // is pointed at them.
    g_tickMs = 1000;
    g_wallSeconds = 5000;
    board_->SetClocks(nskyz::av::TickSource{FakeTick, nullptr}, nskyz::av::TickSource{FakeWall, nullptr});
  }
  void TearDown() override {
    // The board outlives the test, so it gets default tick sources back. Tests that run later
    // would otherwise still measure with these fixed clocks.
    board_->SetClocks(nskyz::av::TickSource(), nskyz::av::TickSource());
    NodeReportMessage::TearDown();
  }
  // Decodes for 2000 ms on `ch` of `tinyId`: 250000 bytes and 30 frames.
  void Decode(unsigned long long tinyId, int ch) {
    const auto chn = static_cast<AVQualityReport::emRecvChnType>(ch);
    board_->SetDecValueBool(tinyId, chn, AVQualityReport::DEC_TIME, 1);
    board_->SetDecValue(tinyId, chn, AVQualityReport::DEC_BYTES, 250000);
    board_->SetDecValue(tinyId, chn, AVQualityReport::DEC_FRAMES, 30);
    // The tick moves between switching the decode time on and off, and this is what gives the
    // channel its 2000 ms. It is not moved back, so a second Decode call starts where the first
    // one ended.
    g_tickMs += 2000;
    board_->SetDecValueBool(tinyId, chn, AVQualityReport::DEC_TIME, 0);
  }
  Fields Convert() {
    // Uses a new message for every call, while the board keeps its values. A test can therefore
    // convert, change something and convert again.
    pb::node_report msg;
    board_->ConvertPBQuality(&msg, 1);
    return kyz_test::DecodeNodeReport(Bytes(msg));
  }
  AVQualityReport* board_ = AVQualityReport::GetInstance();
};

TEST_F(QualityMessage, AnEmptyBoardGivesTheAudioAgcSyncArqAndStatusMessagesOnly) {
  const Fields f = Convert();
  // The whole map is compared, so an extra field fails as well as a missing one. Fields 10 and 11,
  // for sending and for members, must not appear, and 4294967295 is the value the audio gain
  // figures have after a reset.
  const Fields expected = {
      {"12", "{}"},           {"12.1", "0"},          {"12.2", "0"},          {"12.3", "0"}, {"13", "{}"},
      {"13.1", "0"},          {"13.2", "0"},          {"13.3", "0"},          {"14", "{}"},  {"14.3", "0"},
      {"15", "{}"},           {"15.1", "0"},          {"15.2", "0"},          {"15.3", "0"}, {"16", "{}"},
      {"16.1", "4294967295"}, {"16.2", "4294967295"}, {"16.3", "4294967295"}, {"18", "{}"},  {"18.1", "0"},
      {"18.2", "0"},          {"18.3", "0"},          {"18.4", "0"},          {"18.5", "0"}, {"18.6", "0"},
      {"18.7", "0"},          {"18.8", "0"}};
  EXPECT_EQ(f, expected);
  pb::node_report nothing;
  board_->ConvertPBQuality(nullptr, 1);  // a null message does nothing
}

TEST_F(QualityMessage, SendEncodeAndAudioFiguresLandInTheirFields) {
  // A speed of 0 creates the slot but leaves nothing to average, so the send message stays out.
  // The later 500 is then reported as 500, not 250, because zeros are not averaged in.
  board_->SetSendValue(AVQualityReport::UDT_SEND_TOTAL_SPEED, 0);
  EXPECT_EQ(Convert().count("10"), 0u) << "a total speed of only zeros writes no send info";
  board_->SetSendValue(AVQualityReport::UDT_SEND_TOTAL_SPEED, 500);
  board_->SetSendValue(AVQualityReport::UDT_SEND_AVG_RTT, 40);
  board_->SetSendValue(AVQualityReport::UDT_SEND_LOSS_RATE_RAW, 3);
  // Encoder values count only while the channel's encoding time is switched on, so this must come
  // before the bytes and the resolution. The time stays on to the end of the test.
  board_->SetEncValueBool(AVQualityReport::ENC_CHN_1, AVQualityReport::ENC_TIME, 1);
  board_->SetEncValue(AVQualityReport::ENC_CHN_1, AVQualityReport::ENC_BYTES, 250000);
  board_->SetEncResolution(AVQualityReport::ENC_CHN_1,
                           static_cast<AVQualityReport::emVideoResolutionIndex>(1));
  // Audio samples for the send side are dropped while the own microphone is off, so the state has
  // to be set before the two samples are added.
  board_->SetUserState(AVQualityReport::OWN_MIC_ON, true);
  board_->AddAudioSample(64000, 0);
  board_->AddAudioSample(96000, 0);
  board_->SetAVSyncInfo(5, 3, 2, 0, 0, 0, 1, 2, 3, 10);
  board_->SetAudioArqAvgCostTime(0x0102030405060708ULL);
  board_->SetHasAudioSendPkg(static_cast<AVQualityReport::emHasAudioSendPkg>(1));
  EXPECT_EQ(Convert().count("10.2[0]"), 0u) << "encoding time still 0: no encoder entry";
  g_tickMs += 2000;  // channel 1 still encoding
  Fields f = Convert();
  // 250000 bytes x 8 / 2000 ms = 1000 kbit/s. The running time is taken up to the current tick, so
  // a channel that has not stopped still gets a rate.
  EXPECT_EQ(At(f, "10.2[0].2"), "1000") << "250000 bytes in 2000 ms";
  EXPECT_EQ(At(f, "10.2[0].5"), "2000");
  EXPECT_EQ(At(f, "10.1.7"), "500");
  EXPECT_EQ(At(f, "10.1.4"), "40");
  EXPECT_EQ(At(f, "10.1.1"), "3");
  EXPECT_EQ(At(f, "10.1.9"), "0") << "every send field present";
  EXPECT_EQ(At(f, "10.2"), "<absent>") << "the encoder is a repeated field";
  EXPECT_EQ(At(f, "10.2[0].6"), "1") << "only channel 1 encodes";
  EXPECT_EQ(At(f, "10.2[1].6"), "<absent>");
  EXPECT_EQ(At(f, "12.1"), "40") << "(64000 + 96000) / 2000 / 2";
  EXPECT_EQ(At(f, "12.2"), "1");
  // One byte for each bucket with the first lowest: 0x64 = 100, 0x3C = 60, 0x28 = 40 for the
  // counts 5, 3 and 2. The test does not call CalcAVSyncTimeRate, so the conversion works this out
  // itself.
  EXPECT_EQ(At(f, "15.1"), std::to_string(0x283C64));
  EXPECT_EQ(At(f, "15.3"), "3");
  // All eight bytes differ, so a value cut to 32 bits or with its halves swapped would show.
  EXPECT_EQ(At(f, "18.8"), std::to_string(0x0102030405060708ULL));
  // The only resolution sample has index 1, so index 1 holds 100 percent, and its share is stored
  // in byte 1 of the 64-bit word.
  EXPECT_EQ(At(f, "10.2[0].4"), std::to_string(uint64_t{100} << 8));
}

TEST_F(QualityMessage, MembersAreReportedInOrderWithTheirChannelsAndDecodeFigures) {
  // Member 9 receives on channels 0 and 2 (channel 2's total is 0), member 3 only on channel 1.
  board_->SetRecvReportValue(9, AVQualityReport::RECV_CHN_0, AVQualityReport::RECV_TOTAL_PKG, 250);
  // Two figures share this value, 80 in the upper and 20 in the lower 16 bits. It must come out
  // exactly as it went in, as 5242900.
  board_->SetRecvReportValue(9, AVQualityReport::RECV_CHN_0, AVQualityReport::RECV_P2P_DELAY,
                             (80u << 16) | 20u);
  board_->SetRecvReportValue(9, AVQualityReport::RECV_CHN_2, AVQualityReport::RECV_TOTAL_PKG, 0);
  board_->SetRecvReportValue(3, AVQualityReport::RECV_CHN_1, AVQualityReport::RECV_TOTAL_PKG, 7);
  // Member 5 has a loss rate but no total packet count. The member is still listed, while its
  // channel is left out.
  board_->SetRecvReportValue(5, AVQualityReport::RECV_CHN_0, AVQualityReport::RECV_LOSS_RATE_RAW, 7);
  board_->SetEnterReportValue(9, AVQualityReport::RECV_CHN_0, AVQualityReport::ENTER_IFRAME_ELAPSE_RECV, 320);
  board_->SetDecIntervalValue(9, AVQualityReport::RECV_CHN_0, 66);
  Decode(9, 0);
  Decode(77, 0);  // a member only the decoder table knows
  board_->SetRecvPkgStatus(AVQualityReport::RECV_CHN_0, static_cast<AVQualityReport::emRecvPkgStatusType>(2));

  const Fields f = Convert();
  EXPECT_EQ(At(f, "11[0].1"), "3");
  EXPECT_EQ(At(f, "11[1].1"), "5");
  EXPECT_EQ(At(f, "11[1].2[0]"), "<absent>") << "no total packets: no channel";
  EXPECT_EQ(At(f, "11[2].1"), "9");
  EXPECT_EQ(At(f, "11[3].1"), "<absent>") << "a decoder-only member is not reported";
  EXPECT_EQ(At(f, "11[0].2[0].1"), "1");
  EXPECT_EQ(At(f, "11[0].2[0].3.10"), "7");
  EXPECT_EQ(At(f, "11[2].2[0].1"), "0");
  EXPECT_EQ(At(f, "11[2].2[1].1"), "<absent>") << "channel 2's total is 0";
  // The position in the list is not the channel number. Field 1 of each channel entry carries the
  // number, which is why it is checked separately for members 3 and 9.
  EXPECT_EQ(At(f, "11[2].2[0].3.4"), std::to_string((80u << 16) | 20u));
  EXPECT_EQ(At(f, "11[2].2[0].3.12"), "0") << "every receive field present";
  EXPECT_EQ(At(f, "11[2].2[0].2.2"), "320");
  EXPECT_EQ(At(f, "11[2].2[0].2.1"), "0");
  EXPECT_EQ(At(f, "11[2].2[0].5"), "2");
  EXPECT_EQ(At(f, "11[2].2[0].6"), "66");
  EXPECT_EQ(At(f, "11[0].2[0].2"), "<absent>") << "no room-entry entry for member 3";
  EXPECT_EQ(At(f, "11[0].2[0].6"), "0") << "the interval is always sent";
  EXPECT_EQ(At(f, "11[2].2[0].4.1"), "1000") << "250000 bytes in 2000 ms: kbit/s";
  EXPECT_EQ(At(f, "11[2].2[0].4.2"), "150") << "30 frames in 2000 ms: frames per second x 10";
  EXPECT_EQ(At(f, "11[2].2[0].4.5"), "2000");
  // Member 9 did decode on channel 0, yet the status stays at 2. Only the conversion that falls
  // back to the decoder table, as in the next test, raises it to 3.
  EXPECT_EQ(At(f, "11[2].2[0].5"), "2") << "no promotion from the receive table";
}

TEST_F(QualityMessage, WithoutReceiveValuesTheDecoderTableIsReportedAndPromotesDecodingChannels) {
  // Channel 3 is decoded before channel 0, but the report lists channel 0 first. Nothing is
  // written to the receive table in this test, and that is what makes the decoder table the source
  // of the members.
  Decode(4, 3);
  Decode(4, 0);
  Decode(6, 2);
  board_->SetDecValue(8, AVQualityReport::RECV_CHN_1, AVQualityReport::DEC_DELAY, 5);  // never decoding
  board_->SetRecvPkgStatus(AVQualityReport::RECV_CHN_0, static_cast<AVQualityReport::emRecvPkgStatusType>(2));
  board_->SetRecvPkgStatus(AVQualityReport::RECV_CHN_2, static_cast<AVQualityReport::emRecvPkgStatusType>(2));
  // The wall clock stands at 5000, so this decode is 5000 - 4997 = 3 s old, which is too old for
  // the promotion. Channel 0 uses the main decode time, which is not set here, and is promoted.
  board_->SetSubDecSuccessTime(4997);  // 3 s back: channel 2 stays at 2
  const Fields f = Convert();
  EXPECT_EQ(At(f, "11[0].1"), "4");
  EXPECT_EQ(At(f, "11[0].2[0].1"), "0");
  EXPECT_EQ(At(f, "11[0].2[0].5"), "3") << "decoding and no decode time yet: promoted";
  EXPECT_EQ(At(f, "11[0].2[1].1"), "3") << "channel 3 carries decode info here";
  EXPECT_EQ(At(f, "11[0].2[1].4.1"), "1000");
  EXPECT_EQ(At(f, "11[0].2[1].5"), "<absent>") << "channel 3 has no status";
  EXPECT_EQ(At(f, "11[1].1"), "6");
  EXPECT_EQ(At(f, "11[1].2[0].5"), "2");
  EXPECT_EQ(At(f, "11[2].1"), "8") << "every decoder member, even without a channel";
  EXPECT_EQ(At(f, "11[2].2[0]"), "<absent>");
  // The promotion is written back to the board and not only into the message, so later readers
  // also see 3.
  EXPECT_EQ(board_->GetRecvPkgStatus(AVQualityReport::RECV_CHN_0), 3u);
}

}  // namespace
