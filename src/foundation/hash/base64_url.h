// base64_url.h: the URL-safe base64 variant whose text holds letters and digits only: values 34,
// 62 and 63 are written as the escapes "ia", "ib" and "ic"; no padding, no terminator.
// Threads: reentrant.
#pragma once

namespace nskyz {
namespace av {

// Encodes `length` bytes into `out` and sets *outLength to the characters written (an escape
// counts two). `out` must hold 8 * ceil(length / 3) characters, the length when every value is an
// escape. A null or negative input writes nothing.
void encode64_url(const unsigned char* in, int length, char* out, int* outLength);

// Writes the character, or escape pair, of one 6-bit value at *cursor and advances the cursor and
// `count` by the characters written. A value outside 0..63 writes nothing.
void getUrlEncodeChars(char** cursor, int value, int& count);

}  // namespace av
}  // namespace nskyz
