// av_context_nodes.h: the context's writes into the node timing records of the report service.
// Threads: any thread (each record guards itself).
#pragma once

#include <cstdint>

#include "report/av_node_wrapper.h"
#include "report/report_instance.h"

namespace nskyz {
namespace av {

inline void RecordNode(int path, int node, int64_t result) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) {
    wrapper->SetNodeInternal(path, node, static_cast<int>(result));
  }
}

// A path id, or the groups AVNodeRecord::kResetRoomPaths and kResetAllPaths.
inline void ResetNodes(int selector) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->ResetNodeInternal(selector);
}

inline void ResetBasicInfoRecord() {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->ResetBasicInfo();
}

inline void ResetRoomInfoRecord() {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->ResetRoomInfo();
}

inline void SetRoomInfoRecord(const AVRoomInfoRecord::tagRoomInfo& info) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->SetNodeInternal(info);
}

// The quality report store as at the start of a room: the full reset, then the scalar one.
inline void ResetQualityRecords() {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) {
    wrapper->ResetQualityAll();
    wrapper->ResetQualityInfo();
  }
}

// The enter-room summary of the front records (its times also go to the log).
inline TimeConsumeInfo ReadEnterSummary() {
  TimeConsumeInfo info{};
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->GetNodeInternal(&info);
  return info;
}

inline void SetRoomInRecord(bool inRoom) {
  if (AVScopePtr<AVNodeWrapper> wrapper = InstanceOf<AVNodeWrapper>()) wrapper->SetRoomState(inRoom);
}

}  // namespace av
}  // namespace nskyz
