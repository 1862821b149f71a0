// av_node_record_impl.h: the node timing store behind AVNodeRecord, with one recorder per path that
// refuses a node already recorded or one whose required node is missing, and completes the path at
// its end node (time-consumed values and the path's log lines).
// Threads: any; m_lock guards every record and the front index. Recorders run inside it.
#pragma once

#include "foundation/sys/xp_lock.h"
#include "report/av_node_paths_internal.h"
#include "report/av_node_record.h"

namespace nskyz {
namespace av {

class AVNodeRecordImpl : public AVNodeRecord {
 public:
  AVNodeRecordImpl() = default;

  void ResetNodeInfo(int selector) override;
  void RecordNodeInfo(int path, int node, int retCode, unsigned long long time = 0) override;
  void GetNodeInfo(tagPathInfoStartContext* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoEnterRoom* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoRecvFCVF* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoNotifySemiARCVIdList* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoRequestCameraView* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoSubVideo* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoExitRoom* info, bool front = true) override;
  void GetNodeInfo(tagPathInfoStopContext* info, bool front = true) override;
  void GetEnterRoomTimeConsumeInfo(TimeConsumeInfo* info) override;
  void ResetSDKNodeInfo() override;
  void ResetRoomNodeInfo() override;
  void ResetAllNodeInfo() override;
  void SwitchFrontNodeInfo(bool reset) override;

 private:
  ~AVNodeRecordImpl() override = default;

  // The record of `path` (front copy, or back copy when `front` is false); null for another id.
  tagPathInfo* RecordOf(int path, bool front);
  template <class Record>
  void CopyRecord(Record* info, bool front);
  // Caller holds m_lock.
  void ResetPathLocked(int path);
  void ResetRoomPathsLocked();
  void ResetSDKPathsLocked();

  // The common rule of every recorder, with the per-path rules around it.
  void RecordOnPath(const nodepaths::PathShape& shape, tagPathInfo* record, int node, unsigned long long time,
                    int retCode);
  void RecordNodeInfoPathStartContext(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathEnterRoom(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathRecvFCVF(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathNotifySemiARCVIdList(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathRequestCameraView(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathSubVideo(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathExitRoom(int node, unsigned long long time, int retCode);
  void RecordNodeInfoPathStopContext(int node, unsigned long long time, int retCode);

  tagPathInfoStartContext m_startContext;
  tagPathInfoEnterRoom m_enterRoom[2];
  tagPathInfoRecvFCVF m_recvFCVF[2];
  tagPathInfoNotifySemiARCVIdList m_notifySemiARCVIdList[2];
  tagPathInfoRequestCameraView m_requestCameraView[2];
  tagPathInfoSubVideo m_subVideo[2];
  tagPathInfoExitRoom m_exitRoom[2];
  tagPathInfoStopContext m_stopContext;
  unsigned int m_front = 0;  // which of the two room copies is the front copy
  CXPLock m_lock;            // guards every field above
};

}  // namespace av
}  // namespace nskyz
