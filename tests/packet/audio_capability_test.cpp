// The engine capability blob: its 106 bytes and the framing check.
#include "packet/audio_capability.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kyztest::Hex;
using kyztest::ToHex;

int Dec(const Bytes& b) { return PX::AudioCapabilityDec(b.data(), static_cast<int>(b.size())); }

TEST(AudioCapability, BlobIsTheEngineTableInOneHundredAndSixBytes) {
  // 106 is a 6-byte head of magic and version, eight entries of 12 bytes and a 4-byte end magic. A
  // new table entry changes this size and the expected bytes below.
  Bytes blob(PX::kAudioCapabilityBlobBytes);
  ASSERT_EQ(106, PX::AudioCapabilityEnc(blob.data()));
  EXPECT_EQ(
      "87 65 43 21 00 02 "
      "00 29 03 20 0F A0 0B B8 00 70 00 A0 "
      "00 2B 02 58 0F A0 05 DC 00 70 00 A0 "
      "00 2E 03 20 0F A0 09 C4 00 70 00 A0 "
      "00 40 09 60 0C 80 09 60 00 70 00 A0 "
      "00 41 09 60 19 00 09 60 00 70 00 A0 "
      "00 42 09 60 19 00 09 60 00 70 00 A0 "
      "00 50 06 40 09 C4 05 DC 00 70 00 A0 "
      "00 51 12 C0 0F A0 05 DC 00 70 00 A0 "
      "12 34 56 78",
      ToHex(blob));
  EXPECT_EQ(0, Dec(blob));
  EXPECT_EQ(-1, PX::AudioCapabilityEnc(nullptr));
}

TEST(AudioCapability, FramingCheckFollowsTheVersionAndLength) {
  struct Case {
    const char* what;
    const char* hex;
    int code;
  };
  // The version sets the entry size: 8 bytes for version 1, 12 for version 2. The end magic must
  // follow the last whole entry, so at 24 bytes it is found at offset 18 and the two bytes after
  // it do not matter. The shortest accepted blob is 10 bytes, head and end magic alone, which is
  // why nine are refused.
  const Case cases[] = {
      {"version 2, one entry", "87 65 43 21 00 02 00 29 03 20 0F A0 0B B8 00 70 00 A0 12 34 56 78", 0},
      {"version 1, one entry", "87 65 43 21 00 01 00 29 03 20 0F A0 0B B8 00 70 12 34 56 78", 0},
      {"version 2, no entry", "87 65 43 21 00 02 12 34 56 78", 0},
      {"version 2, one entry and two stray bytes",
       "87 65 43 21 00 02 00 29 03 20 0F A0 0B B8 00 70 00 A0 12 34 56 78 00 00", 0},
      {"version 2, end magic past the blob", "87 65 43 21 00 02 00 29 03 20 0F A0 0B B8 00 70 00 A0 12 34 56",
       -1},
      {"version 2, wrong end magic", "87 65 43 21 00 02 00 29 03 20 0F A0 0B B8 00 70 00 A0 12 34 56 79", -1},
      {"version 3", "87 65 43 21 00 03 00 29 03 20 0F A0 0B B8 00 70 00 A0 12 34 56 78", -1},
      {"wrong begin magic", "87 65 43 22 00 02 00 29 03 20 0F A0 0B B8 00 70 00 A0 12 34 56 78", -1},
      {"nine bytes", "87 65 43 21 00 02 12 34 56", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, Dec(Hex(c.hex))) << c.what;
  // The length is that of a valid blob, so the refusal here comes from the null pointer.
  EXPECT_EQ(-1, PX::AudioCapabilityDec(nullptr, 106));
}

}  // namespace
