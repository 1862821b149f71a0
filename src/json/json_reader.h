// json_reader.h: the reader of every JSON text that comes from outside (replies, frames, peer
// data, files). JsonCpp throws on nesting past its stack limit and recurses once per level, so
// the text is measured first: a text longer than the size limit or nested deeper than the depth
// limit is refused before JsonCpp sees it, and anything JsonCpp still throws becomes a failure.
// Threads: plain functions; any thread.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace nskyz {
namespace av {

enum class JsonReadResult {
  kOk = 0,
  kTooLarge,   // longer than maxBytes
  kTooDeep,    // arrays and objects nested deeper than maxDepth
  kMalformed,  // not one JSON value (a NUL byte anywhere counts), or the reader failed
};

struct JsonReadLimits {
  static constexpr size_t kDefaultMaxBytes = 4u << 20;
  static constexpr int kDefaultMaxDepth = 64;

  size_t maxBytes = kDefaultMaxBytes;
  int maxDepth = kDefaultMaxDepth;  // a scalar is depth 0, "[]" depth 1
  // Strict: RFC 8259 with an object or array at the root and no comments. Otherwise JsonCpp's
  // default reading (comments and trailing commas allowed, any value at the root).
  bool strict = false;
};

// Reads one JSON value from [data, data + size). On anything but kOk `out` is null. Never throws.
JsonReadResult ReadJson(const char* data, size_t size, ::Json::Value* out,
                        const JsonReadLimits& limits = JsonReadLimits()) noexcept;
JsonReadResult ReadJson(const std::string& text, ::Json::Value* out,
                        const JsonReadLimits& limits = JsonReadLimits()) noexcept;

// True when the text reads (as above) and is a JSON object.
bool ReadJsonObject(const std::string& text, ::Json::Value* out,
                    const JsonReadLimits& limits = JsonReadLimits()) noexcept;

// "ok", "too large", "too deep", "malformed": for log lines.
const char* JsonReadResultName(JsonReadResult result) noexcept;

}  // namespace av
}  // namespace nskyz
