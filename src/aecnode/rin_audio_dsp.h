// rin_audio_dsp.h: the object that the optional model-based noise-suppression plug-in "libkyzains"
// supplies, the records the AI noise-suppression node hands it, and the factory that finds the
// plug-in. A plug-in is a class the host links into its own process and registers with the engine's
// plug-in registry (engineos/load_lib.h): nothing is ever loaded from a path made from its name.
// Its table answers "CreateRinAudioDsp" with a function without arguments that returns a new object,
// which the caller frees with Release.
// Threads: the factory may be called from any thread; an object belongs to the node that made it
// and is called from one thread at a time.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {
namespace rinaudiodsp {

constexpr const char* kRinAudioDspLibName = "libkyzains";
constexpr const char* kRinAudioDspCreateSymbol = "CreateRinAudioDsp";

constexpr int kRinConfigDelayEstimation = 100;
constexpr int kRinConfigNoiseSuppression = 102;

// One frame, processed in place: the 16-bit samples, the samples per channel, channels and rate.
struct RinAudioFrame {
  int16_t* data;
  int32_t samples;
  int32_t channels;
  int32_t sampleRate;
};

// The configuration records; what their values mean is the plug-in's business.
struct RinDelayEstConfig {
  int32_t values[4];
};
struct RinAnsConfig {
  int32_t values[5];
};

// The operations sit in this slot order; the reserved slots are not used by the node.
class RinAudioDsp {
 public:
  // Slot 0: prepares the object for the format and the model file; 0, or the plug-in's error code.
  virtual int Init(int sampleRate, int channels, const char* modelPath) = 0;
  // Slot 1: 0, or the plug-in's error code.
  virtual int SetConfig(int configId, const void* config) = 0;
  virtual int Reserved2(void*) { return 0; }
  // Slot 3: one frame in place; the node does not read the result.
  virtual int Process(RinAudioFrame* frame) = 0;
  virtual int Reserved4(void*) { return 0; }
  virtual int Reserved5(void*) { return 0; }
  // Slot 6: frees the object.
  virtual void Release() = 0;

 protected:
  ~RinAudioDsp() = default;
};

typedef RinAudioDsp* (*PfnCreateRinAudioDsp)();

// What the registered plug-in's creation function returns; null (logged) when no plug-in is
// registered or it has no creation function.
RinAudioDsp* CreateRinAudioDsp();

}  // namespace rinaudiodsp
}  // namespace av
}  // namespace nskyz
