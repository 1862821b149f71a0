#include "apiauth/support/tea_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "foundation/crypto/symmetry_crypt.h"
#include "support/command_output.h"

namespace kyz_auth_test {

namespace {

const std::string kReference = "/usr/bin/python3 " KYZ_SOURCE_DIR "/tests/foundation/data/tea_reference.py";

Bytes g_random;
size_t g_drawn = 0;

void FillFromSequence(unsigned char* out, size_t n) {
  for (size_t i = 0; i < n; ++i, ++g_drawn) out[i] = g_drawn < g_random.size() ? g_random[g_drawn] : 0;
}

}  // namespace

Bytes FromHex(const std::string& hex) { return BytesOf(kyz_test::BytesOfHex(hex)); }

std::string Hex(const Bytes& bytes) {
  return bytes.empty() ? "-" : kyz_test::HexOf(bytes.data(), bytes.size());
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::vector<std::string> RunReference(const std::vector<std::string>& commands) {
  const auto r = kyz_test::RunCommandOnInput(kReference + " batch", kyz_test::JoinLines(commands));
  EXPECT_EQ(r.exitCode, 0);
  return kyz_test::OutputLines(r.out);
}

std::vector<std::string> ReferenceVectors() {
  const auto r = kyz_test::RunCommand(kReference + " vectors");
  EXPECT_EQ(r.exitCode, 0);
  return kyz_test::OutputLines(r.out);
}

ScopedRandomBytes::ScopedRandomBytes(Bytes bytes) {
  g_random = std::move(bytes);
  g_drawn = 0;
  yb_symmetry_set_random_source_for_test(FillFromSequence);
}

ScopedRandomBytes::~ScopedRandomBytes() { yb_symmetry_set_random_source_for_test(nullptr); }

Bytes ScopedRandomBytes::Drawn() const {
  Bytes drawn(g_random.begin(), g_random.begin() + std::min(g_drawn, g_random.size()));
  drawn.resize(g_drawn, 0);
  return drawn;
}

}  // namespace kyz_auth_test
