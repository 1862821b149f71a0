// av_node_wrapper.h: the node timing records: the timing nodes recorded per path, the basic-info
// record and the reset marks. Kept in memory for the node report; nothing is sent from here.
// Threads: every member may be called from any thread; m_lock guards the records.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/obj/av_object.h"
#include "report/av_basic_info_record.h"

namespace nskyz {
namespace av {

class AVNodeWrapper : public AVObject {
 public:
  static constexpr int kKindNode = 0;
  static constexpr int kKindBasicInfo = 1;
  static constexpr int kKindRoomInfo = 2;

  struct Node {
    int path;
    int node;
    int64_t result;
  };

  // The process-wide wrapper with one reference for the caller; never fails.
  static bool GetInstance(AVNodeWrapper** out);

  // Kind 0: one timing node of a path.
  void SetNodeInternal(int kind, int path, int node, int64_t result);
  // Kind 1: the basic-info record.
  void SetNodeInternal(int kind, const AVBasicInfoRecord::tagBasicInfo* record);
  // Kind 0 with a reset id: forgets the nodes that id covers (a path, or 0x10000 for every path);
  // kind 1 and 2: the basic-info or room-info record.
  void ResetNodeInternal(int kind, int resetId = 0);
  void ResetQualityInternal(int kind);

  std::vector<Node> Nodes();
  // The reset ids in the order they came, kinds 1 and 2 as -1 and -2.
  std::vector<int> Resets();
  std::vector<int> QualityResets();
  bool HasBasicInfo();
  AVBasicInfoRecord::tagBasicInfo BasicInfo();
  // Forgets everything (tests).
  void Clear();

 private:
  AVNodeWrapper() = default;
  ~AVNodeWrapper() override = default;

  std::mutex m_lock;  // guards the fields below
  std::vector<Node> m_nodes;
  std::vector<int> m_resets;
  std::vector<int> m_qualityResets;
  bool m_hasBasicInfo = false;
  AVBasicInfoRecord::tagBasicInfo m_basicInfo;
};

}  // namespace av
}  // namespace nskyz
