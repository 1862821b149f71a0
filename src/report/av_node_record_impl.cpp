/*
 * Stores the time and result code of each step of a multi-step operation, and turns the times into
 * durations when the last step arrives. RecordNodeInfo stamps and filters a node under m_lock,
 * then passes it through its path's recorder to RecordOnPath, which checks it against the path's
 * shape and writes it. Room paths are written and reset in their front copy only;
 * SwitchFrontNodeInfo swaps the copies by flipping m_front. A slot time of 0 means unrecorded, so
 * a finished path needs a reset before it can be recorded again. RecordOf, the recorders and the
 * Locked helpers rely on the caller holding m_lock.
 */
#include "report/av_node_record_impl.h"

#include "foundation/context/av_util.h"
#include "foundation/log/log_writer.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "report/report_margin_manager.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kNodeEnterAppAnswer = 10200;    // the clock rule's node
constexpr int kNodeEnterAppRequest = 10100;   // its required node
constexpr int kNodeEnterEnd = 19999;          // the gap rule's node
constexpr uint32_t kLongestKeptGapMs = 1000;  // a longer handling gap leaves the enter total
constexpr int kNodeRecvFirstUdtPkg = 20100;   // filled in by 20200 when missing
constexpr int kNodeRecvSendFirstPkgToDec = 20200;
constexpr int kNodeSubVideoSendPkgToDec = 23004;  // AV_NODE_SUB_VIDEO_SEND_PKG_TO_DEC
constexpr int kNodeSubVideoDecodeFirst = 23005;   // AV_NODE_SUB_VIDEO_DECODE_FIRST_SUCCESS
constexpr int kNodeSubVideoDoRender = 23006;      // AV_NODE_SUB_VIDEO_DO_RENDER

// The null for other nodes doubles as a filter: RecordOnPath writes its extra step line only when
// a name comes back.
const char* SubVideoStepName(int node) {
  switch (node) {
    case kNodeSubVideoSendPkgToDec:
      return "AV_NODE_SUB_VIDEO_SEND_PKG_TO_DEC";
    case kNodeSubVideoDecodeFirst:
      return "AV_NODE_SUB_VIDEO_DECODE_FIRST_SUCCESS";
    case kNodeSubVideoDoRender:
      return "AV_NODE_SUB_VIDEO_DO_RENDER";
    default:
      return nullptr;
  }
}

}  // namespace

bool AVNodeRecord::CreateInstance(AVNodeRecord** out) {
  if (!out) return false;
  *out = new AVNodeRecordImpl();
  return true;
}

bool AVNodeRecord::GetInstance(AVNodeRecord** out) {
  if (!out) return false;
  return SingletonObjectManager::instance()->GetObject<AVNodeRecord>(SingletonObjectManager::kAVNodeRecord,
                                                                     out);
}

// The pointer leads into the store itself, not to a copy, and the choice of copy depends on
// m_front, so both the call and the use of its result belong inside one hold of m_lock.
AVNodeRecord::tagPathInfo* AVNodeRecordImpl::RecordOf(int path, bool front) {
  // m_front is 0 or 1, so 1u - m_front is the other index: with m_front 1, the back copy is 0.
  const unsigned int copy = front ? m_front : 1u - m_front;
  switch (path) {
    case kPathStartContext:
      return &m_startContext;
    case kPathEnterRoom:
      return &m_enterRoom[copy];
    case kPathRecvFCVF:
      return &m_recvFCVF[copy];
    case kPathNotifySemiARCVIdList:
      return &m_notifySemiARCVIdList[copy];
    case kPathRequestCameraView:
      return &m_requestCameraView[copy];
    case kPathSubVideo:
      return &m_subVideo[copy];
    case kPathExitRoom:
      return &m_exitRoom[copy];
    case kPathStopContext:
      return &m_stopContext;
    default:
      return nullptr;
  }
}

