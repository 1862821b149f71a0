/*
 * Forwards each call to the record that owns the data: the node store, the basic-info and
 * room-info records or the quality board. The node store is borrowed from the registry for the
 * length of one call, so node calls quietly do nothing once it is gone, while the other records
 * are reached directly. Beside the forwarding, this code drives the first-video-packet mark of
 * AVReportHook: down at creation and at a room-path reset, up when one of two start nodes is
 * recorded.
 */
#include "report/av_node_wrapper.h"

#include "foundation/log/log_writer.h"
#include "foundation/singleton/singleton_object_manager.h"
#include "report/av_quality_report.h"
#include "transport/reporthook/av_report_hook.h"

namespace nskyz {
namespace av {

namespace {

// Compared with the node number, not the path: node 21000 raises the mark, node 21001 is only
// recorded.
constexpr int kNodeSemiARCVIdListStart = 21000;
constexpr int kNodeRequestCameraViewStart = 22000;

// Runs `use` on the store for one call; nothing when the registry is gone.
template <class Use>
void WithStore(Use use) {
  AVNodeRecord* store = nullptr;
  // GetInstance hands out a reference, so the Release below must follow on the path where it
  // succeeded.
  if (!AVNodeRecord::GetInstance(&store)) return;
  use(store);
  store->Release();
}

}  // namespace

bool AVNodeWrapper::CreateInstance(AVNodeWrapper** out) {
  if (!out) return false;
  // The first-video-packet mark is lowered until a media path that waits for it starts.
  AVReportHook::SetRecvFirstVideoUdtPkg(false);
  *out = new AVNodeWrapper();
  return true;
}

bool AVNodeWrapper::GetInstance(AVNodeWrapper** out) {
  if (!out) return false;
  return SingletonObjectManager::instance()->GetObject<AVNodeWrapper>(SingletonObjectManager::kAVNodeWrapper,
                                                                      out);
}

// Two separate swaps: the room-info record is swapped even when the store is gone, and a reader on
// another thread can run between them.
void AVNodeWrapper::SwitchFrontRoom(bool reset) {
  WithStore([&](AVNodeRecord* store) { store->SwitchFrontNodeInfo(reset); });
  AVRoomInfoRecord::GetInstance()->SwitchFrontRoomInfo(reset);
}

void AVNodeWrapper::SetNodeInternal(int path, int node, int retCode) {
  WithStore([&](AVNodeRecord* store) { store->RecordNodeInfo(path, node, retCode, 0); });
  if (node == kNodeSemiARCVIdListStart || node == kNodeRequestCameraViewStart) {
    KYZ_LOGE("start first video frame checker!!! ");
    AVReportHook::SetRecvFirstVideoUdtPkg(true);
  }
}

void AVNodeWrapper::SetNodeInternal(const AVBasicInfoRecord::tagBasicInfo& info) {
  AVBasicInfoRecord::GetInstance()->SetBasicInfo(info);
}

void AVNodeWrapper::SetNodeInternal(const AVRoomInfoRecord::tagRoomInfo& info) {
  AVRoomInfoRecord::GetInstance()->SetRoomInfo(info);
}

void AVNodeWrapper::SetRoomState(bool inRoom) { AVRoomInfoRecord::GetInstance()->SetRoomState(inRoom); }

void AVNodeWrapper::GetNodeInternal(TimeConsumeInfo* info) {
  if (!info) return;
  WithStore([&](AVNodeRecord* store) { store->GetEnterRoomTimeConsumeInfo(info); });
}

AVBasicInfoRecord::tagBasicInfo AVNodeWrapper::GetBasicInfo() {
  return AVBasicInfoRecord::GetInstance()->GetBasicInfo();
}

AVRoomInfoRecord::tagRoomInfo AVNodeWrapper::GetRoomInfo() {
  return AVRoomInfoRecord::GetInstance()->GetRoomInfo();
}

void AVNodeWrapper::ResetNodeInternal(int selector) {
  WithStore([&](AVNodeRecord* store) { store->ResetNodeInfo(selector); });
  // Other selectors leave the mark alone, so one raised earlier outlives the reset of a single
  // path.
  if (selector == AVNodeRecord::kResetRoomPaths) {
    KYZ_LOGE_ROUTINE("reset first video frame checker!!! ");
    AVReportHook::SetRecvFirstVideoUdtPkg(false);
  }
}

void AVNodeWrapper::ResetBasicInfo() { AVBasicInfoRecord::GetInstance()->ResetBasicInfo(); }

void AVNodeWrapper::ResetRoomInfo() { AVRoomInfoRecord::GetInstance()->ResetRoomInfo(); }

// Leaves the scalars standing; a full clean start also needs ResetQualityInfo.
void AVNodeWrapper::ResetQualityAll() { AVQualityReport::GetInstance()->ResetAll(); }

void AVNodeWrapper::ResetQualityInfo() { AVQualityReport::GetInstance()->ResetQualityInfo(); }

void AVNodeWrapper::GetQualityAudioTime(unsigned long long* send, unsigned long long* recv) {
  AVQualityReport::GetInstance()->GetAudioTime(send, recv);
}

// The cast is unchecked here because the board tests the range itself.
bool AVNodeWrapper::GetQualityUserState(int event) {
  return AVQualityReport::GetInstance()->GetUserState(
      static_cast<AVQualityReport::tagReportUserEvent>(event));
}

int AVNodeWrapper::GetQualitySendPkgStatus(int channel) {
  return static_cast<int>(AVQualityReport::GetInstance()->GetSendPkgStatus(
      static_cast<AVQualityReport::emVideoEncChnType>(channel)));
}

// Not a pure read: the board may move a status from 3 to 4 while answering. A channel outside 0 to
// 2 gives 5, whereas the send counterpart gives 0.
int AVNodeWrapper::GetQualityRecvPkgStatus(int channel) {
  return static_cast<int>(
      AVQualityReport::GetInstance()->GetRecvPkgStatus(static_cast<AVQualityReport::emRecvChnType>(channel)));
}

}  // namespace av
}  // namespace nskyz
