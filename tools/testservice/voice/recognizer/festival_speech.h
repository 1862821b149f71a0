// festival_speech.h: text spoken by festival's HTS voice (US English, female), at 16 kHz mono, as
// PCM or as a voice file coded with the library's SILK encoder.
// The text reaches festival as a text file, never as a command; festival runs as a child process
// with a bound on its run time.
// Threads: no shared state; several may run at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace testservice {

struct SpeechOptions {
  // Speaking rate: 1 is the voice's own; 1.5 speaks half as fast again, 0.6 slower.
  float rate = 1.0f;
  // The bound on festival's run time, in seconds.
  int timeoutS = 120;
};

// True when festival and the HTS voice are installed.
bool SpeechSynthesisAvailable();

// The text spoken at 16 kHz mono. False with `error` set when festival cannot run, fails or
// produces no audio.
bool SynthesizeSpeech(const std::string& text, std::vector<int16_t>* pcm16k, std::string* error = nullptr,
                      const SpeechOptions& options = {});
// The same coded into a voice file at `path`.
bool SynthesizeVoiceFile(const std::string& text, const std::string& path, std::string* error = nullptr,
                         const SpeechOptions& options = {});

}  // namespace testservice
}  // namespace nskyz