void AVNodeRecordImpl::RecordNodeInfo(int path, int node, int retCode, unsigned long long time) {
  // Taken before the lock, so a wait for m_lock does not shift the stamp. A stored 0 would also
  // read as unrecorded.
  if (time == 0) time = util::GetCurTimeTick();
  CXPLockGuard hold(m_lock);
  tagPathInfo* record = RecordOf(path, true);
  // A node whose path has not started is dropped without a log line: 10100 is ignored while slot 0
  // of the enter-room record is 0. The start node, whose id equals the path id, passes. Sub-video
  // nodes also pass and are left to the checks in RecordOnPath. An unknown path has a null record,
  // so it gets as far as the log line and then matches no case.
  if (record && path != kPathSubVideo && node != path && nodepaths::ViewOf(record).node[0].time == 0) return;
  KYZ_LOGE_ROUTINE("AVNODERECORD RecordNodeInfo. %s. node = %d, time = %s, ret_code = %d.",
                   GetPathName(path).c_str(), node, util::TimeTick2LocalTime(time).c_str(), retCode);
  switch (path) {
    case kPathStartContext:
      RecordNodeInfoPathStartContext(node, time, retCode);
      break;
    case kPathEnterRoom:
      RecordNodeInfoPathEnterRoom(node, time, retCode);
      break;
    case kPathRecvFCVF:
      RecordNodeInfoPathRecvFCVF(node, time, retCode);
      break;
    case kPathNotifySemiARCVIdList:
      RecordNodeInfoPathNotifySemiARCVIdList(node, time, retCode);
      break;
    case kPathRequestCameraView:
      RecordNodeInfoPathRequestCameraView(node, time, retCode);
      break;
    case kPathSubVideo:
      RecordNodeInfoPathSubVideo(node, time, retCode);
      break;
    case kPathExitRoom:
      RecordNodeInfoPathExitRoom(node, time, retCode);
      break;
    case kPathStopContext:
      RecordNodeInfoPathStopContext(node, time, retCode);
      break;
    default:
      break;
  }
}

// Writes through the view straight into the store's record. A node that is not on the path, is
// already recorded or lacks its required node leaves the record unchanged.
void AVNodeRecordImpl::RecordOnPath(const nodepaths::PathShape& shape, tagPathInfo* record, int node,
                                    unsigned long long time, int retCode) {
  const int slot = nodepaths::SlotOf(shape, node);
  if (slot == nodepaths::kNone) return;
  // Logged ahead of the checks below, so a sub-video step shows up here even when it is then
  // refused.
  if (const char* step = shape.path == kPathSubVideo ? SubVideoStepName(node) : nullptr)
    KYZ_LOGE("AVNODERECORD RecordNodeInfo. %s. %s time = %llu.", shape.name, step, time);
  const nodepaths::RecordView view = nodepaths::ViewOf(record);
  // The first record of a node wins; a later one changes neither time nor code until the path is
  // reset.
  if (view.node[slot].time != 0) {
    KYZ_LOGE("AVNODERECORD RecordNodeInfo. %s. ERROR!!! Record repeatedly. node = %d.", shape.name, node);
    return;
  }
  // Only the one required slot is checked, not every earlier one, so a path can reach its end with
  // optional slots still at 0.
  const int required = shape.requires[slot];
  if (required != nodepaths::kNone && view.node[required].time == 0) {
    KYZ_LOGE_ROUTINE(
        "AVNODERECORD RecordNodeInfo. %s. ERROR!!! Record failedly. the last node's time is invalid. node = "
        "%d.",
        shape.name, node);
    return;
  }

  // Only a strictly earlier answer is replaced: with the request at 5000, an answer at 4800 gets
  // the current time, while one at 5000 is kept.
  if (node == kNodeEnterAppAnswer && time < view.node[nodepaths::SlotOf(shape, kNodeEnterAppRequest)].time) {
    // The wall clock went back during the request: the answer's time is taken afresh.
    KYZ_LOGE("AVNODERECORD RecordNodeInfo. NetWork TimeSync Happen!!");
    time = util::GetCurTimeTick();
  }
  if (node == kNodeRecvSendFirstPkgToDec) {
    const int udtSlot = nodepaths::SlotOf(shape, kNodeRecvFirstUdtPkg);
    // Without a first-packet time, the decoder step lends its own. Only the time is filled in, so
    // that slot's code stays at kNotRecordedCode, and a 20100 arriving later is refused as a
    // repeat.
    if (view.node[udtSlot].time == 0) {
      KYZ_LOGE("AVNODERECORD RecordNodeInfo Maybe not use udt channel!!!");
      view.node[udtSlot].time = time;
    }
  }
  view.node[slot].time = time;
  view.node[slot].retCode = retCode;
  if (node == kNodeEnterEnd) {
    // The replies' waits for their owner threads are not the room's doing.
    const uint32_t gap = ReportMarginManager::GetInstance()->GetTotalGap();
    // A gap of 1500 moves the stored end back by 1500, while one of exactly 1000 is left in. The
    // test time > gap keeps the unsigned subtraction from wrapping. This has to come before
    // FillTimeConsuming, which works from the stored time.
    if (gap > kLongestKeptGapMs && time > gap) view.node[slot].time = time - gap;
  }
  // The last slot completes the path whatever was skipped; a stretch with an unrecorded end comes
  // out as -1, unless its fallback start applies. PrintPathInfo can run here under m_lock because
  // it takes no lock itself.
  if (slot == shape.nodeCount - 1) {
    nodepaths::FillTimeConsuming(shape, view);
    PrintPathInfo(record, "AVNODERECORD");
  }
}

