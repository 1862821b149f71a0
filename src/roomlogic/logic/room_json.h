// room_json.h: the compact JSON text the room logic hands to the host (events and peer data): no
// spaces, keys in order, a line end after the value.
// Threads: a plain function; any thread.
#pragma once

#include <json/json.h>

#include <string>

inline std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value) + "\n";
}
