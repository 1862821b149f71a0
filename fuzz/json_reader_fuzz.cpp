// json_reader: any bytes through the reader of outside JSON, with a depth limit, a size limit and
// the strict flag taken from the first two bytes. It never throws; a value it returns respects the
// depth limit, and its compact form reads back under the same limits, and again to the same text.
#include <json/writer.h>

#include <cstdint>
#include <string>

#include "json/json_reader.h"

namespace {

int Depth(const Json::Value& v) {
  if (!v.isArray() && !v.isObject()) return 0;
  int deepest = 0;
  for (const Json::Value& child : v) {
    const int d = Depth(child);
    if (d > deepest) deepest = d;
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  using nskyz::av::JsonReadLimits;
  using nskyz::av::JsonReadResult;
  JsonReadLimits limits;
  limits.maxDepth = data[0] & 0x7F;
  limits.strict = (data[0] & 0x80) != 0;
  limits.maxBytes = data[1] == 0xFF ? JsonReadLimits::kDefaultMaxBytes : size_t{data[1]} * 64;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const size_t length = size - 2;
  Json::Value value;
  const JsonReadResult read = nskyz::av::ReadJson(text, length, &value, limits);
  if (read != JsonReadResult::kOk) {
    if (!value.isNull()) __builtin_trap();
    return 0;
  }
  if (length > limits.maxBytes || Depth(value) > limits.maxDepth) __builtin_trap();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string compact = Json::writeString(writer, value);
  JsonReadLimits again = limits;
  again.maxBytes = compact.size();
  Json::Value reread;
  if (nskyz::av::ReadJson(compact, &reread, again) != JsonReadResult::kOk) __builtin_trap();
  // The writer replaces what is not UTF-8 (which may also reorder keys), so the first trip may
  // change the value; from then on the text stays the same.
  const std::string second = Json::writeString(writer, reread);
  Json::Value third;
  again.maxBytes = second.size();
  if (nskyz::av::ReadJson(second, &third, again) != JsonReadResult::kOk) __builtin_trap();
  if (Json::writeString(writer, third) != second) __builtin_trap();
  return 0;
}
