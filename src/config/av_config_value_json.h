// av_config_value_json.h: conversion between a configuration value and a JsonCpp value.
// JSON to value: integers keep their low 32 bits, integral doubles are clamped to the Int32 range,
// other doubles stay doubles; JSON null, empty objects and empty arrays are omitted (arrays become
// Objects with "index%03d" members). Value to JSON: null members and Objects without a written member
// are omitted; arrays are written as objects with their index names.
// The converters add members to an Object target and replace a scalar one; callers pass a fresh null.
// Threads: any thread, on values that thread owns.
#pragma once

#include <json/json.h>

#include <string>

#include "config/av_config_value.h"

namespace nskyz {
namespace av {
namespace Json {

using Value = ::Json::Value;

void JsonValueToAVConfigValue(Value& source, AVConfigValue& target);
void AVConfigValueToJsonValue(AVConfigValue& source, Value& target);

// JsonCpp's reader with comments allowed; false (and `out` null) for text that does not parse.
bool ParseJsonText(const std::string& text, Value& out);
// JsonCpp's compact writer: no white space outside strings.
std::string WriteCompactJson(const Value& value);

}  // namespace Json
}  // namespace av
}  // namespace nskyz
