// deep_json.h: JSON nested past every reader's limit, the text that once aborted the host.
#pragma once

#include <string>

namespace kyz_test {

// `depth` arrays inside one another around a 0; 1,001 deep is 2,003 bytes.
inline std::string DeepJson(int depth = 1001) {
  return std::string(static_cast<size_t>(depth), '[') + "0" + std::string(static_cast<size_t>(depth), ']');
}

// `depth` objects inside one another ({"a":{"a":...}}), for readers that want an object at the root.
inline std::string DeepJsonObject(int depth = 1001) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += "{\"a\":";
  s += "0";
  s += std::string(static_cast<size_t>(depth), '}');
  return s;
}

}  // namespace kyz_test
