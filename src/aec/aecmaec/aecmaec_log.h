// aecmaec_log.h: thinning of the echo canceller's per-call error lines, so that a caller repeating a
// bad call every frame writes one line in kEvery.
// Threads: the counter lives in the instance and shares its one-thread-at-a-time rule.
#pragma once

#include <cstdint>

namespace aecmaec_log {

constexpr uint32_t kEvery = 500;

// True for the first call and every kEvery-th after it.
inline bool Thinned(uint32_t* counter) { return (*counter)++ % kEvery == 0; }

}  // namespace aecmaec_log
