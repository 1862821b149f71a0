// pyxo_effect_interface.h: the data observer's face for the 20 sound-effect slots ("pyxo_EFFECT").
// Threads: any thread; see CPYXODataObserver.
#pragma once

#include <cstdint>

class CPYXOEffectInterface {
 public:
  virtual double getEffectsVolume() = 0;
  virtual int setEffectsVolume(double volume) = 0;
  virtual int playEffect(int soundId, const char* path, bool loop, double pitch, double pan, double gain) = 0;
  virtual int pauseEffect(int soundId) = 0;
  virtual int pauseAllEffects() = 0;
  virtual int resumeEffect(int soundId) = 0;
  virtual int resumeAllEffects() = 0;
  virtual int stopEffect(int soundId) = 0;
  virtual int stopAllEffects() = 0;
  virtual int preloadEffect(int soundId, const char* path) = 0;
  virtual int unloadEffect(int soundId) = 0;
  virtual int setVolumeOfEffect(int soundId, double volume) = 0;
  virtual double getVolumeOfEffect(int soundId) = 0;
  virtual int enableEffectSrc(int soundId, int kind, int on) = 0;
  virtual int getEffectDuration(int soundId) = 0;
  virtual int getEffectPlayedTime(int soundId) = 0;
  virtual int seekToEffect(int soundId, uint32_t ms) = 0;

 protected:
  virtual ~CPYXOEffectInterface() = default;
};
