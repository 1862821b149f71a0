// log_every.h: thins a log line that would repeat with every event: the first event's line is
// written, then every nth one's.
// Threads: Due() and Count() may be called from any thread at once (one relaxed atomic); neither
// locks or allocates, so audio callbacks may use it.
#pragma once

#include <atomic>
#include <cstdint>

namespace nskyz {
namespace av {

class LogEvery {
 public:
  explicit constexpr LogEvery(uint32_t n) : n_(n == 0 ? 1 : n) {}
  LogEvery(const LogEvery&) = delete;
  LogEvery& operator=(const LogEvery&) = delete;

  // Counts one event; true for the 1st, the (n+1)th, the (2n+1)th, ...
  bool Due() { return count_.fetch_add(1, std::memory_order_relaxed) % n_ == 0; }
  // The events counted so far, this one included.
  uint32_t Count() const { return count_.load(std::memory_order_relaxed); }

 private:
  const uint32_t n_;
  std::atomic<uint32_t> count_{0};
};

}  // namespace av
}  // namespace nskyz
