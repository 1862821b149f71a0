// percent_escape.h: percent-escaping of URL text with the query's allowed character set.
// Threads: reentrant.
#pragma once

#include <string>

namespace nskyz {
namespace platform {

// Every byte outside the letters, digits and "-._~!$&'()*+,;=:@/?" becomes "%" and two upper-case
// hexadecimal digits (so "%" itself, spaces, "#" and non-ASCII bytes are escaped).
std::string PercentEscapeQueryAllowed(const std::string& text);

// Escapes one query value: as above, but "&", "=", "+", "?", "/", "#" and ";" are escaped too, so the
// value cannot end its parameter or start another.
std::string PercentEscapeQueryValue(const std::string& text);

}  // namespace platform
}  // namespace nskyz
