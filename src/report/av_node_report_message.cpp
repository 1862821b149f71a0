/*
 * Gathers the basic, room and path records into one node report message and converts that message
 * to bytes; it also reads stored bytes back from a file. The two Convert methods copy each record
 * into a local, the room form corrects some of these copies, and FillPath writes them by field
 * number, so the stored records are not changed. The application version comes from the object
 * itself and has to be set before converting. SerializePB and ReadPBFile share one contract: the
 * caller gets a new[] buffer to delete[], or null with size 0 when there is nothing to give.
 */
#include "report/av_node_report_message.h"

#include <cstdio>
#include <cstring>

#include "foundation/context/av_util.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/obj/av_scope_ptr.h"
#include "protocol/node_report/node_report_messages.h"
#include "report/av_basic_info_record.h"
#include "report/av_node_paths_internal.h"
#include "report/av_room_info_record.h"
#include "report/report_instance.h"

namespace nskyz {
namespace av {

namespace pb = opensdk::node::report;
using R = AVNodeRecord;

namespace {

constexpr const char* kPrintPrefix = "AVNODEREPORT";
// A node report is a few kilobytes; a backup file far larger than that is not one of ours.
constexpr long kMaxBackupBytes = 1 << 20;
constexpr int kRecvDiscardSlot = 4;  // discard_first_frame: never sent

// RecvFCVF slot <- sub-video slot, for CheckFirstFrame.
constexpr int kFirstFrameSlots[][2] = {{0, 0}, {1, 3}, {2, 4}, {3, 5}, {5, 6}};
// The target of the last pair above, {5, 6}: CheckFirstFrame compares slot 5 of this path with
// slot 6 of the sub-video path.
constexpr int kRecvEndSlot = 5;
constexpr int kSubDoRenderSlot = 6;
constexpr int kExitStartSlot = 0;
constexpr int kExitRequestStartSlot = 1;
constexpr int kExitRequestEndSlot = 4;
constexpr int kExitEndSlot = 11;

// Sets a uint32 or uint64 field of `msg` by its number; the path messages share one numbering rule,
// so one setter serves all seven.
void SetNumberField(MessageLite* msg, uint32_t number, uint64_t value) {
  int count = 0;
  const FieldInfo* fields = msg->GetFieldInfoArray(&count);
  for (int i = 0; i < count; ++i) {
    // A number that the message does not have, or that belongs to a repeated field, matches
    // nothing, and the call ends without a change or an error.
    if (fields[i].number != number || fields[i].repeated) continue;
    // The offset is applied to the address of the MessageLite base, so the field table has to
    // measure its offsets from that same address.
    char* member = reinterpret_cast<char*>(msg) + fields[i].offset;
    if (fields[i].type == kFieldUint64) {
      *reinterpret_cast<uint64_t*>(member) = value;
    } else if (fields[i].type == kFieldUint32) {
      *reinterpret_cast<uint32_t*>(member) = static_cast<uint32_t>(value);
    } else {
      return;
    }
    // Done for a value of 0 as well, so a slot that was not reached is marked as set with time 0
    // rather than left out.
    msg->SetHasField(static_cast<int>(number));
    return;
  }
}

// Field 1 the path id, field 2 + k the time of slot k, field 2 + n + k its code; `skipSlot` is left out.
template <class Record>
void FillPath(MessageLite* msg, const Record& record, int skipSlot = -1) {
  // The times form one block and the codes a second one behind it. With n = 12, slot 3 puts its
  // time into field 5 and its code into field 2 + 12 + 3 = 17. Adding a slot to a record therefore
  // shifts the field numbers of all its codes, and the message definition has to follow.
  const int n = Record::kNodeCount;
  SetNumberField(msg, 1, static_cast<uint32_t>(record.path));
  for (int k = 0; k < n; ++k) {
    // Numbers are computed from k and not from a running count, so leaving a slot out does not
    // move the fields of the later ones.
    if (k == skipSlot) continue;
    SetNumberField(msg, static_cast<uint32_t>(2 + k), record.node[k].time);
    // A negative code wraps to its unsigned form, so -1 is stored as 4294967295.
    SetNumberField(msg, static_cast<uint32_t>(2 + n + k), static_cast<uint32_t>(record.node[k].retCode));
  }
}

// The application version is a separate argument because it is a setting of the sender; the other
// values come from the basic record.
void FillBasicInfo(pb::basic_info* out, const AVBasicInfoRecord::tagBasicInfo& in,
                   const std::string& appVersion) {
  out->set_sdk_version_text(in.sdkversion);
  out->set_sdk_version(static_cast<uint32_t>(in.sdkversionI));
  out->set_device_name(in.devicename);
  out->set_os_type(static_cast<uint32_t>(in.ostype));
  out->set_os_version(in.osversion);
  out->set_cpu_score(static_cast<uint32_t>(in.cpuscore));
  out->set_sdk_app_id(static_cast<uint32_t>(in.sdkappid));
  out->set_app_id_3rd(static_cast<uint32_t>(in.appid3rd));
  out->set_account_type(static_cast<uint32_t>(in.accounttype));
  out->set_identifier(in.identifierstr);
  out->set_tiny_id(in.tinyid);
  out->set_hardware(in.hardware);
  out->set_app_version(appVersion);
  out->set_device_identifier(in.device_identifier);
  out->set_package_name(in.package_name);
}

void FillRoomInfo(pb::room_info* out, const AVRoomInfoRecord::tagRoomInfo& in) {
  out->set_relation_type(in.relation_type);
  out->set_app_room_id(in.app_room_id);
  out->set_ex_sdk_room_id(in.ex_sdk_room_id);
  out->set_video_recv_mode(in.video_recv_mode);
  out->set_semi_arcv_id_cnt(in.semi_arcv_id_cnt);
  out->set_semi_arcv_id_list(in.semi_arcv_id_list);
  out->set_apn(in.apn);
  out->set_ap_type(in.ap_type);
  out->set_client_ip(in.client_ip);
  out->set_client_port(in.client_port);
  out->set_int_svr_ip_cnt(in.int_svr_ip_cnt);
  out->set_int_svr_conn_info(in.int_svr_conn_info);
  out->set_acc_type(in.acc_type);
  out->set_connect_res(in.connect_res);
  out->set_connect_type(in.connect_type);
  out->set_failed_tcp_connect_cnt(in.failed_tcp_connect_cnt);
  out->set_failed_udp_connect_cnt(in.failed_udp_connect_cnt);
  out->set_is_enable_udt(in.is_enable_udt);
  out->set_endpoint_cnt(in.endpoint_cnt);
}

// A room part made before the room was left reports its exit as happening now.
void FillExitGaps(R::tagPathInfoExitRoom& exit) {
  // With the start slot at 0 and a current tick of 5000, slots 0, 1 and 4 all become 5000, so the
  // exit request shows a duration of 0. One tick value is shared so that the three cannot differ.
  if (exit.node[kExitStartSlot].time == 0) {
    const uint64_t now = util::GetCurTimeTick();
    exit.node[kExitStartSlot].time = now;
    exit.node[kExitRequestStartSlot].time = now;
    exit.node[kExitRequestEndSlot].time = now;
  }
  // Checked separately from the start: an exit that has begun but not ended keeps its real times
  // and gets just the end filled in.
  if (exit.node[kExitEndSlot].time == 0) exit.node[kExitEndSlot].time = util::GetCurTimeTick();
}

void LogSummary(const char* head, const pb::node_report& msg) {
  const pb::basic_info& b = msg.basic_info();
  KYZ_LOGE_ROUTINE(
      "%s enterroomtime = %llu, req_enterroomtime = %llu, req_exitroomtime = %llu, exitroomtime = %llu, "
      "approomid = "
      "%u, sdkappid = %u, ostype = %u, sappversion = %s, sdkversion = %u, identifierstr = %s, tinyid = %s",
      head, static_cast<unsigned long long>(msg.path_enter_room().start_time()),
      static_cast<unsigned long long>(msg.path_enter_room().request_enter_room_start_time()),
      static_cast<unsigned long long>(msg.path_exit_room().request_exit_room_end_time()),
      static_cast<unsigned long long>(msg.path_exit_room().end_time()), msg.room_info().app_room_id(),
      b.sdk_app_id(), b.os_type(), b.app_version().c_str(), b.sdk_version(),
      LogWriter::LogTrimUin(b.identifier().c_str()), LogWriter::LogTrimUin(b.tiny_id()).c_str());
}

}  // namespace

int AVNodeReportMessage::CalcTimeConsuming(unsigned long long later, unsigned long long earlier) {
  return nodepaths::TimeConsuming(later, earlier);
}

// Uses the sub-video path for the first frame when it rendered earlier than the RecvFCVF path did,
// or when the latter has no render time.
void AVNodeReportMessage::CheckFirstFrame(R::tagPathInfoRecvFCVF& recv, R::tagPathInfoSubVideo& sub) {
  const unsigned long long r = recv.node[kRecvEndSlot].time;
  const unsigned long long s = sub.node[kSubDoRenderSlot].time;
  // With r = 900, s = 700 replaces the slots and s = 900 does not; with r = 0 any non-zero s
  // replaces them. The test for s == 0 comes first, since an unset time would otherwise count as
  // the earliest.
  if (s == 0 || (r != 0 && s >= r)) return;
  // Whole nodes are copied, so code and time stay together. RecvFCVF slot 4 is in no pair and
  // keeps its own value; FillPath skips it later.
  for (const auto& pair : kFirstFrameSlots) recv.node[pair[0]] = sub.node[pair[1]];
  // The durations were derived from the old times, so they are computed again after the copy.
  if (const nodepaths::PathShape* shape = nodepaths::FindPath(R::kPathRecvFCVF))
    nodepaths::FillTimeConsuming(*shape, nodepaths::ViewOf(&recv));
  KYZ_LOGE(
      "=W=, checkFirstFrame path_info_sub_video_  start= %llu, start_recv_data = %llu, start_send_pkg_to_dec "
      "= %llu, "
      "start_dec_first_frame_success = %llu, start_do_render = %llu, ",
      sub.node[0].time, sub.node[3].time, sub.node[4].time, sub.node[5].time, sub.node[6].time);
}

// `silent` suppresses log lines and nothing else here; the message is the same either way. `front`
// selects the current or the back copy of the room and path records, while the basic record has
// one form for both.
void AVNodeReportMessage::ConvertToPBPartRoomCur(void* message, bool silent, bool front) {
  if (!message) {
    KYZ_LOGE("=W=, AVNODEREPORT AVREPORT ConvertToPBPartRoomCur. input param error!");
    return;
  }
  // The void pointer is cast without a check, so the caller has to pass a pb::node_report and not
  // a pointer to its base.
  auto* msg = static_cast<pb::node_report*>(message);
  AVBasicInfoRecord::tagBasicInfo basic = AVBasicInfoRecord::GetInstance()->GetBasicInfo();
  FillBasicInfo(msg->mutable_basic_info(), basic, m_appVersion);
  if (!silent) AVBasicInfoRecord::PrintBasicInfo(basic, kPrintPrefix);
  AVRoomInfoRecord::tagRoomInfo room = AVRoomInfoRecord::GetInstance()->GetRoomInfo(front);
  FillRoomInfo(msg->mutable_room_info(), room);
  if (!silent) AVRoomInfoRecord::PrintRoomInfo(room, kPrintPrefix);

  AVScopePtr<AVNodeRecord> store = InstanceOf<AVNodeRecord>();
  // Without a record store the message still carries the basic and room descriptions, just no
  // paths.
  if (store) {
    R::tagPathInfoStartContext start;
    R::tagPathInfoEnterRoom enter;
    R::tagPathInfoRecvFCVF recv;
    R::tagPathInfoSubVideo sub;
    R::tagPathInfoNotifySemiARCVIdList semi;
    R::tagPathInfoRequestCameraView camera;
    R::tagPathInfoExitRoom exit;
    R::tagPathInfoStopContext stop;
    store->GetNodeInfo(&start, front);
    FillPath(msg->mutable_path_start_context(), start);
    store->GetNodeInfo(&enter, front);
    FillPath(msg->mutable_path_enter_room(), enter);
    store->GetNodeInfo(&recv, front);
    // Read for the first-frame check alone; the sub-video path has no place of its own in the
    // message. The check has to run before recv is written, or the message would carry the
    // uncorrected times.
    store->GetNodeInfo(&sub, front);
    CheckFirstFrame(recv, sub);
    FillPath(msg->mutable_path_recv_fcvf(), recv, kRecvDiscardSlot);
    store->GetNodeInfo(&semi, front);
    FillPath(msg->mutable_path_notify_semi_arcv_id_list(), semi);
    store->GetNodeInfo(&camera, front);
    FillPath(msg->mutable_path_request_camera_view(), camera);
    store->GetNodeInfo(&exit, front);
    FillExitGaps(exit);
    FillPath(msg->mutable_path_exit_room(), exit);
    store->GetNodeInfo(&stop, front);
    FillPath(msg->mutable_path_stop_context(), stop);
    // Printed after CheckFirstFrame and FillExitGaps, so the log shows the corrected values that
    // went into the message.
    if (!silent) {
      for (const R::tagPathInfo* p : std::initializer_list<const R::tagPathInfo*>{
               &start, &enter, &recv, &semi, &camera, &exit, &stop}) {
        AVNodeRecord::PrintPathInfo(p, kPrintPrefix);
      }
    }
  }
  if (silent) return;
  const uint64_t firstFrame = msg->path_recv_fcvf().to_render_time();
  const uint64_t enterStart = msg->path_enter_room().start_time();
  // The values are unsigned, so the comparison keeps the subtraction from wrapping. An enter start
  // of 1000 and a first frame at 1800 log 800; with no frame the time is 0 and the line is left
  // out.
  if (firstFrame > enterStart) {
    KYZ_LOGE("=W=, ReportRoomPath: see first video frame = %llu ",
             static_cast<unsigned long long>(firstFrame - enterStart));
  }
  LogSummary("=W=, ReportRoomPath:", *msg);
}

void AVNodeReportMessage::ConvertToPBPartSDKCur(void* message, bool front) {
  if (!message) {
    KYZ_LOGE("=W=, AVNODEREPORT AVREPORT ConvertToPBPartSDKCur. input param error!");
    return;
  }
  auto* msg = static_cast<pb::node_report*>(message);
  AVBasicInfoRecord::tagBasicInfo basic = AVBasicInfoRecord::GetInstance()->GetBasicInfo();
  FillBasicInfo(msg->mutable_basic_info(), basic, m_appVersion);
  AVBasicInfoRecord::PrintBasicInfo(basic, kPrintPrefix);
  // A default record takes the place of the real room description, so the SDK part carries no data
  // of a current room.
  FillRoomInfo(msg->mutable_room_info(), AVRoomInfoRecord::tagRoomInfo());

  if (AVScopePtr<AVNodeRecord> store = InstanceOf<AVNodeRecord>()) {
    R::tagPathInfoStartContext start;
    store->GetNodeInfo(&start, front);
    FillPath(msg->mutable_path_start_context(), start);
    AVNodeRecord::PrintPathInfo(&start, kPrintPrefix);
    // Default records again: these five paths are present with the id and slot values of an
    // untouched record, while the start and stop context paths hold real data.
    FillPath(msg->mutable_path_enter_room(), R::tagPathInfoEnterRoom());
    FillPath(msg->mutable_path_recv_fcvf(), R::tagPathInfoRecvFCVF(), kRecvDiscardSlot);
    FillPath(msg->mutable_path_notify_semi_arcv_id_list(), R::tagPathInfoNotifySemiARCVIdList());
    FillPath(msg->mutable_path_exit_room(), R::tagPathInfoExitRoom());
    FillPath(msg->mutable_path_request_camera_view(), R::tagPathInfoRequestCameraView());
    R::tagPathInfoStopContext stop;
    store->GetNodeInfo(&stop, front);
    FillPath(msg->mutable_path_stop_context(), stop);
    AVNodeRecord::PrintPathInfo(&stop, kPrintPrefix);
  }
  LogSummary("=W=, ReportSDKPath", *msg);
}

void AVNodeReportMessage::SerializePB(unsigned char** data, unsigned int& size, void* message) {
  // This return leaves `data` and `size` as they were, so callers have to initialise them.
  if (!data || !message) return;
  *data = nullptr;
  size = 0;
  // Goes through the real type first so that the step to the base class adjusts the pointer
  // properly; a direct cast from void* would not.
  auto* msg = static_cast<MessageLite*>(static_cast<pb::node_report*>(message));
  const int length = msg->ByteSize();
  if (length <= 0) return;
  auto* bytes = new unsigned char[static_cast<size_t>(length)];
  if (!msg->SerializeToArray(bytes, length)) {
    delete[] bytes;
    return;
  }
  *data = bytes;
  size = static_cast<unsigned int>(length);
}

void AVNodeReportMessage::ReadPBFile(unsigned char** data, unsigned int& size, std::string file) {
  if (!data) return;
  *data = nullptr;
  size = 0;
  FILE* f = util::kyz_fopen(file.c_str(), "rb");
  if (!f) return;
  // Stays -1 if the seek fails, and ftell also reports failure as -1, so the range check below
  // catches both along with an empty file.
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  // Tested before the allocation, so a huge file costs no memory. The limit is 1 << 20 = 1048576
  // bytes, and a file of exactly that size is still read.
  if (length < 1 || length > kMaxBackupBytes) {
    if (length > kMaxBackupBytes)
      KYZ_LOGE("=W=, Read file  = %s, size = %ld: too large, left unread", file.c_str(), length);
    std::fclose(f);
    return;
  }
  std::rewind(f);
  auto* bytes = new unsigned char[static_cast<size_t>(length)];
  const size_t read = std::fread(bytes, 1, static_cast<size_t>(length), f);
  KYZ_LOGE_ROUTINE("=W=, Read file  = %s, size = %d", file.c_str(), static_cast<int>(read));
  std::fclose(f);
  // A short read gives no bytes at all, so callers do not parse or compare a cut report.
  if (read != static_cast<size_t>(length)) {
    delete[] bytes;
    return;
  }
  *data = bytes;
  size = static_cast<unsigned int>(read);
}

}  // namespace av
}  // namespace nskyz
