// xp_charset.h: GBK, UTF-8 and UTF-16LE conversion through the platform's iconv.
// Threads: reentrant; each conversion opens its own converter.
// GBK and UTF-8 lengths are bytes, UTF-16 lengths are 16-bit units; text need not be terminated.
// A conversion is all or nothing: an invalid or truncated sequence, or a character the target
// cannot hold, gives 0 and leaves the output as it was. Failures are not logged.
#pragma once

#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"
#include "foundation/str/xp_number_text.h"

namespace nskyz {
namespace av {

// String forms: 1 when converted and assigned (the string's length is the converted length), else 0.
int xpgbk2utf16(const char* text, unsigned int length, xp::strutf16& out);
int xputf82utf16(const char* text, unsigned int length, xp::strutf16& out);
int xputf162utf8(const char16_t* text, unsigned int count, xp::strutf8& out);
// out holds GBK bytes.
int xputf162gbk(const char16_t* text, unsigned int count, xp::strutf8& out);

// Buffer forms: *out receives a malloc'ed buffer the caller frees; the result is the number of
// units (UTF-16) or bytes produced, 0 on failure or for a null out. Only the UTF-8 buffer is
// terminated (with a zero byte not counted in the result).
int xpgbk2utf16(const char* text, unsigned int length, char16_t** out);
int xputf82utf16(const char* text, unsigned int length, char16_t** out);
int xputf162utf8(const char16_t* text, unsigned int count, char** out);
int xputf162gbk(const char16_t* text, unsigned int count, char** out);

}  // namespace av
}  // namespace nskyz
