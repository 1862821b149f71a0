// audio_unit_generic_impl.h: the engine graph's view of the device layer's shared capture and
// playback unit until the device layer lands: what the engine instance, the facade and the graph
// call beyond what the status board reads (AudioUnitGeneric). The unit is the instance registered
// with AudioUnitGeneric; the graph finds these operations on it (GetSharedAudioUnitGenericInstance).
// Threads: the engine's control threads call it; the unit serialises its own state.
#pragma once

#include "engine/device/audio_unit_generic.h"

namespace PX {
namespace contract {

class AudioUnitGenericImpl : public AudioUnitGeneric {
 public:
  // The audio scene 0 to 8; the unit's result.
  virtual int SetScene(int scene) = 0;
  // False switches mixing with other applications' audio off.
  virtual int SetMixWithOthers(bool on) = 0;
  // The integration mode for an outside game-audio engine.
  virtual int EnableWWise(bool on) = 0;
  virtual bool IsEnableWWise() = 0;
  // Keep and restore the platform's audio settings around the engine's life.
  virtual int SaveAudioSessionParam() = 0;
  virtual int RecoverAudioSessionParam() = 0;
  // Resets the unit's device state (engine stop and destruction).
  virtual int ClearAllState() = 0;
  // Releases the devices for a pause (AcquireAudioDevice takes them back).
  virtual int ReleaseAudioDevice() = 0;
  virtual int GetCurrentDevState() = 0;
  // The device state that fits the scene with loopback on or off; -1 when none does.
  virtual int CaluDevState(int scene, int devState, bool loopbackOn, bool wwiseOn) = 0;
  // 0 on success.
  virtual int SwitchToDevState(int devState, int scene, bool force, bool rebuild) = 0;
  virtual const char* GetDevStateDescription() = 0;

 protected:
  ~AudioUnitGenericImpl() override = default;
};

}  // namespace contract
}  // namespace PX
