// sox_wav.h: WAV files for the players' tests, written by sox from samples the test chooses, and
// read back through sox, so that neither side of a check is our own WAV code.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/command_output.h"

namespace kyz_test {

// A 16-bit PCM WAV of the samples (interleaved); bits other than 16 let sox re-quantise. True when
// sox made it.
inline bool MakeWav(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels,
                    int bits = 16) {
  const std::string raw = path + ".raw";
  {
    std::ofstream f(raw, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  }
  const std::string cmd = "sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " +
                          std::to_string(channels) + " '" + raw + "' -b " + std::to_string(bits) + " '" +
                          path + "' 2>&1";
  const CommandResult r = RunCommand(cmd);
  unlink(raw.c_str());
  return r.exitCode == 0;
}

// The 16-bit samples of a WAV file as sox reads them; empty when sox cannot.
inline std::vector<int16_t> ReadWavWithSox(const std::string& path) {
  const CommandResult r = RunCommand("sox '" + path + "' -t raw -e signed -b 16 - 2>/dev/null");
  std::vector<int16_t> out(r.out.size() / 2);
  if (!out.empty()) memcpy(out.data(), r.out.data(), out.size() * 2);
  return out;
}

// Samples 0, 1, 2, ... (wrapping), so every frame tells where in the file it came from.
inline std::vector<int16_t> Ramp(int n, int first = 0) {
  std::vector<int16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(first + i);
  return v;
}

// Polls until the predicate holds; false after the limit (a generous one, as on a machine loaded on
// every core: the players' threads are woken by their callbacks, this only bounds a broken build).
inline bool WaitUntil(const std::function<bool()>& pred, int limitMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kyz_test
