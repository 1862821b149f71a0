// The node wrapper's first-video-packet mark, the basic-info and room-info records with their
// print lines, and the margin marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/av_basic_info_record.h"
#include "report/av_node_wrapper.h"
#include "report/av_quality_report.h"
#include "report/av_report_hook_impl.h"
#include "report/av_room_info_record.h"
#include "report/report_margin_manager.h"
#include "report/support/node_test_support.h"
#include "transport/reporthook/av_report_hook.h"

namespace {

using nskyz::av::AVBasicInfoRecord;
using nskyz::av::AVNodeRecord;
using nskyz::av::AVNodeWrapper;
using nskyz::av::AVReportHook;
using nskyz::av::AVRoomInfoRecord;

// Runs each test on the wrapper that GetInstance hands out through its argument. The wrapper
// writes to shared records, so the tests reset what they need themselves before they check it.
class NodeWrapper : public reporttest::NodeLogTest {
 protected:
  void SetUp() override {
    NodeLogTest::SetUp();
    ASSERT_TRUE(AVNodeWrapper::GetInstance(&wrapper_));
  }
  void TearDown() override {
    // Gives back the reference taken in the set-up, before the base class takes down its own part.
    wrapper_->Release();
    NodeLogTest::TearDown();
  }
  AVNodeWrapper* wrapper_ = nullptr;
};

// The start of either media path that waits for the first video packet arms the mark, whether or
// not the store takes the node; the room-path reset disarms it.
TEST_F(NodeWrapper, MediaPathStartsArmTheFirstVideoMarkAndTheRoomResetDisarmsIt) {
  // The mark is shared state and could still be set by an earlier test, so the room reset lowers
  // it before the first check.
  wrapper_->ResetNodeInternal(AVNodeRecord::kResetRoomPaths);
  EXPECT_FALSE(AVReportHook::ClearRecvFirstVideoUdtPkg()) << "lowered from the start";
  for (int node : {21000, 22000}) {
    SCOPED_TRACE(node);
    Mark();
    // The mark depends only on the node number, so it is set even where the store refuses the
    // node. The log line is written once for each start.
    wrapper_->SetNodeInternal(22000, node, 0);  // 21000 on path 22000 is not a node the store takes
    EXPECT_EQ(Count("start first video frame checker!!!"), 1);
    Mark();
    wrapper_->ResetNodeInternal(AVNodeRecord::kResetRoomPaths);
    EXPECT_EQ(Count("reset first video frame checker!!!"), 1);
    EXPECT_FALSE(AVReportHook::ClearRecvFirstVideoUdtPkg());
    wrapper_->SetNodeInternal(22000, node, 0);
    // The call lowers the mark and returns whether it was set, so asking is also what uses it up.
    // That is why the second call in a row gives false.
    EXPECT_TRUE(AVReportHook::ClearRecvFirstVideoUdtPkg());
    EXPECT_FALSE(AVReportHook::ClearRecvFirstVideoUdtPkg()) << "only the first packet lowers it";
  }
  // The mark is down at this point, so a true result could come only from this call. Entering the
  // room is not one of the starts that set it.
  wrapper_->SetNodeInternal(10000, 10000, 0);
  EXPECT_FALSE(AVReportHook::ClearRecvFirstVideoUdtPkg());
  // Another selector leaves the mark alone.
  wrapper_->SetNodeInternal(21000, 21000, 0);
  wrapper_->ResetNodeInternal(AVNodeRecord::kPathRecvFCVF);
  // Still set after a reset of a single receive path, because only the room-path reset lowers it.
  EXPECT_TRUE(AVReportHook::ClearRecvFirstVideoUdtPkg());
}

TEST_F(NodeWrapper, BasicInfoResetKeepsTheOsTypeAndPrintsItsLine) {
  AVBasicInfoRecord::tagBasicInfo info;
  info.sdkversion = "1.2.3";
  info.sdkversionI = 10203;
  info.devicename = "Mac_Device";
  // The info was stored with 9 and reads back as 4 after the reset, so the value is neither the
  // caller's nor 0. The printed line further down still shows 9, because it comes from the local
  // struct.
  info.ostype = 9;
  info.osversion = "6.1.0";
  info.cpuscore = 1;
  info.sdkappid = 1400;
  info.appid3rd = 1401;
  info.accounttype = 0;
  info.identifierstr = "open42";
  // The largest 64-bit value. Printed as a signed number it would come out as -1.
  info.tinyid = 18446744073709551615ULL;
  info.hardware = "Mac";
  wrapper_->SetNodeInternal(info);
  EXPECT_EQ(wrapper_->GetBasicInfo().identifierstr, "open42");
  wrapper_->ResetBasicInfo();
  EXPECT_EQ(wrapper_->GetBasicInfo().ostype, 4) << "the OS type survives a reset";
  EXPECT_EQ(wrapper_->GetBasicInfo().identifierstr, "");

  Mark();
  // Prints the struct it is given and not the stored record, which has just been reset and would
  // give mostly empty fields.
  AVBasicInfoRecord::PrintBasicInfo(info, "P");
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "ReportBasicInfo: P  sdkversion = 1.2.3, sdkversion(I) = 10203, devicename = Mac_Device, "
                "hardware=Mac, ostype = 9, osversion = 6.1.0, cpuscore = 1, sdkappid = 1400, appid3rd = "
                "1401, accounttype = 0, identifierstr = open42, tinyid = 18446744073709551615. "
                "device_identifier = , package_name = "});
}

