// The default devices' media named by the process's environment.
#include "platform/audio/development_media.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "foundation/log/log_writer.h"
#include "platform/audio/audio_system.h"

namespace vad {
namespace detail {

namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::atomic<AudioObjectID> g_speaker{kAudioObjectUnknown};  // the device writing the file

// The speaker's file gets its final header at exit: a host has no call that would finish it.
void FinishDevelopmentOutput() {
  AudioSystem& s = AudioSystem::Get();
  std::lock_guard<std::mutex> hold(s.lock);
  if (Device* d = s.FindDevice(g_speaker.load())) d->sink.Close();
}

}  // namespace

void ApplyDevelopmentMedia(AudioSystem& s, AudioObjectID mic, AudioObjectID speaker) {
  if (const char* path = Setting(kDevelopmentMicVariable)) {
    std::vector<int16_t> samples;
    uint32_t channels = 1;
    Device* d = s.FindDevice(mic);
    if (d != nullptr && ReadInputWav(path, &samples, &channels)) {
      KYZ_LOGI("virtual audio: the microphone plays %s (%s)", path, kDevelopmentMicVariable);
      d->source.SetMemory(std::move(samples), channels, true);
    } else {
      KYZ_LOGE("virtual audio: %s=%s cannot be played", kDevelopmentMicVariable, path);
    }
  }
  if (const char* path = Setting(kDevelopmentSpeakerVariable)) {
    Device* d = s.FindDevice(speaker);
    if (d != nullptr && d->sink.SetWav(path, d->config.outputChannels, s.clockRate)) {
      KYZ_LOGI("virtual audio: the speaker writes %s (%s)", path, kDevelopmentSpeakerVariable);
      g_speaker = speaker;
      static std::once_flag atExit;
      std::call_once(atExit, [] { std::atexit(FinishDevelopmentOutput); });
    } else {
      KYZ_LOGE("virtual audio: %s=%s cannot be written", kDevelopmentSpeakerVariable, path);
    }
  }
}

}  // namespace detail
}  // namespace vad
