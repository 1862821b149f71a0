// bi_name_codec.h: text forms of 16-byte identifiers: upper-case hexadecimal in UTF-16, the
// 23-character base-48 hash name, and file names built on either.
// Threads: pure functions. Results: 1 success, 0 failure (the output then unchanged).
#pragma once

#include <cstdint>

namespace nskyz {
namespace av {

struct tag_bi_buf;
struct tag_bi_str;
struct tag_bi_stru16;

constexpr int kBiHashNameChars = 23;
constexpr int kBiIdBytes = 16;
extern const char kBiHashAlphabet[49];

int bi_encode16(const unsigned char* bytes, uint32_t n, tag_bi_stru16& out);
int bi_encode16(const tag_bi_buf& in, tag_bi_stru16& out);
int bi_decode16(const char* text, int n, tag_bi_buf& out);
int bi_decode16(const tag_bi_str& in, tag_bi_buf& out);
int bi_encodehash(const tag_bi_buf& in, tag_bi_str& out);
int bi_decodehash(const tag_bi_stru16& in, tag_bi_buf& out);
// A hash name with a 4-unit suffix back to 32 upper-case hexadecimal digits and the suffix.
int bi_hashname2guidname(const tag_bi_stru16& name, tag_bi_str& out);
// Always 1: names that are not a GUID name are copied unchanged.
int bi_guidname2hashname(const tag_bi_str& name, tag_bi_str& out);

}  // namespace av
}  // namespace nskyz
