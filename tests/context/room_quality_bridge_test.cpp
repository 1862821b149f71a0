// The room logic's quality report as the context installs it: one heartbeat's reliable-UDP receive
// records, handed over by the room logic, land on the quality value board and come out of the node
// report's quality fields (read back by python3-protobuf) under the member and channel they name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "context/room_quality_bridge.h"
#include "protocol/node_report/node_report_messages.h"
#include "report/av_node_report_message.h"
#include "report/av_quality_report.h"
#include "roomlogic/logic/room_logic_hooks.h"
#include "roomlogic/logic/room_recv_channels.h"
#include "support/node_report_peer.h"

namespace {

using nskyz::av::AVNodeReportMessage;
using nskyz::av::AVQualityReport;
namespace pb = nskyz::av::opensdk::node::report;

// Reads the board the way a report would: the board fills the message, the message is serialized,
// and the bytes are decoded into a map from field path to text, such as "11[0].1" to "161".
// SerializePB allocates the buffer, so the bytes are copied out before delete[] frees it.
std::map<std::string, std::string> Convert() {
  pb::node_report msg;
  AVQualityReport::GetInstance()->ConvertPBQuality(&msg, 1);
  unsigned char* data = nullptr;
  unsigned int size = 0;
  AVNodeReportMessage::SerializePB(&data, size, &msg);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  delete[] data;
  return kyz_test::DecodeNodeReport(bytes);
}

TEST(RoomQualityBridge, ReceiveRecordsReachTheNodeReportUnderTheirMemberAndChannel) {
  // The board is shared by the whole process, so it is emptied before the records go in and again
  // once they were read.
  AVQualityReport* board = AVQualityReport::GetInstance();
  board->ResetAll();
  board->ResetQualityInfo();
  // The bridge must be installed before CRoomLogicHooks::Quality() is read below, or the records
  // would not go through it.
  nskyz::av::InstallRoomQualityBridge();
  tagRecvChnStatInfo audio = {};
  audio.llAccount = 0xB2;
  audio.dwSubType = 1;
  audio.dwRecvTimeElp = 120;
  audio.dwFrmElp = 7;
  audio.dwFirstCanDec = 1;
  audio.dwCanDecodedTimeElp = 180;
  audio.dwConfMin = 40;
  audio.dwConfMax = 400;
  audio.dwRealMin = 12;
  audio.dwRealMax = 35;
  audio.dwSkipNum = 2;
  audio.dwStampErrCnt = 0;
  audio.dwTotalRecv = 500;
  audio.dwTotalLoss = 5;
  audio.dwTotalReqFail = 1;
  // Copied after the fields are filled, so apart from the account only the packet count of 0
  // differs, and that alone keeps the channel out.
  tagRecvChnStatInfo silent = audio;  // a member whose channel got nothing is left out
  silent.llAccount = 0xA1;
  silent.dwTotalRecv = 0;
  const tagRecvChnStatInfo records[] = {audio, silent};
  // The last two numbers come back in the channel's fields: 37 as 3.1 and 4 as 3.7.
  const tagRecvInfo summary = {2, 900, 10, 37, 4};
  uint32_t lossAudio = 0;
  uint32_t lossVideo = 0;
  ReportRecvChannels(summary, records, 2, CRoomLogicHooks::Quality(), lossAudio, lossVideo);

  const std::map<std::string, std::string> f = Convert();
  board->ResetAll();
  // 0xA1 is 161 and 0xB2 is 178, so the silent member comes first although its record was handed
  // over second. It keeps its member entry and loses only the channel.
  EXPECT_EQ(f.at("11[0].1"), "161") << "members in tiny-id order";
  EXPECT_EQ(f.count("11[0].2[0].1"), 0u) << "a channel of 0 packets is left out";
  EXPECT_EQ(f.at("11[1].1"), "178");
  const std::string chn = "11[1].2[0].";
  EXPECT_EQ(f.at(chn + "1"), "3") << "audio is report channel 3";
  EXPECT_EQ(f.count(chn + "5"), 0u) << "channel 3 has no packet status";
  // Two delays share one field, the maximum in the upper 16 bits and the minimum in the lower: 35
  // and 12 give 35 * 65536 + 12 = 2293772.
  const std::map<std::string, std::string> want = {{"3.1", "37"},
                                                   {"3.4", std::to_string(35u << 16 | 12)},
                                                   {"3.6", std::to_string(400u << 16 | 40)},
                                                   {"3.7", "4"},
                                                   {"3.8", "2"},
                                                   {"3.9", "0"},
                                                   {"3.10", "500"},
                                                   {"3.11", "5"},
                                                   {"3.12", "1"},
                                                   {"2.1", "7"},
                                                   {"2.2", "120"},
                                                   {"2.3", "180"},
                                                   {"2.4", "1"}};
  // at() throws for a path that is not there, so a missing field fails the test as well as a wrong
  // one.
  for (const auto& [key, value] : want) EXPECT_EQ(f.at(chn + key), value) << key;
}

}  // namespace
