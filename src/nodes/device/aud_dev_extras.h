// aud_dev_extras.h: what the engine graph asks of a platform capture or render node beyond its
// node base: the name of the device manager behind the node, and (render nodes) a semaphore the
// render path releases on every request, which wakes the graph's speech-break detector. A node
// without this face answers -1 for the manager and the detector wakes on its own every 200 ms.
// Threads: the engine's control thread; the render path releases the semaphore on its own thread.
#pragma once

#include "engineos/pyxo_sys_semaphore.h"

namespace PX {

class CAudDevExtras {
 public:
  // "InDevWrap", "OutDevWrap", ...
  virtual const char* GetDeviceManagerName() = 0;
  // Null stops the releases; 0 (-1 where the node has no render path).
  virtual int RegisterRenderSemaphore(CPYXOSysSemaphore* semaphore) = 0;

 protected:
  virtual ~CAudDevExtras() = default;
};

}  // namespace PX
