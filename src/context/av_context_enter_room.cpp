/*
 * Passes a context that is starting or started with `text` untouched; otherwise fills `text` and
 * returns an error.
 */
#include "context/av_context_enter_room.h"

namespace nskyz {
namespace av {

int AVContextEnterRoom::CheckContextState(uint32_t state, std::string& text) {
  if (state == AVContext::kStarting || state == AVContext::kStarted) return 0;
  text = AV_CONTEXT_NOT_START_INFO;
  return AV_ERR_CONTEXT_NOT_START;
}

}  // namespace av
}  // namespace nskyz
