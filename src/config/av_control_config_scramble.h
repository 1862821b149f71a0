// av_control_config_scramble.h: the byte scramble of the role-configuration cache file: every byte
// goes through one fixed permutation of its bits that is its own inverse, so the same call scrambles
// before writing and unscrambles after reading. It hides the text from casual reading; it protects
// nothing.
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace av {

// The permutation of one byte.
uint8_t AVControlConfigScrambleByte(uint8_t byte);
// Applies the permutation to every byte, in place.
void AVControlConfigScramble(std::string& bytes);

}  // namespace av
}  // namespace nskyz
