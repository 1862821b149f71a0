#include "support/wire_bytes.h"

#include <cstdio>

namespace kyz_test {

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof(buf), "%02x ", c);
    out += buf;
  }
  return out;
}

}  // namespace kyz_test
