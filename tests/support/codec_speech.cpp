/*
 * Makes 16-bit test signals by running speech tools in a shell or by computing a sine, and picks
 * single channels out of them. Speech keeps each rate and channel pair it has made in a map behind
 * a lock, and MakeSpeech does the work on the first request.
 */
#include "support/codec_speech.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "support/command_output.h"

namespace kyz_test {

namespace {

constexpr const char* kSentence = "Voice chat in a game room, twenty milliseconds at a time.";

Pcm MakeSpeech(int rate, int channels) {
  const std::string wav = kyz_test::TempPath("codecs_speech.wav");
  const std::string cmd = "espeak-ng -w '" + wav + "' '" + kSentence + "' && sox -D -R '" + wav + "' -r " +
                          std::to_string(rate) + " -b 16 -e signed-integer -c 1 -t raw - 2>/dev/null";
  const kyz_test::CommandResult r = kyz_test::RunCommand(cmd);
  std::remove(wav.c_str());
  if (r.exitCode != 0) return {};
  Pcm mono(r.out.size() / 2);
  // Samples arrive low byte first. Going through uint8_t keeps a negative char from spreading its
  // sign over the high byte.
  for (size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<int16_t>(static_cast<uint8_t>(r.out[2 * i]) |
                                   (static_cast<uint8_t>(r.out[2 * i + 1]) << 8));
  // rate / 50 samples are 20 ms: at 48000 that is 960, so 2000 samples are cut to 1920.
  mono.resize(mono.size() - mono.size() % static_cast<size_t>(rate / 50));
  if (channels == 1) return mono;
  // Right: the left 1.5 ms later at 70 %.
  const size_t lag = static_cast<size_t>(rate * 3 / 2000);
  // At 48000 the lag is 72 samples, and the right channel is silent until then.
  Pcm stereo(mono.size() * 2);
  for (size_t i = 0; i < mono.size(); ++i) {
    stereo[2 * i] = mono[i];
    stereo[2 * i + 1] = static_cast<int16_t>(i >= lag ? mono[i - lag] * 7 / 10 : 0);
  }
  return stereo;
}

}  // namespace

Pcm Speech(int rate, int channels) {
  static std::mutex lock;
  static std::map<std::pair<int, int>, Pcm> made;
  // Held during synthesis too, since calls in one process share the same wav path. A failed, empty
  // result is also kept.
  std::lock_guard<std::mutex> hold(lock);
  auto key = std::make_pair(rate, channels);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, MakeSpeech(rate, channels)).first;
  return it->second;
}

Pcm Tone(int rate, int channels, double hz, double seconds, double amplitude) {
  // Counts samples per channel. The amplitude must stay within 32767 to fit the sample type.
  const size_t n = static_cast<size_t>(rate * seconds);
  Pcm v(n * static_cast<size_t>(channels));
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

Pcm Channel(const Pcm& pcm, int channels, int channel) {
  Pcm out(pcm.size() / static_cast<size_t>(channels));
  for (size_t i = 0; i < out.size(); ++i) out[i] = pcm[i * channels + channel];
  return out;
}

}  // namespace kyz_test
