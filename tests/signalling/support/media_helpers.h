// What the media tests build and wait for: media payloads with their 6-byte head, the journal line
// RecordingSink writes for a stream packet, and a bounded wait for another thread's work.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sigtest {

// The media head (time stamp little-endian, type, 1) and filler up to `bytes`.
inline std::vector<uint8_t> MediaPayload(uint32_t timeStamp, uint8_t type, size_t bytes = 40,
                                         uint8_t fill = 0x5A) {
  std::vector<uint8_t> p(bytes < 6 ? 6 : bytes, fill);
  for (int i = 0; i < 4; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(timeStamp >> (8 * i));
  p[4] = type;
  p[5] = 1;
  p.resize(bytes);
  return p;
}

// RecordingSink's line for a stream packet of `tiny`.
inline std::string StreamLine(uint64_t tiny, uint8_t type, uint32_t seq, bool audio) {
  char text[96];
  snprintf(text, sizeof text, "stream 0x%llX type %u seq %u %s", static_cast<unsigned long long>(tiny), type,
           seq, audio ? "audio" : "queued");
  return text;
}

// Waits for a condition another thread makes true; only a hang turns into a failure.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace sigtest
