// audio_backend.h: which back end serves audio_platform.h in this process. The virtual device
// (virtual_audio_device.h) needs nothing outside the process; the sound-server back end speaks to
// the system's sound server (PulseAudio, or PipeWire's server of the same protocol) and lists its
// sinks and sources as devices.
//
// The choice is made once, at the first call of a platform audio function (or of
// ActiveAudioBackend): the development setting KYZ_AUDIO_BACKEND forces "pulse" or "virtual";
// without it a sound server that answers within a second is used, and the virtual device otherwise.
// A forced sound server that does not answer leaves the process with no devices until one does.
// Threads: any thread.
#pragma once

namespace vad {

constexpr const char* kAudioBackendVariable = "KYZ_AUDIO_BACKEND";

enum class AudioBackend { kVirtual, kPulse };

AudioBackend ActiveAudioBackend();
const char* AudioBackendName(AudioBackend backend);

}  // namespace vad
