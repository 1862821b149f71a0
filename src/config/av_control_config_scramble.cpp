#include "config/av_control_config_scramble.h"

namespace nskyz {
namespace av {

namespace {

// Bit pairs exchanged: 0 with 5, 1 with 3, 2 with 6, 4 with 7. Exchanging disjoint pairs is its own
// inverse.
constexpr int kPairs[4][2] = {{0, 5}, {1, 3}, {2, 6}, {4, 7}};

}  // namespace

uint8_t AVControlConfigScrambleByte(uint8_t byte) {
  uint8_t out = 0;
  for (const auto& pair : kPairs) {
    out |= static_cast<uint8_t>(((byte >> pair[0]) & 1u) << pair[1]);
    out |= static_cast<uint8_t>(((byte >> pair[1]) & 1u) << pair[0]);
  }
  return out;
}

void AVControlConfigScramble(std::string& bytes) {
  for (char& c : bytes) c = static_cast<char>(AVControlConfigScrambleByte(static_cast<uint8_t>(c)));
}

}  // namespace av
}  // namespace nskyz
