#include "api/host_text.h"

#include <cstring>

#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "kyz/kyz_limits.h"

namespace nskyz {
namespace av {

namespace {

struct Limit {
  HostText kind;
  size_t maxBytes;
};

constexpr Limit kLimits[] = {
    {HostText::kId, KYZ_MAX_ID_LENGTH},
    {HostText::kHost, KYZ_MAX_HOST_LENGTH},
    {HostText::kLanguage, KYZ_MAX_LANGUAGE_LENGTH},
    {HostText::kPath, KYZ_MAX_PATH_LENGTH},
    {HostText::kJson, KYZ_MAX_JSON_LENGTH},
};

}  // namespace

size_t HostTextLimit(HostText kind) {
  for (const Limit& l : kLimits)
    if (l.kind == kind) return l.maxBytes;
  return 0;
}

bool HostTextFits(const char* text, HostText kind) {
  if (!text) return true;
  const size_t limit = HostTextLimit(kind);
  return strnlen(text, limit + 1) <= limit;
}

int CheckHostTexts(const char* function, std::initializer_list<HostTextArg> args) {
  for (const HostTextArg& a : args) {
    if (HostTextFits(a.text, a.kind)) continue;
    KYZ_LOGE("%s: %s is longer than %zu bytes", function, a.name, HostTextLimit(a.kind));
    return AV_ERR_INVALID_ARGUMENT;
  }
  return 0;
}

}  // namespace av
}  // namespace nskyz
