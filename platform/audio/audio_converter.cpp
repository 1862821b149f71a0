// The sample converters of the virtual device: packed float32 <-> packed int16.
#include <cstring>
#include <mutex>
#include <set>

#include "platform/audio/audio_system.h"

using vad::detail::AudioSystem;

// Set once by AudioConverterNew and not changed afterwards. The byte counts are per sample, not
// per frame: 4 for float and 2 for int16, so a conversion needs no channel count.
struct OpaqueAudioConverter {
  bool sourceFloat;
  bool destinationFloat;
  uint32_t sourceBytes;
  uint32_t destinationBytes;
};

namespace {

// Handles are checked before use, so a disposed converter answers '!hnd' instead of being read.
std::mutex g_converterLock;  // guards g_converters
// Call with g_converterLock held. The set is allocated once and never deleted, so a converter call
// made while static objects are destroyed at exit still finds it.
std::set<AudioConverterRef>& Converters() {
  static std::set<AudioConverterRef>* converters = new std::set<AudioConverterRef>();
  return *converters;
}

}  // namespace

OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                           const AudioStreamBasicDescription* destination, AudioConverterRef* converter) {
  if (source == nullptr || destination == nullptr || converter == nullptr) return kAudioStatusBadParameter;
  *converter = nullptr;
  if (OSStatus f = AudioSystem::Get().script.Check("AudioConverterNew", vad::kAny, vad::kAny)) return f;
  const uint32_t inFrame = vad::detail::ClientBytesPerFrame(*source);
  const uint32_t outFrame = vad::detail::ClientBytesPerFrame(*destination);
  // Only the sample type may differ between the two formats: nothing here resamples or remixes. A
  // frame size of 0 counts as a format that can't be converted.
  if (inFrame == 0 || outFrame == 0 || source->sampleRate != destination->sampleRate ||
      source->channelsPerFrame != destination->channelsPerFrame) {
    return kAudioStatusUnsupportedFormat;
  }
  const bool inFloat = vad::detail::IsFloatFormat(*source);
  const bool outFloat = vad::detail::IsFloatFormat(*destination);
  AudioConverterRef c = new OpaqueAudioConverter{inFloat, outFloat, inFloat ? 4u : 2u, outFloat ? 4u : 2u};
  std::lock_guard<std::mutex> hold(g_converterLock);
  Converters().insert(c);
  *converter = c;
  return kAudioStatusOk;
}

OSStatus AudioConverterConvertBuffer(AudioConverterRef converter, uint32_t inputSize, const void* input,
                                     uint32_t* outputSize, void* output) {
  if (input == nullptr || outputSize == nullptr || output == nullptr) return kAudioStatusBadParameter;
  if (OSStatus f = AudioSystem::Get().script.Check("AudioConverterConvertBuffer", vad::kAny, vad::kAny))
    return f;
  std::lock_guard<std::mutex> hold(g_converterLock);
  // The lock stays held until the samples are written, so AudioConverterDispose on another thread
  // can't free the converter in the middle of a conversion.
  if (Converters().count(converter) == 0) return kAudioStatusBadHandle;
  const OpaqueAudioConverter& c = *converter;
  const uint32_t samples = inputSize / c.sourceBytes;
  // Computed in 64 bits because int16 to float doubles the size and could wrap a uint32_t. For
  // example, 960 bytes of float are 240 samples and need 480 bytes of int16; room for 479 is
  // refused and *outputSize keeps its value.
  const uint64_t needed = static_cast<uint64_t>(samples) * c.destinationBytes;
  if (needed > *outputSize) return kAudioStatusBadParameter;
  // One loop per direction: the converters run on every period of the device thread.
  if (c.sourceFloat == c.destinationFloat) {
    // With equal types the samples are only moved, and memmove lets input and output overlap.
    memmove(output, input, static_cast<size_t>(samples) * c.sourceBytes);
  } else if (c.sourceFloat) {
    const float* in = static_cast<const float*>(input);
    int16_t* out = static_cast<int16_t*>(output);
    for (uint32_t i = 0; i < samples; ++i) out[i] = vad::detail::FloatToInt16(in[i]);
  } else {
    const int16_t* in = static_cast<const int16_t*>(input);
    float* out = static_cast<float*>(output);
    for (uint32_t i = 0; i < samples; ++i) out[i] = vad::detail::Int16ToFloat(in[i]);
  }
  *outputSize = static_cast<uint32_t>(needed);
  return kAudioStatusOk;
}

OSStatus AudioConverterDispose(AudioConverterRef converter) {
  std::lock_guard<std::mutex> hold(g_converterLock);
  // A second dispose of the same handle finds nothing to erase and stops here, before the delete.
  if (Converters().erase(converter) == 0) return kAudioStatusBadHandle;
  delete converter;
  return kAudioStatusOk;
}
