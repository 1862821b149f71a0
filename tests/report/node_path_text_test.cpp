// The three log lines of every path, checked against the texts as the service's tools read them:
// each expected line is built from its literal format, not from our tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/av_node_record.h"
#include "report/support/node_test_support.h"

namespace {

using nskyz::av::AVNodeRecord;
using reporttest::Fill;
using reporttest::kT0;
using reporttest::NodeLogTest;

// The local time of day of kT0 + ms, with TZ=UTC.
std::string At(int ms) {
  char text[32];
  snprintf(text, sizeof(text), "22:13:%02d.%03d", 20 + ms / 1000, ms % 1000);
  return text;
}

struct PathCase {
  int path;
  std::string name;
  const char* timeFormat;
  const char* consumeFormat;
  const char* codeFormat;
  std::vector<int> timeSlots;                        // slots printed in the Time line
  std::function<AVNodeRecord::tagPathInfo*()> make;  // a record of the path's type
};

template <class Record>
AVNodeRecord::tagPathInfo* Make() {
  static Record record;
  record = Record();
  return &record;
}

std::vector<int> Slots(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

const std::vector<PathCase>& Cases() {
  static const std::vector<PathCase> cases = {
      {1000, "PathStartContext(1000)",
       "AVNODERECORD %s %s. Time. %sstart = %s, read_web_config_start = %s, send_update_cmd_start = %s, "
       "send_update_cmd_end = %s, process_updated_web_config_end = %s, net_channel_init_start = %s, "
       "net_channel_init_end = %s, end = %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, process_web_config = %4d(send_update_cmd = %4d) || "
       "net_channel_init = %4d.",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, read_web_config_start = %d, send_update_cmd_start = "
       "%d, "
       "send_update_cmd_end = %d, process_updated_web_config_end = %d, net_channel_init_start = %d, "
       "net_channel_init_end = %d, end = %d.",
       Slots(8), Make<AVNodeRecord::tagPathInfoStartContext>},
      {10000, "PathEnterRoom(10000)",
       "AVNODERECORD %s %s. Time. %sstart = %s, request_auth_key_and_int_svr_conn_info_start = %s, "
       "net_channel_send_app_cmd_start = %s, net_channel_send_app_cmd_end = %s, "
       "request_auth_key_and_int_svr_conn_info_end = %s, init_ulmkit_core_start = %s, init_ulmkit_core_end = "
       "%s, "
       "init_audio_device_start = %s, init_audio_device_end = %s, init_video_device_start = %s, "
       "init_video_device_end = %s, request_enter_room_start = %s, connect_start = %s, connect_end = %s, "
       "send_request_enter_room_cmd_start = %s, send_request_enter_room_cmd_end = %s, "
       "request_enter_room_end = %s, end = %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, request_auth_key_and_int_svr_conn_info = "
       "%4d(net_channel_send_app_cmd = %4d), init_ulmkit_core = %4d, init_audio_device = %4d, "
       "init_video_device = %4d, request_enter_room = %4d(connect = %4d, send_request_enter_room_cmd = %4d).",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, request_auth_key_and_int_svr_conn_info_start = %d, "
       "net_channel_send_app_cmd_start = %d, net_channel_send_app_cmd_end = %d, "
       "request_auth_key_and_int_svr_conn_info_end = %d, init_ulmkit_core_start = %d, init_ulmkit_core_end = "
       "%d, "
       "init_audio_device_start = %d, init_audio_device_end = %d, init_video_device_start = %d, "
       "init_video_device_end = %d, request_enter_room_start = %d, connect_start = %d, connect_end = %d, "
       "send_request_enter_room_cmd_start = %d, send_request_enter_room_cmd_end = %d, "
       "request_enter_room_end = %d, end = %d.",
       Slots(18), Make<AVNodeRecord::tagPathInfoEnterRoom>},
      {20000, "PathRecvFCVF(20000)",
       "AVNODERECORD %s %s. Time. %sstart(recv_first_pkg) = %s, recv_first_udt_pkg = %s, "
       "send_first_pkg_to_dec = "
       "%s, decode_first_frame_end = %s, discard_first_frame = %s, end(to_render) = %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, From recv_first_pkg to recv_first_udt_pkg = %4d, "
       "From "
       "recv_first_udt_pkg to send_first_pkg_to_dec = %4d, From send_first_pkg_to_dec to "
       "decode_first_frame_end "
       "= %4d, From decode_first_frame_end to discard_first_frame = %4d, From decode_first_frame_end to "
       "send_first_frame_to_render = %4d.",
       "AVNODERECORD %s %s. RetCode. %s -> start(recv_first_pkg) = %d, recv_first_udt_pkg = %d, "
       "send_first_pkg_to_dec = %d, decode_first_frame_end = %d, discard_first_frame = %d, end(to_render) = "
       "%d.",
       Slots(6), Make<AVNodeRecord::tagPathInfoRecvFCVF>},
      {21000, "PathNotifySemiARCVIdList(21000)",
       "AVNODERECORD %s %s. Time. %sstart = %s, tinyid_to_id_start = %s, tinyid_to_id_end = %s, end = %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, tinyid_to_id = %4d.",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, tinyid_to_id_start = %d, tinyid_to_id_end = %d, end = "
       "%d.",
       Slots(4), Make<AVNodeRecord::tagPathInfoNotifySemiARCVIdList>},
      {22000, "PathRequestCameraView(22000)",
       "AVNODERECORD %s %s. Time. %sstart = %s, send_request_cmd_start = %s, send_request_cmd_end = %s, end "
       "= %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, send_request_cmd = %4d.",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, send_request_cmd_start = %d, send_request_cmd_end = "
       "%d, "
       "end = %d.",
       Slots(4), Make<AVNodeRecord::tagPathInfoRequestCameraView>},
      {23000,
       "PathSubVideo(23000)",
       "AVNODERECORD %s %s. Time. %sstart = %s, start_decode = %s, start_encode = %s, recv_data = %s, end = "
       "%s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, recv_data = %4d, send_first_pkg_to_dec = %4d, "
       "dec_first_frame = %4d, do_render = %4d",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, start_decode = %d, start_encode = %d, recv_data = %d, "
       "send_first_pkg_to_dec = %d, dec_first_frame = %d, do_render = %d, end = %d.",
       {0, 1, 2, 3, 7},
       Make<AVNodeRecord::tagPathInfoSubVideo>},
      {40000, "PathExitRoom(40000)",
       "AVNODERECORD %s %s. Time. %sstart = %s, request_exit_room_start = %s, "
       "send_request_exit_room_cmd_start = "
       "%s, send_request_exit_room_cmd_end = %s, request_exit_room_end = %s, uninit_audio_device_start = %s, "
       "uninit_audio_device_end = %s, uninit_video_device_start = %s, uninit_video_device_end = %s, "
       "uninit_ulmkit_core_start = %s, uninit_ulmkit_core_end = %s, end = %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d, request_exit_room = %4d(send_request_exit_room_cmd "
       "= "
       "%4d), uninit_audio_device = %4d, uninit_video_device = %4d, uninit_ulmkit_core = %4d.",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, request_exit_room_start = %d, "
       "send_request_exit_room_cmd_start = %d, send_request_exit_room_cmd_end = %d, request_exit_room_end = "
       "%d, "
       "uninit_audio_device_start = %d, uninit_audio_device_end = %d, uninit_video_device_start = %d, "
       "uninit_video_device_end = %d, uninit_ulmkit_core_start = %d, uninit_ulmkit_core_end = %d, end = %d.",
       Slots(12), Make<AVNodeRecord::tagPathInfoExitRoom>},
      {50000, "PathStopContext(50000)", "AVNODERECORD %s %s. Time. %sstart = %s, end = %s.",
       "AVNODERECORD %s %s. TimeConsuming. %stotal = %4d.",
       "AVNODERECORD %s %s. RetCode. %s -> start = %d, end = %d.", Slots(2),
       Make<AVNodeRecord::tagPathInfoStopContext>},
  };
  return cases;
}

// The expected three lines of a record whose slot i holds kT0 + 10 i (or nothing) and code codes[i],
// with consume value k = 3 k + 1.
std::vector<std::string> Expected(const PathCase& c, const std::vector<bool>& recorded,
                                  const std::vector<int>& codes, const std::vector<int>& consume,
                                  const std::string& timeMarker, const std::string& errorMarker) {
  std::vector<std::string> timeArgs = {"PFX", c.name, timeMarker};
  for (int slot : c.timeSlots) timeArgs.push_back(recorded[slot] ? At(10 * slot) : "00:00:00.000");
  std::vector<std::string> consumeArgs = {"PFX", c.name, timeMarker};
  for (int v : consume) consumeArgs.push_back(std::to_string(v));
  std::vector<std::string> codeArgs = {"PFX", c.name, errorMarker};
  for (int v : codes) codeArgs.push_back(std::to_string(v));
  return {Fill(c.timeFormat, timeArgs), Fill(c.consumeFormat, consumeArgs), Fill(c.codeFormat, codeArgs)};
}

class PathText : public NodeLogTest {};

TEST_F(PathText, EveryPathPrintsItsThreeLinesWithAndWithoutMarkers) {
  for (const PathCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AVNodeRecord::GetPathName(c.path), c.name);

    // Complete, every code 0: no markers.
    AVNodeRecord::tagPathInfo* record = c.make();
    reporttest::Slots view = reporttest::SlotsOf(record);
    std::vector<bool> recorded(view.count, true);
    std::vector<int> codes(view.count, 0);
    std::vector<int> consume;
    for (int i = 0; i < view.count; ++i) view.node[i].time = kT0 + 10 * i, view.node[i].retCode = 0;
    for (int k = 0; k < view.consumeCount; ++k) consume.push_back(view.consume[k] = 3 * k + 1);
    Mark();
    AVNodeRecord::PrintPathInfo(record, "PFX");
    EXPECT_EQ(Messages(), Expected(c, recorded, codes, consume, "", ""));

    // A fresh record: every value -1 and every code 65536 raise both markers.
    record = c.make();
    view = reporttest::SlotsOf(record);
    Mark();
    AVNodeRecord::PrintPathInfo(record, "PFX");
    EXPECT_EQ(Messages(),
              Expected(c, std::vector<bool>(view.count, false), std::vector<int>(view.count, 65536),
                       std::vector<int>(view.consumeCount, -1), "INVALID TIME!!! ", "ERROR"));
  }
}

// Only the values and codes a path considers raise its markers.
TEST_F(PathText, MarkersFollowTheConsideredValuesAndCodes) {
  struct Row {
    int path;
    int missingSlot;   // left unrecorded (code 65536)
    int invalidValue;  // set to -1
    bool timeMarker;
    bool errorMarker;
  };
  const Row rows[] = {
      {20000, 4, 4, false, false},                               // discard_first_frame is not considered
      {20000, 1, 1, false, false},                               // nor recv_first_udt_pkg
      {20000, 3, 3, true, true},   {23000, 5, 3, false, false},  // a sub-video middle step
      {23000, 7, 0, true, true},   {1000, 5, 3, true, true},    {50000, 1, 0, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path * 10 + row.missingSlot);
    const PathCase* c = nullptr;
    for (const PathCase& k : Cases())
      if (k.path == row.path) c = &k;
    AVNodeRecord::tagPathInfo* record = c->make();
    reporttest::Slots view = reporttest::SlotsOf(record);
    for (int i = 0; i < view.count; ++i) view.node[i].time = kT0 + 10 * i, view.node[i].retCode = 0;
    for (int k = 0; k < view.consumeCount; ++k) view.consume[k] = 5;
    view.node[row.missingSlot] = AVNodeRecord::tagNodeInfo();
    view.consume[row.invalidValue] = -1;
    Mark();
    AVNodeRecord::PrintPathInfo(record, "PFX");
    const std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].find("INVALID TIME!!! ") != std::string::npos, row.timeMarker) << lines[1];
    EXPECT_EQ(lines[2].find("ERROR -> ") != std::string::npos, row.errorMarker) << lines[2];
    if (!row.errorMarker) {
      EXPECT_NE(lines[2].find("RetCode.  -> "), std::string::npos) << "two blanks";
    }
  }
}

TEST_F(PathText, UnknownPathsAreNamedAndPrintNothing) {
  EXPECT_EQ(AVNodeRecord::GetPathName(60000), "PathUnknown(60000)");
  EXPECT_EQ(AVNodeRecord::GetPathName(-1), "PathUnknown(-1)");
  const AVNodeRecord::tagPathInfo unknown(12345);
  Mark();
  AVNodeRecord::PrintPathInfo(&unknown, "PFX");
  AVNodeRecord::PrintPathInfo(nullptr, "PFX");
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
