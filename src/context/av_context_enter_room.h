// av_context_enter_room.h: the state check the enter-room road starts with.
// Threads: a pure function.
#pragma once

#include <string>

#include "context/av_context_types.h"

namespace nskyz {
namespace av {

class AVContextEnterRoom {
 public:
  // 0 for starting and started; otherwise "AVContext did not start" in `text` and AV_ERR_CONTEXT_NOT_START.
  static int CheckContextState(uint32_t state, std::string& text);
};

}  // namespace av
}  // namespace nskyz
