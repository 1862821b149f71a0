// host_text.h: the length check every text argument from the host passes before the library reads
// or copies it. One table gives each kind of text its limit (include/kyz/kyz_limits.h); the length
// is measured with strnlen up to one byte past the limit, so a text of any size costs the same.
// Threads: any thread.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace nskyz {
namespace av {

enum class HostText { kId, kHost, kLanguage, kPath, kJson };

// The longest text of the kind, in bytes without the NUL.
size_t HostTextLimit(HostText kind);

struct HostTextArg {
  const char* name;  // the argument's name, for the log line
  const char* text;
  HostText kind;
};

// True when the text fits its kind; a null text fits (what null means is the caller's rule).
bool HostTextFits(const char* text, HostText kind);
// 0 when every text fits; else one log line naming the function, the argument and its limit, and
// 1004.
int CheckHostTexts(const char* function, std::initializer_list<HostTextArg> args);

}  // namespace av
}  // namespace nskyz
