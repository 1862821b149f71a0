#include "json/json_reader.h"

#include <json/reader.h>

#include <memory>

namespace nskyz {
namespace av {

namespace {

// The deepest nesting of [ and { outside strings (and outside comments when they are allowed),
// stopping as soon as it passes `limit`. Sets `nul` when the text holds a NUL byte.
int NestingDepth(const char* p, const char* end, bool comments, int limit, bool* nul) {
  int depth = 0;
  int deepest = 0;
  *nul = false;
  while (p < end) {
    const char c = *p++;
    switch (c) {
      case '\0':
        *nul = true;
        return deepest;
      case '"':
        while (p < end && *p != '"') {
          if (*p == '\0') {
            *nul = true;
            return deepest;
          }
          if (*p == '\\' && p + 1 < end) ++p;
          ++p;
        }
        if (p < end) ++p;
        break;
      case '/':
        if (!comments || p >= end) break;
        if (*p == '/') {
          while (p < end && *p != '\n' && *p != '\r') ++p;
        } else if (*p == '*') {
          ++p;
          while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) ++p;
          p = p + 1 < end ? p + 2 : end;
        }
        break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > limit) return deepest;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

// Headroom between our depth limit and JsonCpp's own, which counts the root as a level too.
constexpr int kStackLimitMargin = 4;

}  // namespace

JsonReadResult ReadJson(const char* data, size_t size, ::Json::Value* out,
                        const JsonReadLimits& limits) noexcept {
  try {
    *out = Json::Value();
    if (size > limits.maxBytes) return JsonReadResult::kTooLarge;
    if (data == nullptr && size != 0) return JsonReadResult::kMalformed;
    const char* end = data + size;
    bool nul = false;
    const int maxDepth = limits.maxDepth < 0 ? 0 : limits.maxDepth;
    if (NestingDepth(data, end, !limits.strict, maxDepth, &nul) > maxDepth) return JsonReadResult::kTooDeep;
    if (nul) return JsonReadResult::kMalformed;

    Json::CharReaderBuilder builder;
    if (limits.strict) Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = maxDepth + kStackLimitMargin;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(data, end, out, &errors)) return JsonReadResult::kOk;
  } catch (...) {
    // JsonCpp reports its limits by throwing, and allocation may fail; either way no value.
  }
  try {
    *out = Json::Value();
  } catch (...) {
  }
  return JsonReadResult::kMalformed;
}

JsonReadResult ReadJson(const std::string& text, ::Json::Value* out, const JsonReadLimits& limits) noexcept {
  return ReadJson(text.data(), text.size(), out, limits);
}

bool ReadJsonObject(const std::string& text, ::Json::Value* out, const JsonReadLimits& limits) noexcept {
  if (ReadJson(text, out, limits) != JsonReadResult::kOk) return false;
  if (out->isObject()) return true;
  *out = Json::Value();
  return false;
}

const char* JsonReadResultName(JsonReadResult result) noexcept {
  switch (result) {
    case JsonReadResult::kOk:
      return "ok";
    case JsonReadResult::kTooLarge:
      return "too large";
    case JsonReadResult::kTooDeep:
      return "too deep";
    case JsonReadResult::kMalformed:
      return "malformed";
  }
  return "malformed";
}

}  // namespace av
}  // namespace nskyz
