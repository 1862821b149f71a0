// audio_unit_generic.h: what the engine core reads of the process-wide shared audio unit (the
// capture and playback unit of the device layer), and where it finds it. The device layer
// registers a factory that returns its unit; until one is registered (and in tests that register a
// fake) SharedInstance answers null and the engine goes on without the unit's values.
// Threads: the registration is atomic and may happen at any time; the unit's own header says which
// of its members may be called from which thread.
#pragma once

#include <cstdint>

#include "engine/device/vr_tick_interface.h"
#include "engine/signal/sigslot.h"

namespace PX {

// The device state record the unit fills (it writes the first 64 bytes; the rest stays 0).
struct DevStat_t {
  uint32_t nAudioUnitId;
  uint32_t nMode;
  uint32_t nCategory;
  uint32_t nCategoryOption;
  uint32_t nIoBuffer;
  uint32_t nReserved0;
  uint64_t nAudioSessionErrorCode;
  uint64_t nAudioUnitErrorCode;
  uint64_t nMediaServerErrorCode;
  uint32_t nMaxCapMeter;
  uint8_t reserved[52];
};
static_assert(sizeof(DevStat_t) == 104, "the device state record is 104 bytes");

class AudioUnitGeneric {
 public:
  typedef AudioUnitGeneric* (*Factory)();

  // The registered unit, or null. The factory creates the unit on its first call and returns the
  // same one after.
  static AudioUnitGeneric* SharedInstance();
  // Replaces the factory (null unregisters).
  static void RegisterSharedInstance(Factory factory);

  // The current audio scene (0 to 8).
  virtual int GetScene() = 0;
  virtual const char* GetMode() = 0;
  virtual uint32_t GetIOsubtype() = 0;
  // A summary text appended to the engine status text.
  virtual const char* GetTips() = 0;
  // Fills the record; the unit's code.
  virtual int getDevState(DevStat_t* state) = 0;
  virtual int SetPlaybackAudioDeviceID(uint32_t id) = 0;
  virtual int SetRecordingAudioDeviceID(uint32_t id) = 0;
  // Reacquires the devices with the ids set; 0 on success.
  virtual int AcquireAudioDevice(bool reselect) = 0;
  // The devices' formats and the tick object for external capture and render (the data observer);
  // a unit without them answers 0 and null, and the observer refuses external audio.
  virtual int GetCapSr() { return 0; }
  virtual int GetCapCh() { return 0; }
  virtual int GetRndSr() { return 0; }
  virtual int GetRndCh() { return 0; }
  virtual CVRTickInterface* GetTickPointer() { return nullptr; }
  // True in the device states configured as high quality (or while high quality is forced): the
  // device's own voice processing is not in use there, so the engine cancels the echo itself. A unit
  // that does not say answers false.
  virtual bool IsHighQuanlityState() { return false; }
  // True in the idle device states.
  virtual bool IsIdleState() { return false; }

  // The unit's two signals, which the capture node connects to: the switch signal, raised (on the
  // switching thread) after every successful device-state switch, and a second one that the unit
  // itself never raises. A unit without them answers null.
  virtual sigslot::signal0<>* GetSwitchSignal() { return nullptr; }
  virtual sigslot::signal0<>* GetSecondSignal() { return nullptr; }

 protected:
  virtual ~AudioUnitGeneric() = default;
};

}  // namespace PX
