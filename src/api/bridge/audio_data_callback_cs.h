// audio_data_callback_cs.h: the one holder of a C host's audio-data function, shared by every data
// type it registered, and the engine-side function that spreads each frame into the host
// function's arguments. Registering another function replaces it for all types at once.
// Threads: Set on the host's main thread; AudioDataCallbackCshap on audio-engine threads. The
// function is one atomic word: a frame reaches either the old or the new function.
#pragma once

#include <atomic>

#include "kyz/kyz_c_bridge.h"
#include "kyz/kyz_types.h"

class AudioDataCallbackCs {
 public:
  // The process's holder, made at the first call and never freed.
  static AudioDataCallbackCs* Instance();
  // Null until the first Instance().
  static std::atomic<AudioDataCallbackCs*> m_audioDataCallback;

  void Set(DIRUDE_AudioDataCallback function) { m_function.store(function, std::memory_order_release); }
  DIRUDE_AudioDataCallback Get() const { return m_function.load(std::memory_order_acquire); }

 private:
  AudioDataCallbackCs() = default;
  ~AudioDataCallbackCs() = default;

  std::atomic<DIRUDE_AudioDataCallback> m_function{nullptr};
};

// Registered with the audio control for each type, the holder as user data. Nothing is called for a
// null frame, null user data or no stored function.
void AudioDataCallbackCshap(AUDIO_DATA_TYPE type, nskyz::av::KYZAudioFrame* frame, void* userData);
