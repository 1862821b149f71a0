// engine_lock.h: the process-wide engine lock. Engine start and stop, device selection, audio-route
// changes and the media-engine bridge's delivery of a received packet hold it, so none of them
// interleaves with another; it is recursive (stop takes it again inside its uninitialisation).
// Threads: any thread.
#pragma once

#include "engineos/sys_lock.h"

namespace PX {

extern CSysLock g_lockEngine;

}  // namespace PX
