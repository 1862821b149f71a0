// The 64-bit id hashes and their 32-bit parts, checked against the Python references in the
// test data folder (hash_reference.py) and against published values.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/hash/blizzard_hash.h"
#include "foundation/hash/kyz_spooky_hash.h"
#include "foundation/hash/murmur3.h"
#include "support/command_output.h"

namespace {

// One line of the reference script's output. The parameter depends on the algorithm: a decimal
// seed for murmur3_32, a type for mpq, two hexadecimal seeds joined by ":" for spooky. The result
// stays text and is compared as lower-case hex without a prefix.
struct RefCase {
  std::string algorithm, parameter, input, result;
};

// The script runs once, on the first call, and later callers share the stored list. If it fails
// the list is empty, which the tests notice only through the number of cases they checked.
const std::vector<RefCase>& ReferenceCases() {
  static const std::vector<RefCase> cases = [] {
    std::vector<RefCase> v;
    const auto r = kyz_test::RunCommand("/usr/bin/python3 " KYZ_TEST_DATA_DIR "/hash_reference.py");
    if (r.exitCode != 0) return v;
    std::istringstream in(r.out);
    RefCase c;
    std::string hexInput;
    // Extraction splits at white space, so the input bytes travel as hex; raw bytes could contain
    // a space or a newline and shift the fields.
    while (in >> c.algorithm >> c.parameter >> hexInput >> c.result) {
      c.input = kyz_test::BytesOfHex(hexInput);
      v.push_back(c);
    }
    return v;
  }();
  return cases;
}

std::string Hex32(uint32_t v) {
  char b[16];
  // The fixed width keeps leading zeros, without which a small hash would not equal the reference
  // text.
  snprintf(b, sizeof b, "%08x", v);
  return b;
}

TEST(IdHash, Murmur3MatchesThePythonReference) {
  int checked = 0;
  for (const auto& c : ReferenceCases()) {
    if (c.algorithm != "murmur3_32") continue;
    const uint32_t seed = static_cast<uint32_t>(std::stoul(c.parameter));
    ASSERT_EQ(Hex32(murmur3_32(c.input.data(), c.input.size(), seed)), c.result)
        << "seed " << seed << " length " << c.input.size();
    ++checked;
  }
  // With an empty or shortened list the loop above would pass without comparing enough, so a
  // minimum count is required.
  EXPECT_GT(checked, 400);
}

TEST(IdHash, Murmur3HashJoinsTheTwoSeedsHighThenLow) {
  const char* text = "open_id_12345";
  const size_t n = strlen(text);
  // Multiplying by 2 to the 32nd moves the hash for seed 97 into the high half; the hash for seed
  // 10163 fills the low half.
  const uint64_t expected =
      uint64_t(murmur3_32(text, n, 97)) * (uint64_t(1) << 32) + murmur3_32(text, n, 10163);
  EXPECT_EQ(murmur3_hash(text, n), expected);
  // Published MurmurHash3_x86_32 values.
  EXPECT_EQ(murmur3_32("", 0, 0), 0u);
  EXPECT_EQ(murmur3_32("", 0, 1), 0x514E28B7u);
  EXPECT_EQ(murmur3_32("Hello, world!", 13, 1234), 0xFAF6CDB3u);
}

TEST(IdHash, MpqHashMatchesThePythonReferenceForEveryType) {
  int checked = 0;
  for (const auto& c : ReferenceCases()) {
    if (c.algorithm != "mpq") continue;
    const int type = std::stoi(c.parameter);
    ASSERT_EQ(Hex32(blizzard_hash_32(c.input.data(), c.input.size(), type)), c.result)
        << "type " << type << " length " << c.input.size();
    ++checked;
  }
  EXPECT_GT(checked, 500);
}

TEST(IdHash, MpqHashIgnoresCaseAndStartsFromItsSeed) {
  EXPECT_EQ(blizzard_hash_32("Some_Open.Id", 12, 0), blizzard_hash_32("SOME_OPEN.ID", 12, 0));
  EXPECT_EQ(blizzard_hash("abc", 3), blizzard_hash("ABC", 3));
  // With no bytes to mix in, the result is the starting value 0x7FED7FED in both halves.
  EXPECT_EQ(blizzard_hash("", 0), 0x7FED7FED7FED7FEDULL);
  // Type 0 gives the high half and type 1 the low half.
  EXPECT_EQ(blizzard_hash("abc", 3),
            uint64_t(blizzard_hash_32("abc", 3, 0)) << 32 | blizzard_hash_32("abc", 3, 1));
}

TEST(IdHash, MpqHashRefusesATypeOutsideTheTable) {
  // A type on either side of the accepted range yields 0, whatever the text.
  EXPECT_EQ(blizzard_hash_32("abc", 3, 5), 0u);
  EXPECT_EQ(blizzard_hash_32("abc", 3, -1), 0u);
}

TEST(IdHash, SpookyShortMatchesThePythonReference) {
  int checked = 0;
  for (const auto& c : ReferenceCases()) {
    if (c.algorithm != "spooky") continue;
    const size_t colon = c.parameter.find(':');
    // Short takes its two seeds through h1 and h2 and returns its two results in the same
    // variables, so both are parsed anew for each case.
    uint64_t h1 = std::stoull(c.parameter.substr(0, colon), nullptr, 16);
    uint64_t h2 = std::stoull(c.parameter.substr(colon + 1), nullptr, 16);
    KyzSpookyHash::Short(c.input.data(), c.input.size(), &h1, &h2);
    // Two numbers of 16 digits, the colon and the terminator take 34 characters.
    char got[40];
    snprintf(got, sizeof got, "%016llx:%016llx", static_cast<unsigned long long>(h1),
             static_cast<unsigned long long>(h2));
    ASSERT_EQ(got, c.result) << "seeds " << c.parameter << " length " << c.input.size();
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

// The first values of the published SpookyHash V2 test program: Hash32 (seed 0, so both seeds 0
// and the low half of the first result) of buf[i] = i + 128 for lengths 0 to 15; below 192 bytes
// the published hash is the short form.
TEST(IdHash, SpookyShortGivesThePublishedTestValues) {
  const uint32_t expected[16] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e,
                                 0x53fe88a1, 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886,
                                 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9};
  unsigned char buf[16];
  for (int i = 0; i < 16; ++i) buf[i] = static_cast<unsigned char>(i + 128);
  for (size_t n = 0; n < 16; ++n) {
    // The seeds must be set back to 0 in each round, because Short has overwritten them with the
    // previous result.
    uint64_t h1 = 0, h2 = 0;
    KyzSpookyHash::Short(buf, n, &h1, &h2);
    EXPECT_EQ(static_cast<uint32_t>(h1), expected[n]) << n;
  }
}

TEST(IdHash, Spooky2HashSeedsFirst10163Then97AndReturnsTheFirstWord) {
  const char* text = "open_id_12345";
  uint64_t h1 = 10163, h2 = 97;
  KyzSpookyHash::Short(text, strlen(text), &h1, &h2);
  EXPECT_EQ(spooky2_hash(text, strlen(text)), h1);
  uint64_t s1 = 97, s2 = 10163;
  KyzSpookyHash::Short(text, strlen(text), &s1, &s2);
  // Swapping the seeds must change the result; otherwise the check above could not tell the right
  // order from the wrong one.
  EXPECT_NE(spooky2_hash(text, strlen(text)), s1);
}

}  // namespace
