// vr_tick.h: the shared unit's tick thread. In the idle device states no platform unit exists: the
// unit's starts and stops run this thread instead, which only keeps telling the engine status that
// network audio may be received. A host that drives audio itself hands capture blocks to the capture
// node and takes render blocks from the render node through ExternalFillCapBuffer and
// ExternalPullRndBuffer (the data observer finds the tick through the unit's GetTickPointer).
// Threads: Start and Stop run under the unit lock; the external fill and pull run on the host's
// threads and call the node's handler under the tick's delegate lock, so a delegate cleared through
// RegisterCallbackContext is never called afterwards.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/device/vr_tick_interface.h"
#include "engine/signal/sigslot.h"
#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "engineos/sys_thread.h"

class AudioUnitCallbackDelegate;
class AudioUnitGenericImpl;

class CVRTick : public PX::CSysThread, public sigslot::has_slots<>, public PX::CVRTickInterface {
 public:
  static constexpr int kWaitMs = 500;

  explicit CVRTick(AudioUnitGenericImpl* unit) : m_pUnit(unit) {}
  ~CVRTick() override;

  int SysThreadProc() override;
  // Stop first; then the thread starts again. 0.
  virtual int StartPlayout() { return Start(); }
  virtual int StopPlayout() { return Stop(); }
  virtual int StartRecording() { return Start(); }
  virtual int StopRecording() { return Stop(); }
  int Start();
  // Wakes the thread; when it runs, ends it and waits for it. 0.
  int Stop();
  int Init() { return 0; }
  int Uninit() { return 0; }
  bool IsRunning() const { return !m_bStop.load(); }

  // Flow 1 the capture delegate, flow 0 the render delegate (null clears); others are ignored.
  void RegisterCallbackContext(int flow, AudioUnitCallbackDelegate* delegate);
  // Clears the flow's delegate when it is this one; no call runs inside it once this returns.
  void WithdrawCallbackContext(int flow, AudioUnitCallbackDelegate* delegate);

  // One block for the capture delegate at the unit's capture format: 0 (also without a delegate),
  // -1 for another rate or channel count.
  int ExternalFillCapBuffer(unsigned char* buffer, int length, int sampleRate, int channels,
                            int reserved) override;
  // One block from the render delegate at the unit's render format, into buffer; as above.
  int ExternalPullRndBuffer(unsigned char* buffer, int length, int sampleRate, int channels,
                            int reserved) override;

 private:
  int External(bool capture, unsigned char* buffer, int length, int sampleRate, int channels);

  AudioUnitGenericImpl* const m_pUnit;
  std::atomic<bool> m_bStop{true};
  PX::CPYXOSysSemaphore m_oSem;
  PX::CSysLock m_oDelegateLock;  // guards both delegates and every call made on them
  AudioUnitCallbackDelegate* m_pCapDelegate = nullptr;
  AudioUnitCallbackDelegate* m_pRndDelegate = nullptr;
};