// FindPath's result is dereferenced unchecked in this and the following recorders, which is sound
// because each passes a constant naming one of the eight paths.
void AVNodeRecordImpl::RecordNodeInfoPathStartContext(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathStartContext), &m_startContext, node, time, retCode);
}

// Indexing by m_front picks the same record that RecordNodeInfo has just tested through RecordOf,
// since the lock is held across both.
void AVNodeRecordImpl::RecordNodeInfoPathEnterRoom(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathEnterRoom), &m_enterRoom[m_front], node, time, retCode);
}

void AVNodeRecordImpl::RecordNodeInfoPathRecvFCVF(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathRecvFCVF), &m_recvFCVF[m_front], node, time, retCode);
}

void AVNodeRecordImpl::RecordNodeInfoPathNotifySemiARCVIdList(int node, unsigned long long time,
                                                              int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathNotifySemiARCVIdList), &m_notifySemiARCVIdList[m_front], node, time,
               retCode);
}

void AVNodeRecordImpl::RecordNodeInfoPathRequestCameraView(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathRequestCameraView), &m_requestCameraView[m_front], node, time,
               retCode);
}

void AVNodeRecordImpl::RecordNodeInfoPathSubVideo(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathSubVideo), &m_subVideo[m_front], node, time, retCode);
}

void AVNodeRecordImpl::RecordNodeInfoPathExitRoom(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathExitRoom), &m_exitRoom[m_front], node, time, retCode);
}

void AVNodeRecordImpl::RecordNodeInfoPathStopContext(int node, unsigned long long time, int retCode) {
  RecordOnPath(*nodepaths::FindPath(kPathStopContext), &m_stopContext, node, time, retCode);
}

// The record type supplies its own path id, so RecordOf returns an object of exactly that type and
// the downcast holds. The assignment copies nodes and durations and leaves the constant path id
// alone.
template <class Record>
void AVNodeRecordImpl::CopyRecord(Record* info, bool front) {
  if (!info) return;
  CXPLockGuard hold(m_lock);
  *info = *static_cast<Record*>(RecordOf(Record::kPath, front));
}

