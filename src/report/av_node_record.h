// av_node_record.h: the node timing store: for each of eight multi-step operations (paths) the time
// and result code of every step (node), and at the path's end the time taken by chosen stretches.
// The six room paths are kept twice (front and back copy); the two context paths once.
// Threads: every member may be called from any thread; the store's one lock serialises them.
// CheckValid, GetPathName and PrintPathInfo take no lock: they read the caller's record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

// The enter-room summary the exit completion reads, all from the front copies.
struct TimeConsumeInfo {
  unsigned long long enterRoomTime[18];
  int enterRoomConsume[9];
  unsigned long long requestViewTime[4];
  unsigned long long recvDataTime[6];
  int recvDataConsume[6];
  int semiArcvIdListConsume[2];
};

class AVNodeRecord : public AVObject {
 public:
  static constexpr int kPathStartContext = 1000;
  static constexpr int kPathEnterRoom = 10000;
  static constexpr int kPathRecvFCVF = 20000;
  static constexpr int kPathNotifySemiARCVIdList = 21000;
  static constexpr int kPathRequestCameraView = 22000;
  static constexpr int kPathSubVideo = 23000;
  static constexpr int kPathExitRoom = 40000;
  static constexpr int kPathStopContext = 50000;
  // Reset selectors for groups of paths.
  static constexpr int kResetRoomPaths = 60000;
  static constexpr int kResetAllPaths = 65536;
  // The code of a slot nobody recorded (also a failure code some callers pass).
  static constexpr int kNotRecordedCode = 65536;

  struct tagNodeInfo {
    unsigned long long time = 0;  // wall-clock ms since 1970; 0: not recorded
    int retCode = kNotRecordedCode;
  };

  // Every record begins with its path id, which names the record type behind a tagPathInfo*. The
  // id is fixed by the record's type, so it can never name a larger record than the one it heads.
  struct tagPathInfo {
    explicit tagPathInfo(int id) : path(id) {}
    const int path;
  };

  template <int kPathId, int kNodes, int kConsumes>
  struct tagPathRecord : tagPathInfo {
    static constexpr int kPath = kPathId;
    static constexpr int kNodeCount = kNodes;
    static constexpr int kConsumeCount = kConsumes;
    tagNodeInfo node[kNodes];
    int consume[kConsumes];  // ms; -1: not computed or invalid
    tagPathRecord() : tagPathInfo(kPathId) { std::fill(consume, consume + kConsumes, -1); }
    tagPathRecord(const tagPathRecord& other) : tagPathInfo(kPathId) { *this = other; }
    tagPathRecord& operator=(const tagPathRecord& other) {
      std::copy(other.node, other.node + kNodes, node);
      std::copy(other.consume, other.consume + kConsumes, consume);
      return *this;
    }
  };

  using tagPathInfoStartContext = tagPathRecord<kPathStartContext, 8, 4>;
  using tagPathInfoEnterRoom = tagPathRecord<kPathEnterRoom, 18, 9>;
  using tagPathInfoRecvFCVF = tagPathRecord<kPathRecvFCVF, 6, 6>;
  using tagPathInfoNotifySemiARCVIdList = tagPathRecord<kPathNotifySemiARCVIdList, 4, 2>;
  using tagPathInfoRequestCameraView = tagPathRecord<kPathRequestCameraView, 4, 2>;
  using tagPathInfoSubVideo = tagPathRecord<kPathSubVideo, 8, 5>;
  using tagPathInfoExitRoom = tagPathRecord<kPathExitRoom, 12, 6>;
  using tagPathInfoStopContext = tagPathRecord<kPathStopContext, 2, 1>;

  // A selector: one path id, kResetRoomPaths (the five room paths but the sub-video path) or
  // kResetAllPaths (those and the two context paths); any other value resets nothing.
  virtual void ResetNodeInfo(int selector) = 0;
  // Records one node; time 0 means now.
  virtual void RecordNodeInfo(int path, int node, int retCode, unsigned long long time = 0) = 0;
  // Copies a path record, of the path its type names, from the front copy or the back copy (the
  // flag means nothing for the two context paths). Null does nothing.
  virtual void GetNodeInfo(tagPathInfoStartContext* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoEnterRoom* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoRecvFCVF* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoNotifySemiARCVIdList* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoRequestCameraView* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoSubVideo* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoExitRoom* info, bool front = true) = 0;
  virtual void GetNodeInfo(tagPathInfoStopContext* info, bool front = true) = 0;
  virtual void GetEnterRoomTimeConsumeInfo(TimeConsumeInfo* info) = 0;
  virtual void ResetSDKNodeInfo() = 0;
  // The front copies of the room paths but the sub-video path.
  virtual void ResetRoomNodeInfo() = 0;
  virtual void ResetAllNodeInfo() = 0;
  // Swaps front and back; with reset the new front copies of the room paths (not the sub-video
  // path) start from their defaults.
  virtual void SwitchFrontNodeInfo(bool reset) = 0;

  // A new store with one reference.
  static bool CreateInstance(AVNodeRecord** out);
  // The process-wide store (registry slot 10) with one reference; false once the registry is gone.
  static bool GetInstance(AVNodeRecord** out);
  // True when the path in `info` is complete.
  static bool CheckValid(const tagPathInfo* info);
  static std::string GetPathName(int path);
  // Writes the path's Time, TimeConsuming and RetCode lines.
  static void PrintPathInfo(const tagPathInfo* info, std::string prefix);

 protected:
  ~AVNodeRecord() override = default;
};

}  // namespace av
}  // namespace nskyz
