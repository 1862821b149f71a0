// system_random.h: 32-bit random values from the system's random source.
// Threads: any thread.
#pragma once

#include <cstdint>

namespace nskyz {
namespace platform {

uint32_t SystemRandom32();

}  // namespace platform
}  // namespace nskyz