TEST_F(NodeWrapper, RoomInfoHasFrontAndBackCopiesAndARoomInFlag) {
  AVRoomInfoRecord* record = AVRoomInfoRecord::GetInstance();
  wrapper_->ResetRoomInfo();
  AVRoomInfoRecord::tagRoomInfo info;
  info.app_room_id = 77;
  wrapper_->SetNodeInternal(info);
  EXPECT_EQ(wrapper_->GetRoomInfo().app_room_id, 77u);
  Mark();
  // Swaps the two copies without clearing: 77 moves to the back and the other copy, with room id
  // 0, becomes the front. GetRoomInfo without an argument reads the front.
  record->SwitchFrontRoomInfo(false);
  EXPECT_EQ(Messages(), std::vector<std::string>{"AVNODERECORD SwitchFrontRoomInfo. 0."});
  EXPECT_EQ(record->GetRoomInfo(false).app_room_id, 77u) << "the old front is the back copy";
  EXPECT_EQ(record->GetRoomInfo().app_room_id, 0u);
  // This swap would bring 77 to the front again, but true clears the new front first. Both copies
  // then read 0, so the old room cannot be mistaken for the new one.
  record->SwitchFrontRoomInfo(true);
  EXPECT_EQ(record->GetRoomInfo().app_room_id, 0u) << "the reset clears the new front";
  EXPECT_EQ(record->GetRoomInfo(false).app_room_id, 0u);

  wrapper_->SetRoomState(true);
  EXPECT_TRUE(record->IsRoomIn());
  wrapper_->SetRoomState(false);
  EXPECT_FALSE(record->IsRoomIn());

  info.relation_type = 1;
  info.ex_sdk_room_id = 1234567890123ULL;
  info.apn = "AP_WIFI";
  info.ap_type = 1;
  // On a little-endian machine the bytes in memory are 7F 00 00 01. As a plain number it is
  // 16777216 + 127 = 16777343, and the log line shows both forms.
  info.client_ip = 0x0100007F;  // 127.0.0.1 in network byte order
  info.client_port = 5000;
  info.int_svr_ip_cnt = 1;
  info.int_svr_conn_info = "127.0.0.1,8000,1,0;";
  info.is_enable_udt = 1;
  info.endpoint_cnt = 2;
  Mark();
  AVRoomInfoRecord::PrintRoomInfo(info, "P");
  // The expected list is wrapped in parentheses because the preprocessor would split the macro
  // arguments at the commas between its entries. The list with a single line in the test above
  // does not need them.
  EXPECT_EQ(
      Messages(),
      (std::vector<std::string>{
          "ReportRoomInfo: P RoomInfo. relation_type = 1, app_room_id = 77, ex_sdk_room_id = 1234567890123, "
          "video_recv_mode = 0, semi_arcv_id_cnt = 0, semi_arcv_id_list = , apn = AP_WIFI, ap_type = 1, "
          "client_ip = 16777343(127.0.0.1), client_port = 5000.",
          "ReportRoomInfo: P RoomInfo. int_svr_ip_cnt = 1, int_svr_conn_info = 127.0.0.1,8000,1,0;.",
          "ReportRoomInfo: P RoomInfo. acc_type = 0, connect_res = 0, connect_type = 0, "
          "failed_tcp_connect_cnt "
          "= 0, failed_udp_connect_cnt = 0, is_enable_udt = 1, endpoint_cnt = 2."}));
}

