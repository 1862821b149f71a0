// xp_number_text.h: strict number parsing, 64-bit number formatting and small text helpers.
// Threads: reentrant.
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

// Parse the whole text as one number: leading and trailing spaces, one sign ("-" only for the
// signed forms), decimal digits or "0x"/"0X" and hexadecimal digits. True when nothing else is in
// the text and the number fits. *out is set to 0 first; after an overflow it holds the digits'
// value wrapped to its width, after an invalid character the value read before it.
// A text of spaces only, a lone sign or "0x" without digits gives true with 0; null or empty false.
bool xp_str2int(const char* text, int* out);
bool xp_str2uint32(const char* text, unsigned int* out);
bool xp_str2int64(const char* text, long long* out);
bool xp_str2uint64(const char* text, unsigned long long* out);

// *text receives a malloc'ed 21-byte buffer with the decimal text (the caller frees it) and
// *length its length. 1, or 0 when an output pointer is null.
int xp_int642str(long long value, char** text, int* length);
int xp_uint642str(unsigned long long value, char** text, int* length);

// 1 when every character is "0" to "9" (also for the empty text), else 0 (also for null).
int xp_isalldigit(const char* text);
// Units before the terminator; 0 for null.
unsigned int xp_strlen(const char16_t* text);

long long xp_strtoll(const char* text, char** end, int base);
unsigned long long xp_strtoull(const char* text, char** end, int base);

}  // namespace av
}  // namespace nskyz
