// av_node_wrapper.h: the one entry point through which the other subsystems record timing nodes,
// fill, read and reset the basic-info and room-info records, read the enter-room summary, and reset
// and read the quality report store. One typed operation per kind of record, so a caller cannot hand
// a buffer of the wrong type.
// Threads: any; the wrapper holds no lock of its own, each call takes the lock of what it reaches.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"
#include "report/av_basic_info_record.h"
#include "report/av_node_record.h"
#include "report/av_room_info_record.h"

namespace nskyz {
namespace av {

class AVNodeWrapper : public AVObject {
 public:
  static bool CreateInstance(AVNodeWrapper** out);
  // The process-wide wrapper (registry slot 14) with one reference; false once the registry is gone.
  static bool GetInstance(AVNodeWrapper** out);

  // Swaps the front and back copies of the store and of the room-info record.
  void SwitchFrontRoom(bool reset);

  // One node of a path, at the current time. The start of the semi-ARCV-id-list or camera-view
  // path arms the first-video-packet mark, whether or not the store takes the node.
  void SetNodeInternal(int path, int node, int retCode);
  void SetNodeInternal(const AVBasicInfoRecord::tagBasicInfo& info);
  // The front copy of the room-info record.
  void SetNodeInternal(const AVRoomInfoRecord::tagRoomInfo& info);
  void SetRoomState(bool inRoom);

  // Copies of the store's front path records; null does nothing.
  template <class Record>
  void GetNodeInternal(Record* info) {
    AVNodeRecord* store = nullptr;
    if (!info || !AVNodeRecord::GetInstance(&store)) return;
    store->GetNodeInfo(info, true);
    store->Release();
  }
  void GetNodeInternal(TimeConsumeInfo* info);
  AVBasicInfoRecord::tagBasicInfo GetBasicInfo();
  AVRoomInfoRecord::tagRoomInfo GetRoomInfo();

  // A store selector (a path, 60000 the room paths, 65536 every path but the sub-video path); the
  // room-path reset disarms the first-video-packet mark.
  void ResetNodeInternal(int selector);
  void ResetBasicInfo();
  void ResetRoomInfo();

  // The quality report store, as at the start of a room: every slot, table and interval sum (the
  // full reset), then, apart, every scalar (the scalar reset).
  void ResetQualityAll();
  void ResetQualityInfo();
  // Reads of the quality report store: the audio send and receive times (a null pointer is skipped), a user
  // state (0 to 3, others read false) and a send or receive channel's packet status.
  void GetQualityAudioTime(unsigned long long* send, unsigned long long* recv);
  bool GetQualityUserState(int event);
  int GetQualitySendPkgStatus(int channel);
  int GetQualityRecvPkgStatus(int channel);

 private:
  AVNodeWrapper() = default;
  ~AVNodeWrapper() override = default;
};

}  // namespace av
}  // namespace nskyz
