// video_control.h: tagViewStruct, one video view's limits as the room server sets them, and
// tagVideoControl, the up to three views of a QoS push 0x11B.
// Threads: plain records owned by the push record that holds them.
#pragma once

#include <cstdint>
#include <memory>

struct tagViewStruct {
  static constexpr int kFieldCount = 34;
  // Record field 33 (index 32) is not filled from the message: the room logic writes the server's
  // reliable-UDP switch into it.
  static constexpr int kUdtFlagIndex = 32;

  uint32_t dwField[kFieldCount] = {};  // record field n at index n - 1
};

struct tagVideoControl {
  static constexpr int kViewCount = 3;

  std::unique_ptr<tagViewStruct> pView[kViewCount];  // first, second and third view; null when absent
};
