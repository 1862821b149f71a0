// net_parameter.h: NetParameter, one set of impairment values the emulator applies.
// Threads: a plain value, passed by copy.
#pragma once

#include <cstdint>
#include <vector>

namespace nskyz {
namespace av {

struct NetParameter {
  uint32_t dwThrottle = 0;     // limit in units of 128 bytes per second; 0 is no limit; low 22 bits used
  uint32_t dwRandomDrop = 0;   // percent dropped at random
  uint32_t dwIntervalNum = 0;  // length of the fixed drop cycle in packets; 0 is off
  std::vector<uint32_t> vecDropNum;  // positions (1 = first) dropped in every cycle
  uint32_t dwJitter = 0;             // ms, range of the random extra delay
  uint32_t dwDelay = 0;              // ms, fixed delay
};

}  // namespace av
}  // namespace nskyz
