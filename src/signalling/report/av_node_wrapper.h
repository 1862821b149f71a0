// av_node_wrapper.h: where the room signalling records the progress nodes of the node timing record.
// The reporting subsystem implements the wrapper and registers its factory for the wrapper's slot
// of the singleton registry; until it does (and in tests that install no recorder) GetInstance
// fails and every node write is skipped.
// Threads: GetInstance and the node calls may be made from any thread; an implementation guards
// its own store.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

// Progress paths and the nodes the room signalling writes on them.
constexpr int kNodePathEnterRoom = 10000;
constexpr int kNodePathRoomConnection = 20000;
constexpr int kNodePathExitRoom = 40000;
constexpr int kNodeChannelConnected = 10902;
constexpr int kNodeEnterRequestSent = 10903;
constexpr int kNodeEnterReplyReceived = 10904;
constexpr int kNodeProcessorCreated = 20000;
constexpr int kNodeQuitRequestSent = 40101;
constexpr int kNodeQuitReplyReceived = 40102;

class AVNodeWrapper : public AVObject {
 public:
  // The record kind of progress nodes (the first argument of the node calls).
  static constexpr int kKindNode = 0;

  // The process-wide wrapper with one reference for the caller; false when none is registered or
  // the registry is gone (`out` untouched).
  static bool GetInstance(AVNodeWrapper** out);

  // Records the time of node `node` of path `path` with a result code.
  virtual void SetNodeInternal(int kind, int path, int node, int retCode) = 0;
  // Starts path `selector` afresh.
  virtual void ResetNodeInternal(int kind, int selector) = 0;

  // Obtain the wrapper, make the one call and release it; nothing without a wrapper.
  static void SetNode(int path, int node, int retCode);
  static void ResetNode(int selector);

 protected:
  ~AVNodeWrapper() override = default;
};

}  // namespace av
}  // namespace nskyz
