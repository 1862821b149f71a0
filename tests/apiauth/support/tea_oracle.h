// tea_oracle.h: what the ticket tests share: byte and hex helpers, the Python TEA reference run over
// a batch of commands, and the cipher's random bytes replaced by a known sequence while a
// ScopedRandomBytes lives. Threads: the test's thread.
#pragma once

#include <string>
#include <vector>

namespace kyz_auth_test {

using Bytes = std::vector<unsigned char>;

Bytes FromHex(const std::string& hex);
// "-" for no bytes, as the reference prints.
std::string Hex(const Bytes& bytes);
Bytes BytesOf(const std::string& text);

// One result line per command line ("encrypt 1 <key> <plain> <random>", "decrypt 1 <key> <cipher>",
// "vectors" is not batchable).
std::vector<std::string> RunReference(const std::vector<std::string>& commands);
// The reference's "vectors" output lines.
std::vector<std::string> ReferenceVectors();

// While it lives, the cipher's random bytes come from `bytes` in order (then zeros); Drawn() tells
// which bytes the cipher took.
class ScopedRandomBytes {
 public:
  explicit ScopedRandomBytes(Bytes bytes);
  ~ScopedRandomBytes();
  ScopedRandomBytes(const ScopedRandomBytes&) = delete;
  ScopedRandomBytes& operator=(const ScopedRandomBytes&) = delete;

  Bytes Drawn() const;
};

}  // namespace kyz_auth_test
