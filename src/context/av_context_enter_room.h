// av_context_enter_room.h: the state check the enter-room road starts with.
// Threads: a pure function.
#pragma once

#include <string>

#include "context/av_context_types.h"

namespace nskyz {
namespace av {

class AVContextEnterRoom {
 public:
  // 0 for starting and started; otherwise "AVContext did not start" in `text` and 1101.
  static int CheckContextState(uint32_t state, std::string& text);
};

}  // namespace av
}  // namespace nskyz