// Each overload only fixes the record type; a caller cannot pair a path id with a record of
// another size.
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoStartContext* info, bool front) { CopyRecord(info, front); }
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoEnterRoom* info, bool front) { CopyRecord(info, front); }
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoRecvFCVF* info, bool front) { CopyRecord(info, front); }
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoNotifySemiARCVIdList* info, bool front) {
  CopyRecord(info, front);
}
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoRequestCameraView* info, bool front) {
  CopyRecord(info, front);
}
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoSubVideo* info, bool front) { CopyRecord(info, front); }
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoExitRoom* info, bool front) { CopyRecord(info, front); }
void AVNodeRecordImpl::GetNodeInfo(tagPathInfoStopContext* info, bool front) { CopyRecord(info, front); }

void AVNodeRecordImpl::GetEnterRoomTimeConsumeInfo(TimeConsumeInfo* info) {
  if (!info) return;
  // One hold covers all four records, so they come from the same front copy and no recorder can
  // change them midway.
  CXPLockGuard hold(m_lock);
  const tagPathInfoEnterRoom& enter = m_enterRoom[m_front];
  const tagPathInfoRequestCameraView& view = m_requestCameraView[m_front];
  const tagPathInfoRecvFCVF& recv = m_recvFCVF[m_front];
  // The loops run to the record's node count, so the arrays in TimeConsumeInfo must be at least
  // that long: 18, 4 and 6 entries.
  for (int i = 0; i < tagPathInfoEnterRoom::kNodeCount; ++i) info->enterRoomTime[i] = enter.node[i].time;
  for (int i = 0; i < tagPathInfoRequestCameraView::kNodeCount; ++i)
    info->requestViewTime[i] = view.node[i].time;
  for (int i = 0; i < tagPathInfoRecvFCVF::kNodeCount; ++i) info->recvDataTime[i] = recv.node[i].time;
  const unsigned long long* e = info->enterRoomTime;
  KYZ_LOGE_ROUTINE(
      "AVNODERECORD enterroom_start = %llu, enterroom_request_auth_key_and_int_svr_conn_info_start = %llu, "
      "enterroom_net_channel_send_app_cmd_start = %llu,  enterroom_net_channel_send_app_cmd_end = %llu, "
      "enterroom_request_auth_key_and_int_svr_conn_info_end = %llu,  enterroom_init_ulmkit_core_start = "
      "%llu, "
      "enterroom_init_ulmkit_core_end = %llu,  enterroom_init_audio_device_start = %llu, "
      "enterroom_init_audio_device_end = %llu,  enterroom_init_video_device_start = %llu, "
      "enterroom_init_video_device_end = %llu,  enterroom_request_enter_room_start = %llu, "
      "enterroom_connect_start = %llu,  enterroom_connect_end = %llu, "
      "enterroom_send_request_enter_room_cmd_start = %llu,  enterroom_send_request_enter_room_cmd_end = "
      "%llu, ",
      e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]);
  const unsigned long long* v = info->requestViewTime;
  const unsigned long long* r = info->recvDataTime;
  KYZ_LOGE_ROUTINE(
      "AVNODERECORD enterroom_request_enter_room_end = %llu,  enterroom_end = %llu, requestview_start = "
      "%llu,  "
      "requestview_send_request_cmd_start = %llu, requestview_send_request_cmd_end = %llu,  "
      "requestview_end = %llu, recvdata_start = %llu,  recvdata_recv_first_udt_pkg = %llu, "
      "recvdata_send_first_pkg_to_dec = %llu,  recvdata_decode_first_frame_end = %llu, "
      "recvdata_discard_first_frame = %llu,  recvdata_end = %llu, ",
      e[16], e[17], v[0], v[1], v[2], v[3], r[0], r[1], r[2], r[3], r[4], r[5]);
  // Durations are computed only when a path's end node is recorded; until then these copies hold
  // -1.
  std::copy(enter.consume, enter.consume + tagPathInfoEnterRoom::kConsumeCount, info->enterRoomConsume);
  std::copy(recv.consume, recv.consume + tagPathInfoRecvFCVF::kConsumeCount, info->recvDataConsume);
  const tagPathInfoNotifySemiARCVIdList& semi = m_notifySemiARCVIdList[m_front];
  std::copy(semi.consume, semi.consume + tagPathInfoNotifySemiARCVIdList::kConsumeCount,
            info->semiArcvIdListConsume);
}

