#include "foundation/hash/base64_url.h"

namespace nskyz {
namespace av {

namespace {

constexpr char kBase64UrlEncodeChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*_";
constexpr char kUrlEscapeChar = 'i';
constexpr int kEscapedValueI = 34;  // the escape letter itself

}  // namespace

void getUrlEncodeChars(char** cursor, int value, int& count) {
  if (cursor == nullptr || *cursor == nullptr || value < 0 || value > 63) return;
  char* p = *cursor;
  if (value == kEscapedValueI || value == 62 || value == 63) {
    *p++ = kUrlEscapeChar;
    *p++ = value == kEscapedValueI ? 'a' : (value == 62 ? 'b' : 'c');
    count += 2;
  } else {
    *p++ = kBase64UrlEncodeChars[value];
    count += 1;
  }
  *cursor = p;
}

void encode64_url(const unsigned char* in, int length, char* out, int* outLength) {
  int count = 0;
  if (in != nullptr && out != nullptr && length > 0) {
    char* cursor = out;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
      const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
      getUrlEncodeChars(&cursor, (v >> 18) & 0x3F, count);
      getUrlEncodeChars(&cursor, (v >> 12) & 0x3F, count);
      getUrlEncodeChars(&cursor, (v >> 6) & 0x3F, count);
      getUrlEncodeChars(&cursor, v & 0x3F, count);
    }
    if (length - i == 2) {
      getUrlEncodeChars(&cursor, in[i] >> 2, count);
      getUrlEncodeChars(&cursor, ((in[i] & 0x03) << 4) | (in[i + 1] >> 4), count);
      getUrlEncodeChars(&cursor, (in[i + 1] & 0x0F) << 2, count);
    } else if (length - i == 1) {
      getUrlEncodeChars(&cursor, in[i] >> 2, count);
      getUrlEncodeChars(&cursor, (in[i] & 0x03) << 4, count);
    }
  }
  if (outLength != nullptr) *outLength = count;
}

}  // namespace av
}  // namespace nskyz
