#include "config/av_flags.h"

#include "foundation/str/xp_number_text.h"

namespace nskyz {
namespace av {

uint64_t AVFlags::Parse(const std::string& text) {
  const std::string tail = text.size() > kFlagTextChars ? text.substr(text.size() - kFlagTextChars) : text;
  unsigned long long word = 0;
  // A text with trailing junk keeps the value of its leading digits; the success result is not used.
  xp_str2uint64(tail.c_str(), &word);
  return word;
}

void AVFlags::Update(const std::string& text) { m_word.store(Parse(text), std::memory_order_release); }

}  // namespace av
}  // namespace nskyz
