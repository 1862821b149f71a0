// sound_server.h: a private PulseAudio server for one test binary, one test or one benchmark, in a temporary
// runtime folder of its own (nothing of the machine's own sound setup is touched), with two null sinks:
// "kyz_speaker" (stereo, shown as "KyzSpeaker", the default sink) and "kyz_mic_feed" (mono, shown as
// "KyzMicFeed"), whose monitor "kyz_mic_feed.monitor" is the default source: what pacat plays into
// the feed is what a capture of the default source hears. Runs as root too (CI does).
// Also the small signal helpers the tests share.
// Threads: the test's thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kyz_test {

class SoundServer {
 public:
  SoundServer() = default;
  ~SoundServer();  // kills the server and removes the folder
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Starts the server and waits (at most 20 s) until pactl gets an answer; false with a message.
  bool Start(std::string* why);
  // SIGKILL, and waits for the process.
  void Kill();
  // For a server that lives as long as the process: its folder goes at exit (the server itself
  // ends with the process).
  void RemoveFolderAtExit();
  // A new server on the same socket.
  bool Restart(std::string* why) {
    Kill();
    return Spawn(why);
  }
  bool Running() const { return m_pid > 0; }
  // "unix:<folder>/native", for PULSE_SERVER.
  std::string Address() const { return "unix:" + m_dir + "/native"; }
  const std::string& Folder() const { return m_dir; }
  // Runs a pulseaudio-utils command (pactl, pacat, parec, pacmd, ...) against this server; its
  // standard output, and its exit code in *code.
  std::string Run(const std::string& command, int* code = nullptr) const;

 private:
  bool Spawn(std::string* why);
  std::string m_dir;
  pid_t m_pid = -1;
};

// 16-bit mono WAV files.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate);
std::vector<int16_t> ReadRawS16(const std::string& path);
// A 1 kHz-free test signal: a rising chirp from 300 Hz to 3 kHz with a slow amplitude swell.
std::vector<int16_t> Chirp(size_t samples, uint32_t rate, double amplitude);
// Power at `hz` as a share of the signal's whole power (a Goertzel filter over all samples).
double ToneShare(const int16_t* samples, size_t n, double hz, uint32_t rate);
// The median over 20 ms frames of the frames' RMS level in dBFS (a gap of silence does not move it).
double MedianFrameLevelDb(const int16_t* samples, size_t n, uint32_t rate);
// Pearson correlation of `reference` with `signal` from `offset` on.
double Correlation(const std::vector<int16_t>& reference, const std::vector<int16_t>& signal, size_t offset);
// The offset in `signal` where `reference` matches best: searched around the signal's onset.
size_t BestOffset(const std::vector<int16_t>& reference, const std::vector<int16_t>& signal);

}  // namespace kyz_test