TEST_F(NodeWrapper, SwitchingTheRoomSwapsTheStoreAndTheRoomInfoTogether) {
  wrapper_->ResetNodeInternal(AVNodeRecord::kResetAllPaths);
  wrapper_->SetNodeInternal(10000, 10000, 0);
  AVRoomInfoRecord::tagRoomInfo info;
  info.app_room_id = 5;
  wrapper_->SetNodeInternal(info);
  // Swaps the node store and the room info in one call. If only one of them moved, the nodes of
  // one room would be reported with the id of another.
  wrapper_->SwitchFrontRoom(false);
  AVNodeRecord::tagPathInfoEnterRoom enter;
  // The type of the struct selects the path, so an enter-room struct reads the enter path of the
  // front store.
  wrapper_->GetNodeInternal(&enter);
  EXPECT_EQ(enter.node[0].time, 0u);
  EXPECT_EQ(wrapper_->GetRoomInfo().app_room_id, 0u);
  wrapper_->SwitchFrontRoom(false);
  wrapper_->GetNodeInternal(&enter);
  // A second swap brings back the first room with its node time and its id 5, so nothing was lost
  // while it was in the back.
  EXPECT_NE(enter.node[0].time, 0u);
  EXPECT_EQ(wrapper_->GetRoomInfo().app_room_id, 5u);
}

// The quality board through the wrapper: its four reads, and its two resets apart, the full one
// (slots) keeping the scalars that the scalar one then clears.
TEST_F(NodeWrapper, TheQualityBoardIsReadAndResetInItsTwoPartsThroughTheWrapper) {
  using Board = nskyz::av::AVQualityReport;
  Board* board = Board::GetInstance();
  // Both resets are needed for a known start, since the slots and the single values are cleared
  // separately.
  wrapper_->ResetQualityAll();
  wrapper_->ResetQualityInfo();
  board->SetUserState(Board::OWN_MIC_ON, true);  // the times count while the microphones are on
  board->SetUserState(Board::OTHER_MIC_ON, true);
  // The first figure is for sending and the second for receiving. Each is counted only while its
  // microphone flag is on, so the flags have to be set before this call.
  board->AddAudioTime(2000, 4000);
  board->SetSendPkgStatus(Board::ENC_CHN_1, static_cast<Board::emSendPkgStatusType>(2));
  board->SetRecvPkgStatus(Board::RECV_CHN_0, static_cast<Board::emRecvPkgStatusType>(1));
  board->SetSendValue(Board::UDT_SEND_TOTAL_SPEED, 300);
  unsigned long long send = 0, recv = 0;
  wrapper_->GetQualityAudioTime(&send, &recv);
  EXPECT_EQ(send, 2000u);
  EXPECT_EQ(recv, 4000u);
  // Both pointers may be null, and the call then returns without writing anything.
  wrapper_->GetQualityAudioTime(nullptr, nullptr);
  EXPECT_TRUE(wrapper_->GetQualityUserState(Board::OTHER_MIC_ON));
  EXPECT_FALSE(wrapper_->GetQualityUserState(Board::OTHER_STATE_3_4));
  EXPECT_FALSE(wrapper_->GetQualityUserState(4)) << "no such event";
  EXPECT_EQ(wrapper_->GetQualitySendPkgStatus(1), 2);
  EXPECT_EQ(wrapper_->GetQualitySendPkgStatus(3), 0) << "no such channel";
  EXPECT_EQ(wrapper_->GetQualityRecvPkgStatus(0), 1);
  // Channels 0 to 2 have a receive status. Channel 3 exists in the member tables but answers 5
  // here, so callers must not read 5 as progress.
  EXPECT_EQ(wrapper_->GetQualityRecvPkgStatus(3), 5) << "a channel without a status";

  const auto hasSlot = [&] {
    // With a null output PeekSlot only tells whether the slot exists. The send table has no
    // members or channels, so both are passed as 0.
    return board->PeekSlot(Board::kSendTable, 0, 0, Board::UDT_SEND_TOTAL_SPEED, nullptr);
  };
  ASSERT_TRUE(hasSlot());
  // Order matters here: the slots go first while the flags and the packet status are checked to be
  // still there, and the scalar reset then clears those.
  wrapper_->ResetQualityAll();
  EXPECT_FALSE(hasSlot()) << "the full reset empties the slots";
  EXPECT_TRUE(wrapper_->GetQualityUserState(Board::OTHER_MIC_ON)) << "and keeps the scalars";
  EXPECT_EQ(wrapper_->GetQualitySendPkgStatus(1), 2);
  wrapper_->ResetQualityInfo();
  EXPECT_FALSE(wrapper_->GetQualityUserState(Board::OTHER_MIC_ON));
  EXPECT_EQ(wrapper_->GetQualitySendPkgStatus(1), 0);
  wrapper_->GetQualityAudioTime(&send, &recv);
  // The two variables still hold 2000 and 4000 from the earlier read, so a sum of 0 also shows
  // that both were written again.
  EXPECT_EQ(send + recv, 0u);
}

