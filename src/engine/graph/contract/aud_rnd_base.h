// aud_rnd_base.h: the engine graph's view of a render device node until the render node base
// lands: the device face (aud_dev_base.h), the volume, the format-change signal and the semaphore
// of the render path. The graph asks the render factory (for now CFWNodeMakers) for the node.
// Threads: the device operations run on the engine's control thread; the render path pulls the
// receive graph on the device's request thread, signals the registered semaphore and raises 1005.
#pragma once

#include <cstdint>

#include "engine/graph/contract/aud_dev_base.h"
#include "engine/os/pyxo_sys_semaphore.h"
#include "engine/parser/rnd_base.h"
#include "engine/signal/sigslot.h"

namespace PX {
namespace contract {

class CAudRndBase : public CRndBase, public CAudDevBase {
 public:
  explicit CAudRndBase(const char* name) : CRndBase(name) {}

  // The playback volume in percent (0 to 200, 100 = unity).
  virtual int GetDevVol(uint32_t* percent) = 0;
  virtual int SetDevVol(uint32_t percent) = 0;
  // Bytes waiting to be played.
  virtual int GetBufSizeToPlay() = 0;
  // Released by the render path on every request (null: none).
  virtual int RegisterRenderSemaphore(CPYXOSysSemaphore* semaphore) = 0;

  // Raised when the device's format changes.
  sigslot::signal0<> m_sigFormatChanged;
};

}  // namespace contract
}  // namespace PX
