// The table of the room TCP cutting rule, shared by the rule's own test, the server's cutter and the
// client's framed channel against the loopback server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sigtest {

struct CutCase {
  const char* what;
  std::vector<uint8_t> bytes;  // what arrives on the stream
  enum Outcome { kNothingYet, kPacket, kClose } outcome;
  uint32_t length;  // of the packet, for kPacket
};

inline std::vector<uint8_t> Filled(std::vector<uint8_t> head, size_t total) {
  head.resize(total, 0x5A);
  return head;
}

inline std::vector<CutCase> CutCases() {
  return {
      {"8 bytes give nothing yet", {0x02, 0x00, 0x40, 0, 0, 0, 0, 0}, CutCase::kNothingYet, 0},
      {"0x02 with length 0x0040 gives 64", Filled({0x02, 0x00, 0x40}, 64), CutCase::kPacket, 64},
      {"0x28 with head 20 and body 100 gives 130", Filled({0x28, 0, 0, 0, 20, 0, 0, 0, 100}, 130),
       CutCase::kPacket, 130},
      {"a bad first byte closes", Filled({0x05, 0x00, 0x40}, 64), CutCase::kClose, 0},
      {"a length of 1 MiB closes", Filled({0x28, 0x00, 0x0F, 0xFF, 0xF6, 0, 0, 0, 0}, 64), CutCase::kClose,
       0},
      {"a head and body whose sum wraps 32 bits closes",
       Filled({0x28, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0x20}, 64), CutCase::kClose, 0},
      {"a length below 9 closes", Filled({0x02, 0x00, 0x05}, 16), CutCase::kClose, 0},
  };
}

}  // namespace sigtest
