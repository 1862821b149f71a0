/*
 * Describes the recorded paths, such as context start, room entry and the first video frame, as
 * constant tables and evaluates their records through them. A path number selects a row of
 * kShapes, and a RecordView exposes a record's node and consume arrays without its concrete type,
 * so the same functions serve the different records. FillTimeConsuming turns node times into
 * durations and has to run before PrintPathInfo, which prints the stored durations without
 * computing them. CheckValid needs the node times alone.
 */
#include <cstdio>

#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "report/av_node_paths_internal.h"

namespace nskyz {
namespace av {
namespace nodepaths {

namespace {

using R = AVNodeRecord;

// Start context: the web-configuration branch (1100 to 1200) and the network-channel branch.
constexpr int kStartIds[] = {1000, 1100, 1101, 1102, 1200, 1300, 1400, 1999};
// Entries are slots, that is positions in the id table, not ids. Slot 4 (1200) names slot 3
// (1102), while slots 1 and 5 both name the start, which keeps the two branches independent; the
// end also names just the start.
constexpr int kStartRequires[] = {kNone, 0, 1, 2, 3, 0, 5, 0};
constexpr const char* kStartLabels[] = {"start",
                                        "read_web_config_start",
                                        "send_update_cmd_start",
                                        "send_update_cmd_end",
                                        "process_updated_web_config_end",
                                        "net_channel_init_start",
                                        "net_channel_init_end",
                                        "end"};
// Pairs of later and earlier slot, in the order of the %4d fields in the path's consume text. {4,
// 1} is the time from 1100 to 1200, printed as process_web_config.
constexpr Stretch kStartStretches[] = {{7, 0}, {4, 1}, {3, 2}, {6, 5}};
constexpr int kStartTimeSlots[] = {0, 1, 2, 3, 4, 5, 6, 7};

// Enter room: four stages in a row after the start; the room request stage opens on its own.
constexpr int kEnterIds[] = {10000, 10100, 10101, 10102, 10200, 10300, 10400, 10500, 10600,
                             10700, 10800, 10900, 10901, 10902, 10903, 10904, 11000, 19999};
// 10200 (slot 4) names 10100 (slot 1), not the command's end in slot 3, so the inner command nodes
// are not its precondition; 11000 (slot 16) names slot 11 in the same way.
constexpr int kEnterRequires[] = {kNone, 0, 1, 2, 1, 4, 5, 6, 7, 8, 9, 0, 11, 12, 13, 14, 11, 0};
constexpr const char* kEnterLabels[] = {"start",
                                        "request_auth_key_and_int_svr_conn_info_start",
                                        "net_channel_send_app_cmd_start",
                                        "net_channel_send_app_cmd_end",
                                        "request_auth_key_and_int_svr_conn_info_end",
                                        "init_ulmkit_core_start",
                                        "init_ulmkit_core_end",
                                        "init_audio_device_start",
                                        "init_audio_device_end",
                                        "init_video_device_start",
                                        "init_video_device_end",
                                        "request_enter_room_start",
                                        "connect_start",
                                        "connect_end",
                                        "send_request_enter_room_cmd_start",
                                        "send_request_enter_room_cmd_end",
                                        "request_enter_room_end",
                                        "end"};
// An outer stage comes before the steps inside it, as in the text: {16, 11} is the room request,
// {13, 12} and {15, 14} are its connect and its command.
constexpr Stretch kEnterStretches[] = {{17, 0}, {4, 1},   {3, 2},   {6, 5},  {8, 7},
                                       {10, 9}, {16, 11}, {13, 12}, {15, 14}};
constexpr int kEnterTimeSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

// RecvFCVF: 20400 is a side step; the end waits for 20300.
constexpr int kRecvIds[] = {20000, 20100, 20200, 20300, 20400, 20999};
constexpr int kRecvRequires[] = {kNone, 0, 0, 2, 3, 3};
constexpr const char* kRecvLabels[] = {"start(recv_first_pkg)", "recv_first_udt_pkg",
                                       "send_first_pkg_to_dec", "decode_first_frame_end",
                                       "discard_first_frame",   "end(to_render)"};
// The third value in {2, 1, 1} is a fallback: when duration 1 is -1, for instance because slot 1
// has no time, duration 2 is measured from slot 0 instead.
constexpr Stretch kRecvStretches[] = {{5, 0}, {1, 0}, {2, 1, 1}, {3, 2}, {4, 3}, {5, 3}};
constexpr int kRecvTimeSlots[] = {0, 1, 2, 3, 4, 5};

constexpr int kSemiIds[] = {21000, 21100, 21200, 21999};
// Shared by paths 21000 and 22000, whose nodes have the same layout: a start, one inner step with
// its begin and end, and an end. A change here alters both.
constexpr int kFourRequires[] = {kNone, 0, 1, 0};
constexpr const char* kSemiLabels[] = {"start", "tinyid_to_id_start", "tinyid_to_id_end", "end"};
constexpr Stretch kFourStretches[] = {{3, 0}, {2, 1}};
constexpr int kFourTimeSlots[] = {0, 1, 2, 3};

constexpr int kViewIds[] = {22000, 22100, 22200, 22999};
constexpr const char* kViewLabels[] = {"start", "send_request_cmd_start", "send_request_cmd_end", "end"};

// Sub video: every step waits only for the start; the total ends at do_render.
constexpr int kSubIds[] = {23000, 23001, 23002, 23003, 23004, 23005, 23006, 23999};
constexpr int kSubRequires[] = {kNone, 0, 0, 0, 0, 0, 0, 0};
constexpr const char* kSubLabels[] = {
    "start",           "start_decode", "start_encode", "recv_data", "send_first_pkg_to_dec",
    "dec_first_frame", "do_render",    "end"};
// The total stops at slot 6, so it does not need the end node. The other four durations run from
// the start through slots 3, 4, 5 and 6, and add up to it when these nodes are recorded in order.
constexpr Stretch kSubStretches[] = {{6, 0}, {3, 0}, {4, 3}, {5, 4}, {6, 5}};
// Slots 4 to 6 are left out of the Time line; their spacing shows in the durations.
constexpr int kSubTimeSlots[] = {0, 1, 2, 3, 7};

// Exit room: the quit stage, then the device stages; the core release opens on its own.
constexpr int kExitIds[] = {40000, 40100, 40101, 40102, 40200, 40300,
                            40400, 40500, 40600, 40700, 40800, 49999};
constexpr int kExitRequires[] = {kNone, 0, 1, 2, 1, 4, 5, 6, 7, 0, 9, 0};
constexpr const char* kExitLabels[] = {"start",
                                       "request_exit_room_start",
                                       "send_request_exit_room_cmd_start",
                                       "send_request_exit_room_cmd_end",
                                       "request_exit_room_end",
                                       "uninit_audio_device_start",
                                       "uninit_audio_device_end",
                                       "uninit_video_device_start",
                                       "uninit_video_device_end",
                                       "uninit_ulmkit_core_start",
                                       "uninit_ulmkit_core_end",
                                       "end"};
// {3, 2} lies inside {4, 1}, so the stage durations overlap and are not meant to add up to the
// total.
constexpr Stretch kExitStretches[] = {{11, 0}, {4, 1}, {3, 2}, {6, 5}, {8, 7}, {10, 9}};
constexpr int kExitTimeSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr int kStopIds[] = {50000, 59999};
constexpr int kStopRequires[] = {kNone, 0};
constexpr const char* kStopLabels[] = {"start", "end"};
constexpr Stretch kStopStretches[] = {{1, 0}};
constexpr int kStopTimeSlots[] = {0, 1};

// Marks every slot as considered. Bits beyond a path's own count are not looked at, since the
// loops stop at that count.
constexpr uint32_t kAll = 0xFFFFFFFFu;
// Bits({0, 2, 3, 5}) gives 1 + 4 + 8 + 32 = 45. Positions must stay below 32, the width of the
// mask.
constexpr uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t out = 0;
  for (int b : bits) out |= 1u << b;
  return out;
}

// Takes the array by reference, so the length comes from its type and follows the table when it
// grows; a pointer would not compile.
template <class T, size_t N>
constexpr int Count(const T (&)[N]) {
  return static_cast<int>(N);
}

// One row per path. The node count comes from the id table, so the requires and label tables must
// have the same length, and the text needs one %4d per stretch. Slot 0 must be the start and the
// last slot the end, as CheckValid reads them by position. A new row also needs a case in ViewOf.
const PathShape kShapes[] = {
    {R::kPathStartContext, "PathStartContext(1000)", Count(kStartIds), kStartIds, kStartRequires,
     kStartLabels, Count(kStartStretches), kStartStretches, Count(kStartTimeSlots), kStartTimeSlots, kAll,
     kAll, "total = %4d, process_web_config = %4d(send_update_cmd = %4d) || net_channel_init = %4d."},
    {R::kPathEnterRoom, "PathEnterRoom(10000)", Count(kEnterIds), kEnterIds, kEnterRequires, kEnterLabels,
     Count(kEnterStretches), kEnterStretches, Count(kEnterTimeSlots), kEnterTimeSlots, kAll, kAll,
     "total = %4d, request_auth_key_and_int_svr_conn_info = %4d(net_channel_send_app_cmd = %4d), "
     "init_ulmkit_core = %4d, init_audio_device = %4d, init_video_device = %4d, "
     "request_enter_room = %4d(connect = %4d, send_request_enter_room_cmd = %4d)."},
    {R::kPathRecvFCVF, "PathRecvFCVF(20000)", Count(kRecvIds), kRecvIds, kRecvRequires, kRecvLabels,
     Count(kRecvStretches), kRecvStretches, Count(kRecvTimeSlots), kRecvTimeSlots, Bits({0, 2, 3, 5}),
     Bits({0, 2, 3, 5}),
     "total = %4d, From recv_first_pkg to recv_first_udt_pkg = %4d, "
     "From recv_first_udt_pkg to send_first_pkg_to_dec = %4d, "
     "From send_first_pkg_to_dec to decode_first_frame_end = %4d, "
     "From decode_first_frame_end to discard_first_frame = %4d, "
     "From decode_first_frame_end to send_first_frame_to_render = %4d."},
    {R::kPathNotifySemiARCVIdList, "PathNotifySemiARCVIdList(21000)", Count(kSemiIds), kSemiIds,
     kFourRequires, kSemiLabels, Count(kFourStretches), kFourStretches, Count(kFourTimeSlots), kFourTimeSlots,
     kAll, kAll, "total = %4d, tinyid_to_id = %4d."},
    {R::kPathRequestCameraView, "PathRequestCameraView(22000)", Count(kViewIds), kViewIds, kFourRequires,
     kViewLabels, Count(kFourStretches), kFourStretches, Count(kFourTimeSlots), kFourTimeSlots, kAll, kAll,
     "total = %4d, send_request_cmd = %4d."},
    {R::kPathSubVideo, "PathSubVideo(23000)", Count(kSubIds), kSubIds, kSubRequires, kSubLabels,
     Count(kSubStretches), kSubStretches, Count(kSubTimeSlots), kSubTimeSlots, Bits({0}), Bits({0, 7}),
     "total = %4d, recv_data = %4d, send_first_pkg_to_dec = %4d, dec_first_frame = %4d, do_render = %4d"},
    {R::kPathExitRoom, "PathExitRoom(40000)", Count(kExitIds), kExitIds, kExitRequires, kExitLabels,
     Count(kExitStretches), kExitStretches, Count(kExitTimeSlots), kExitTimeSlots, kAll, kAll,
     "total = %4d, request_exit_room = %4d(send_request_exit_room_cmd = %4d), uninit_audio_device = %4d, "
     "uninit_video_device = %4d, uninit_ulmkit_core = %4d."},
    {R::kPathStopContext, "PathStopContext(50000)", Count(kStopIds), kStopIds, kStopRequires, kStopLabels,
     Count(kStopStretches), kStopStretches, Count(kStopTimeSlots), kStopTimeSlots, kAll, kAll,
     "total = %4d."},
};

// The cast is unchecked: the path number has to guarantee that info really is a Record. The view
// points into the record, so it must not outlive it, and writes through the view change the
// record.
template <class Record>
RecordView View(AVNodeRecord::tagPathInfo* info) {
  auto* r = static_cast<Record*>(info);
  return RecordView{r->node, r->consume};
}

}  // namespace

std::string ConsumeTextOf(const PathShape& shape, const int* consume) {
  std::string out;
  const char* p = shape.consumeText;
  int next = 0;
  while (*p) {
    // With a first duration of 57, "total = %4d" becomes "total =   57". The text is walked by
    // hand because the number of durations differs by path; placeholders beyond consumeCount are
    // copied as they stand.
    if (p[0] == '%' && p[1] == '4' && p[2] == 'd' && next < shape.consumeCount) {
      char number[16];
      snprintf(number, sizeof(number), "%4d", consume[next++]);
      out += number;
      p += 3;
      continue;
    }
    out += *p++;
  }
  return out;
}

// The line is an argument and not the format, so a % inside it is printed as it is.
void WriteLine(const std::string& line) { KYZ_LOGE_ROUTINE("%s", line.c_str()); }

const PathShape* FindPath(int path) {
  for (const PathShape& s : kShapes) {
    if (s.path == path) return &s;
  }
  return nullptr;
}

// Translates a node id into the index that the tables and record arrays use: 10200 on the
// enter-room path gives 4. An id that is not on the path gives kNone, so check the result before
// indexing.
int SlotOf(const PathShape& shape, int node) {
  for (int i = 0; i < shape.nodeCount; ++i) {
    if (shape.ids[i] == node) return i;
  }
  return kNone;
}

// The empty view for a null or unknown path has no arrays to index. CheckValid and PrintPathInfo
// look the path up with FindPath first, and kShapes and these cases cover the same eight paths.
RecordView ViewOf(AVNodeRecord::tagPathInfo* info) {
  if (!info) return RecordView{};
  switch (info->path) {
    case R::kPathStartContext:
      return View<R::tagPathInfoStartContext>(info);
    case R::kPathEnterRoom:
      return View<R::tagPathInfoEnterRoom>(info);
    case R::kPathRecvFCVF:
      return View<R::tagPathInfoRecvFCVF>(info);
    case R::kPathNotifySemiARCVIdList:
      return View<R::tagPathInfoNotifySemiARCVIdList>(info);
    case R::kPathRequestCameraView:
      return View<R::tagPathInfoRequestCameraView>(info);
    case R::kPathSubVideo:
      return View<R::tagPathInfoSubVideo>(info);
    case R::kPathExitRoom:
      return View<R::tagPathInfoExitRoom>(info);
    case R::kPathStopContext:
      return View<R::tagPathInfoStopContext>(info);
    default:
      return RecordView{};
  }
}

// -1 stands for an unknown duration, 0 for a real one between equal times; 1000 to 1250 gives 250.
int TimeConsuming(unsigned long long later, unsigned long long earlier) {
  // A missing earlier node would otherwise give the later epoch time as a "duration".
  if (later == 0 || earlier == 0 || later < earlier) return -1;
  return static_cast<int>(static_cast<uint32_t>(later - earlier));
}

void FillTimeConsuming(const PathShape& shape, RecordView view) {
  // The order matters: a fallback reads a duration computed earlier in this loop, so fallbackWhen
  // must be smaller than i.
  for (int i = 0; i < shape.consumeCount; ++i) {
    const Stretch& s = shape.stretches[i];
    // With slot 0 at 1000, slot 1 unset and slot 2 at 1030, duration 1 is -1 and duration 2
    // becomes 1030 - 1000 = 30; with slot 1 at 1010 they are 10 and 20.
    const int earlier = (s.fallbackWhen != kNone && view.consume[s.fallbackWhen] == -1) ? 0 : s.earlier;
    view.consume[i] = TimeConsuming(view.node[s.later].time, view.node[earlier].time);
  }
}

}  // namespace nodepaths

std::string AVNodeRecord::GetPathName(int path) {
  if (const nodepaths::PathShape* shape = nodepaths::FindPath(path)) return shape->name;
  return util::FormatString("PathUnknown(%d)", path);
}

bool AVNodeRecord::CheckValid(const tagPathInfo* info) {
  const nodepaths::PathShape* shape = info ? nodepaths::FindPath(info->path) : nullptr;
  if (!shape) return false;
  const nodepaths::RecordView view = nodepaths::ViewOf(const_cast<tagPathInfo*>(info));
  const unsigned long long start = view.node[0].time;
  const unsigned long long end = view.node[shape->nodeCount - 1].time;
  switch (info->path) {
    case kPathRecvFCVF: {
      const unsigned long long discard = view.node[4].time;
      // A discarded first frame also completes this path: start 1000, end 0 and discard 1040 is
      // valid. An unset end needs no test of its own, since 0 is below a non-zero start.
      return start != 0 && (end >= start || (discard != 0 && discard >= start));
    }
    case kPathSubVideo:
      return start != 0;
    default:
      return start != 0 && end != 0 && end >= start;
  }
}

void AVNodeRecord::PrintPathInfo(const tagPathInfo* info, std::string prefix) {
  const nodepaths::PathShape* shape = info ? nodepaths::FindPath(info->path) : nullptr;
  // Without a log writer the text would be built for nothing, so the work stops here.
  if (!shape || !LogWriter::s_logWriter.load(std::memory_order_acquire)) return;
  const nodepaths::RecordView view = nodepaths::ViewOf(const_cast<tagPathInfo*>(info));
  bool invalidTime = false;
  for (int i = 0; i < shape->consumeCount; ++i) {
    // Durations outside the mask may be -1 without a mark; on the RecvFCVF path these are 1 and 4,
    // the UDT and the discard step.
    if ((shape->consideredConsumes >> i & 1u) && view.consume[i] == -1) invalidTime = true;
  }
  bool error = false;
  for (int i = 0; i < shape->nodeCount; ++i) {
    // A node outside the mask raises no ERROR, but its code still shows in the RetCode line, which
    // lists the path's nodes in full.
    if ((shape->consideredCodes >> i & 1u) && view.node[i].retCode != 0) error = true;
  }
  const std::string head = "AVNODERECORD " + prefix + " " + shape->name + ". ";
  const char* timeMarker = invalidTime ? "INVALID TIME!!! " : "";

  std::string line = head + "Time. " + timeMarker;
  for (int k = 0; k < shape->timeSlotCount; ++k) {
    const int slot = shape->timeSlots[k];
    if (k > 0) line += ", ";
    line += shape->labels[slot];
    line += " = ";
    line += util::TimeTick2LocalTime(view.node[slot].time);
  }
  nodepaths::WriteLine(line + ".");

  // Looked up again before each further line, as the writer can change between two lines.
  if (!LogWriter::s_logWriter.load(std::memory_order_acquire)) return;
  nodepaths::WriteLine(head + "TimeConsuming. " + timeMarker +
                       nodepaths::ConsumeTextOf(*shape, view.consume));

  if (!LogWriter::s_logWriter.load(std::memory_order_acquire)) return;
  line = head + "RetCode. " + (error ? "ERROR" : "") + " -> ";
  for (int i = 0; i < shape->nodeCount; ++i) {
    if (i > 0) line += ", ";
    line += shape->labels[i];
    line += " = ";
    line += std::to_string(view.node[i].retCode);
  }
  nodepaths::WriteLine(line + ".");
}

}  // namespace av
}  // namespace nskyz
