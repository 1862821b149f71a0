// spsc_byte_ring.h: a byte ring between one producer thread and one consumer thread, without a
// lock: the sound server's callbacks hand samples to the unit clock through it and back.
// Threads: Write from the producer, Read, Discard and Readable from the consumer; Writable from the
// producer; Reset only while neither runs.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace vad {
namespace detail {

class SpscByteRing {
 public:
  void Reset(size_t capacity) {
    m_data.assign(capacity, 0);
    m_read.store(0);
    m_written.store(0);
  }
  size_t Capacity() const { return m_data.size(); }
  size_t Readable() const {
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
  }
  size_t Writable() const {
    return m_data.size() -
           (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
  }
  // Copies in what fits of n bytes (zeros for a null source); the count taken.
  size_t Write(const void* source, size_t n) {
    const size_t written = m_written.load(std::memory_order_relaxed);
    n = std::min(n, Writable());
    const size_t at = written % m_data.size();
    const size_t first = std::min(n, m_data.size() - at);
    Copy(m_data.data() + at, source, 0, first);
    Copy(m_data.data(), source, first, n - first);
    m_written.store(written + n, std::memory_order_release);
    return n;
  }
  // Copies out up to n bytes; the count given.
  size_t Read(void* target, size_t n) {
    const size_t read = m_read.load(std::memory_order_relaxed);
    n = std::min(n, Readable());
    const size_t at = read % m_data.size();
    const size_t first = std::min(n, m_data.size() - at);
    memcpy(target, m_data.data() + at, first);
    memcpy(static_cast<unsigned char*>(target) + first, m_data.data(), n - first);
    m_read.store(read + n, std::memory_order_release);
    return n;
  }
  size_t Discard(size_t n) {
    n = std::min(n, Readable());
    m_read.fetch_add(n, std::memory_order_release);
    return n;
  }

 private:
  static void Copy(unsigned char* to, const void* source, size_t offset, size_t n) {
    if (n == 0) return;
    if (source == nullptr) {
      memset(to, 0, n);
    } else {
      memcpy(to, static_cast<const unsigned char*>(source) + offset, n);
    }
  }
  std::vector<unsigned char> m_data;
  std::atomic<size_t> m_read{0};     // bytes ever read
  std::atomic<size_t> m_written{0};  // bytes ever written
};

}  // namespace detail
}  // namespace vad
