// udt_runtime_setup.h: CUDTRuntimeSetup, what the room network processors install in the
// reliable-UDP layer, which keeps one log function and one tick source for the whole process: the
// log writer, and the clock of the room of the most recent processor still alive (the system's
// monotonic clock when none is left), so that the layer's times follow the clock the processor's
// task and channel run on.
// Threads: Attach and Detach may be called from any thread; the layer reads the tick from its
// users' threads under the setup's lock.
#pragma once

#include "foundation/sys/tick_source.h"

namespace nskyz {
namespace av {
namespace multi {
namespace room {

class CUDTRuntimeSetup {
 public:
  // Installs the log function and makes `clock` the layer's tick until a later Attach or this
  // owner's Detach; `owner` identifies the entry.
  static void Attach(const void* owner, TickSource clock);
  // Removes the owner's entry; the layer's tick falls back to the previous entry still attached.
  static void Detach(const void* owner);
};

}  // namespace room
}  // namespace multi
}  // namespace av
}  // namespace nskyz