// Node calls through the lower layers' hook carry a kind: 0 the store, 1 the basic info, 2 the room
// info; any other kind is logged and does nothing.
TEST_F(NodeWrapper, TheHooksResetTakesTheThreeKindsAndLogsAnUnknownOne) {
  nskyz::av::AVReportHookImpl* hook = nskyz::av::AVReportHookImpl::InstallOnce();
  AVRoomInfoRecord::tagRoomInfo room;
  room.app_room_id = 9;
  wrapper_->SetNodeInternal(room);
  AVBasicInfoRecord::tagBasicInfo basic;
  basic.identifierstr = "open9";
  wrapper_->SetNodeInternal(basic);
  // Gives the node store one known entry, so that each of the three kinds has something to lose
  // and a reset of the wrong one shows.
  wrapper_->ResetNodeInternal(AVNodeRecord::kResetAllPaths);
  wrapper_->SetNodeInternal(10000, 10000, 0);
  Mark();
  // One number above the valid kinds and one below them. The second argument is a path the store
  // does hold, so a kind taken for 0 by mistake would clear the enter node and fail below.
  hook->ResetNodeInternal(3, 10000);
  hook->ResetNodeInternal(-1, 10000);
  EXPECT_EQ(Count("ResetNodeInternal unknown type!"), 2);
  AVNodeRecord::tagPathInfoEnterRoom enter;
  wrapper_->GetNodeInternal(&enter);
  EXPECT_NE(enter.node[0].time, 0u) << "an unknown kind touches nothing";
  EXPECT_EQ(wrapper_->GetRoomInfo().app_room_id, 9u);
  EXPECT_EQ(wrapper_->GetBasicInfo().identifierstr, "open9");
  // The three kinds are tried one after the other, from 2 down to 0. After each call the part that
  // was not meant is still filled, which shows that the kinds do not overlap.
  hook->ResetNodeInternal(2, 0);
  EXPECT_EQ(wrapper_->GetRoomInfo().app_room_id, 0u);
  EXPECT_EQ(wrapper_->GetBasicInfo().identifierstr, "open9");
  hook->ResetNodeInternal(1, 0);
  EXPECT_EQ(wrapper_->GetBasicInfo().identifierstr, "");
  hook->ResetNodeInternal(0, 10000);
  wrapper_->GetNodeInternal(&enter);
  EXPECT_EQ(enter.node[0].time, 0u);
  // The count runs from the Mark above the first bad call, so it still stands at 2 and none of the
  // three valid calls added a line.
  EXPECT_EQ(Count("ResetNodeInternal unknown type!"), 2);
}

TEST(ReportMargins, TheTotalGapWrapsAround) {
  uint64_t tick = 0;
  ReportMarginManager* m = ReportMarginManager::GetInstance();
  // A lambda without captures converts to a plain function pointer, so the tick it reads is passed
  // in through the context pointer. The test can then move the time by changing the variable.
  m->SetTickSource(nskyz::av::TickSource{[](void* t) { return *static_cast<uint64_t*>(t); }, &tick});
  m->Clear();
  EXPECT_EQ(m->GetTotalGap(), 0u);
  tick = 0xFFFFFFF0ULL;  // the tick about to wrap at 32 bits
  m->Mark01Begin();
  // The difference is taken across the 32-bit limit: 0x100000010 - 0xFFFFFFF0 = 0x20, so 32 ms are
  // counted and not a huge number.
  tick = 0x100000010ULL;
  m->Mark01End();
  EXPECT_EQ(m->GetTotalGap(), 0x20u);
  tick = 500;
  m->Mark109Begin();
  tick = 400;  // handled "before" it arrived: the 32-bit sum still stands
  m->Mark109End();
  // The second pair adds 400 - 500 = -100 to the 32 already there. In 32 bits 32 - 100 wraps to
  // 4294967228, and a later positive gap would bring the sum back into range.
  EXPECT_EQ(m->GetTotalGap(), static_cast<uint32_t>(0x20u - 100u));
  m->Clear();
  // The manager outlives this test but the tick variable does not. Without this line it would go
  // on reading through a pointer to a variable that no longer exists.
  m->SetTickSource(nskyz::av::TickSource());
}

}  // namespace
