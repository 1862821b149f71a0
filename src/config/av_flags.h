// av_flags.h: the 64-bit server flag word that the service sends as text in the role configuration
// ("0x" and up to 16 hexadecimal digits). Bit 0x4 allows the network diagnosis of the application
// server host and the per-address route trace; bit 0x8 forces them; the other bits are reserved.
// Threads: the word is one atomic 64-bit value, so a converting thread may update it while other
// threads test bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace nskyz {
namespace av {

class AVFlags {
 public:
  // Only the last characters of a longer text count.
  static constexpr size_t kFlagTextChars = 18;
  static constexpr uint64_t kFlagAllowDiagnosis = 0x4;
  static constexpr uint64_t kFlagForceDiagnosis = 0x8;

  AVFlags() = default;
  explicit AVFlags(uint64_t word) : m_word(word) {}
  AVFlags(const AVFlags& other) : m_word(other.Word()) {}
  AVFlags& operator=(const AVFlags& other) {
    m_word.store(other.Word(), std::memory_order_release);
    return *this;
  }

  // Parses the last 18 characters of the text: leading blanks and one "+" skipped, hexadecimal
  // digits after "0x"/"0X", else decimal digits, up to the first other character. A text without
  // digits gives 0.
  void Update(const std::string& text);
  // Stores `word` and returns the word it replaced.
  uint64_t Exchange(uint64_t word) { return m_word.exchange(word, std::memory_order_acq_rel); }
  bool IsFlagOn(uint64_t mask) const { return (Word() & mask) != 0; }
  uint64_t Word() const { return m_word.load(std::memory_order_acquire); }
  // The word a text parses to, without storing it.
  static uint64_t Parse(const std::string& text);

  bool operator==(const AVFlags& other) const { return Word() == other.Word(); }
  bool operator!=(const AVFlags& other) const { return !(*this == other); }

 private:
  std::atomic<uint64_t> m_word{0};
};

}  // namespace av
}  // namespace nskyz