// Assigning a fresh record sets times to 0, codes to kNotRecordedCode and durations to -1. For a
// room path the back copy keeps its contents.
void AVNodeRecordImpl::ResetPathLocked(int path) {
  switch (path) {
    case kPathStartContext:
      m_startContext = tagPathInfoStartContext();
      break;
    case kPathEnterRoom:
      m_enterRoom[m_front] = tagPathInfoEnterRoom();
      break;
    case kPathRecvFCVF:
      m_recvFCVF[m_front] = tagPathInfoRecvFCVF();
      break;
    case kPathNotifySemiARCVIdList:
      m_notifySemiARCVIdList[m_front] = tagPathInfoNotifySemiARCVIdList();
      break;
    case kPathRequestCameraView:
      m_requestCameraView[m_front] = tagPathInfoRequestCameraView();
      break;
    case kPathSubVideo:
      m_subVideo[m_front] = tagPathInfoSubVideo();
      break;
    case kPathExitRoom:
      m_exitRoom[m_front] = tagPathInfoExitRoom();
      break;
    case kPathStopContext:
      m_stopContext = tagPathInfoStopContext();
      break;
    default:
      break;
  }
}

// The sub-video path is left out, so only ResetNodeInfo with kPathSubVideo clears it.
void AVNodeRecordImpl::ResetRoomPathsLocked() {
  for (int path :
       {kPathEnterRoom, kPathRecvFCVF, kPathNotifySemiARCVIdList, kPathRequestCameraView, kPathExitRoom})
    ResetPathLocked(path);
}

void AVNodeRecordImpl::ResetSDKPathsLocked() {
  ResetPathLocked(kPathStartContext);
  ResetPathLocked(kPathStopContext);
}

void AVNodeRecordImpl::ResetNodeInfo(int selector) {
  KYZ_LOGE_ROUTINE("AVNODERECORD ResetNodeInfo. %s.", GetPathName(selector).c_str());
  CXPLockGuard hold(m_lock);
  // The group selectors are not path ids and must be handled before ResetPathLocked, which ignores
  // any value it does not know.
  if (selector == kResetRoomPaths) {
    ResetRoomPathsLocked();
  } else if (selector == kResetAllPaths) {
    ResetSDKPathsLocked();
    ResetRoomPathsLocked();
  } else {
    ResetPathLocked(selector);
  }
}

void AVNodeRecordImpl::ResetSDKNodeInfo() {
  CXPLockGuard hold(m_lock);
  ResetSDKPathsLocked();
}

void AVNodeRecordImpl::ResetRoomNodeInfo() {
  CXPLockGuard hold(m_lock);
  ResetRoomPathsLocked();
}

void AVNodeRecordImpl::ResetAllNodeInfo() {
  ResetSDKNodeInfo();
  ResetRoomNodeInfo();
}

// No record is moved: the old front stays readable as the back copy. Without reset, the new front
// still holds what was recorded before, and its filled slots refuse new nodes. The sub-video
// copies swap too, but keep their contents even with reset.
void AVNodeRecordImpl::SwitchFrontNodeInfo(bool reset) {
  {
    CXPLockGuard hold(m_lock);
    m_front = m_front == 0 ? 1 : 0;
  }
  KYZ_LOGE("AVNODERECORD SwitchFrontNodeInfo. %d.", reset ? 1 : 0);
  // Called after the block has released m_lock, because ResetRoomNodeInfo takes it itself.
  if (reset) ResetRoomNodeInfo();
}

}  // namespace av
}  // namespace nskyz
