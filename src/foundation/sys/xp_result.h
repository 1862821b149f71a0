// xp_result.h: the result codes of the portability layer. They are the values callers compare with,
// fixed whatever the platform's own errno numbering (a timed-out wait is 60 here, not ETIMEDOUT).
#pragma once

constexpr int kXpOk = 0;
constexpr int kXpErrNoMemory = 12;         // key table full, platform key refused
constexpr int kXpErrBusy = 16;             // trylock: held elsewhere
constexpr int kXpErrExists = 17;           // a hook is already installed
constexpr int kXpErrInvalidArgument = 22;  // null handle, null entry
constexpr int kXpErrReservedKey = 34;      // thread-local key at or above 0x80000000
constexpr int kXpErrTimedOut = 60;         // timed wait ran out
