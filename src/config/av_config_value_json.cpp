#include "config/av_config_value_json.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>

#include "json/json_reader.h"

namespace nskyz {
namespace av {
namespace Json {

namespace {

// JsonCpp's own asInt refuses (throws) outside the Int32 range; these keep the low 32 bits of an
// integer and clamp an integral double.
int32_t IntegralToInt32(const Value& v) {
  switch (v.type()) {
    case ::Json::intValue:
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.asLargestInt())));
    case ::Json::uintValue:
      return static_cast<int32_t>(static_cast<uint32_t>(v.asLargestUInt()));
    default: {
      const double d = v.asDouble();
      if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
      }
      if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
      }
      return static_cast<int32_t>(d);
    }
  }
}

}  // namespace

void JsonValueToAVConfigValue(Value& source, AVConfigValue& target) {
  if (source.isIntegral()) {
    target = AVConfigValue(static_cast<int>(IntegralToInt32(source)));
  } else if (source.isDouble()) {
    target = AVConfigValue(source.asDouble());
  } else if (source.isBool()) {
    target = AVConfigValue(source.asBool());
  } else if (source.isString()) {
    target = AVConfigValue(source.asString());
  } else if (source.isObject()) {
    for (const std::string& name : source.getMemberNames()) {
      if (!source.isMember(name)) continue;
      Value member = source.get(name, Value::nullSingleton());
      if (member.isNull()) continue;
      AVConfigValue converted;
      JsonValueToAVConfigValue(member, converted);
      if (converted.type != AVConfigValueType_Null) target[name] = converted;
    }
  } else if (source.isArray()) {
    for (::Json::ArrayIndex i = 0; i < source.size(); ++i) {
      Value element = source.get(i, Value::nullSingleton());
      if (element.isNull()) continue;
      AVConfigValue converted;
      JsonValueToAVConfigValue(element, converted);
      if (converted.type != AVConfigValueType_Null) target[static_cast<unsigned int>(i)] = converted;
    }
  }
}

void AVConfigValueToJsonValue(AVConfigValue& source, Value& target) {
  switch (source.type) {
    case AVConfigValueType_Boolean:
      target = Value(source.AsBoolean());
      break;
    case AVConfigValueType_String:
      target = Value(source.AsString());
      break;
    case AVConfigValueType_Int32:
      target = Value(source.AsInt32());
      break;
    case AVConfigValueType_Double:
      target = Value(source.AsDouble());
      break;
    case AVConfigValueType_Object:
      ForEachNonNullMember(source, [&](const std::string& name, AVConfigValue& member) {
        Value converted;
        AVConfigValueToJsonValue(member, converted);
        if (converted.isNull()) return;
        // JsonCpp refuses members on a scalar or an array.
        if (!target.isObject()) target = Value(::Json::objectValue);
        target[name] = converted;
      });
      break;
    case AVConfigValueType_Null:
      break;
  }
}

bool ParseJsonText(const std::string& text, Value& out) {
  return ReadJson(text, &out) == JsonReadResult::kOk;
}

std::string WriteCompactJson(const Value& value) {
  ::Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return ::Json::writeString(builder, value);
}

}  // namespace Json
}  // namespace av
}  // namespace nskyz
