/*
 * Escapes text byte by byte; both public functions share one loop and differ only in the
 * punctuation they let through.
 */
#include "platform/http/percent_escape.h"

#include <cstring>

namespace nskyz {
namespace platform {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string Escape(const std::string& text, const char* alsoAllowed) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that c >> 4 stays within 0 to 15 for bytes from 0x80 up: 0xC3 gives %C3.
  for (unsigned char c : text) {
    // strchr also finds the terminating zero of alsoAllowed; without the c != 0 test a zero byte
    // would pass unescaped.
    if (IsUnreserved(c) || (c != 0 && std::strchr(alsoAllowed, c) != nullptr)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string PercentEscapeQueryAllowed(const std::string& text) { return Escape(text, "!$&'()*+,;=:@/?"); }

std::string PercentEscapeQueryValue(const std::string& text) { return Escape(text, "!$'()*,:@"); }

}  // namespace platform
}  // namespace nskyz
