// audio_unit_render.h: the render device node at the end of the receive graph on this platform. It
// is a render node base (pull mode: each request pulls frames through the graph) and a delegate of
// the shared audio unit, which asks it from the platform's output callback (or a host thread,
// through the unit's tick) for each block of 16-bit PCM to play. It fills a block from what was
// left of the last frame and from frames it pulls, and keeps the rest of a frame that did not fit
// (up to one second) for the next request. The first request after each initialisation is silent;
// the second reports the render device ready (engine event 1005).
// Threads: the device side (AUCallbackHandler) only tries the node lock and leaves the block silent
// when it is busy; the render base's thread and the engine thread initialise, start and stop. The
// node lock guards the leftover and the counters. Lock order: unit lock, node lock, the render
// base's queue lock. The node withdraws its delegate from the unit when it stops and when it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engineos/pyxo_sys_semaphore.h"
#include "engineos/sys_lock.h"
#include "nodes/device/aud_dev_extras.h"
#include "nodes/device/aud_rnd_base.h"
#include "nodes/device/audio_unit_generic_impl.h"

namespace PX {

class CAudioUnitRender : public CAudRndBase, public AudioUnitCallbackDelegate, public CAudDevExtras {
 public:
  static constexpr uint32_t kEventRenderReady = 1005;
  static constexpr int kDefaultRate = 48000;
  static constexpr int kDefaultChannels = 2;
  static constexpr const char* kDeviceManagerName = "OutDevWrap";

  // A new node, or null (logged) when it cannot be made.
  static CAudRndBase* Create();
  // Appends Create to the render factory's list. 0, or -1 when listed already.
  static int Register();

  CAudioUnitRender();
  ~CAudioUnitRender() override;

  int GetDevCnt(int* count) override;
  int GetDevName(int index, char* name, int nameLen, char* id, int idLen) override;
  // Makes the index-th output device the one the unit plays to at its next initialisation.
  int SelDev(int index) override;
  int GetSelDev(int* index) override;
  int GetCurrentDeviceInfo(char*, int, char*, int) override { return 0; }
  int SetInputFormat(int, int) override { return 0; }
  // gain = volume / 65535 (1.0 above 65535).
  int OnVolLinear(uint32_t volume) override;
  int GetVolLinear(uint32_t* volume) override;
  // The unit's render format {rate, channels, 16 bits, 20 ms} for pin 0, whatever the index.
  int GetInputType(int pin, int index, CParStrmType** out) override;
  // The leftover in ms.
  int GetBufSizetoPlayout() override;
  // Fills the block from the leftover and pulled frames: 0, or -1 (the rest of the block stays
  // silent) when the node is not started, nothing could be pulled or a frame announced another format.
  int GetDataToPlay(uint8_t* block, int length) override;
  int GetDeviceQueueSize() override;
  int InitDevice() override;
  int UninitDevice() override;
  int StartDevice() override;
  int StopDevice() override;
  // Takes everything (the device pulls instead). 0.
  int WriteToDevice(const uint8_t* data, int length, int* written) override;
  int CanWriteDevice() override { return 0; }
  int GetBufferedSize() override { return 0; }
  int CheckType(CParStrmType* type) override;
  // The device wrapper over the shared unit.
  const char* GetDeviceManagerName() override { return kDeviceManagerName; }
  // A semaphore the device side releases once it has served each request (null stops it); the
  // engine's speech-break detector waits on it. 0.
  int RegisterRenderSemaphore(CPYXOSysSemaphore* semaphore) override;
  // Registers with the shared unit as its render delegate.
  int BeforeStartParser() override;
  // The base's stop, then the delegate is withdrawn.
  int BeforeStopParser() override;
  int StopParser() override;

  OSStatus AUCallbackHandler(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, uint32_t bus,
                             uint32_t frames, AudioBufferList* list, bool formatChange) override;

  // For the tests.
  int LeftoverBytes();

 private:
  int GetDataToPlayOldVersion(uint8_t* block, int length);
  void Withdraw();
  void ReleaseRenderSemaphore();

  CSysLock m_oNodeLock;
  std::unique_ptr<uint8_t[]> m_pLeftover;
  int m_nLeftoverSize = 0;
  int m_nRemain = 0;
  int m_nOffset = 0;
  std::atomic<float> m_fGain{1.0f};
  bool m_bReady = false;
  int m_nCallbacks = 0;
  uint32_t m_nPrevCallbackMs = 0;
  bool m_bFirstPull = true;
  int m_nRate = kDefaultRate;
  int m_nChannels = kDefaultChannels;
  std::atomic<bool> m_bRegistered{false};
  CSysSpinLock m_oSemaphoreLock;  // guards m_pSemaphore while a request releases it
  CPYXOSysSemaphore* m_pSemaphore = nullptr;
};

}  // namespace PX
