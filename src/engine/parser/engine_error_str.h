// engine_error_str.h: rows of an error-text table and the lookup over them.
// Threads: the tables are constant; any thread may look up.
#pragma once

#include <cstdint>

namespace PX {

struct EngineErrorStr_t {
  int32_t code;
  const char* text;
};

// The text of the first of count rows with that code, or null (also for count below 1 or no table).
const char* EngineErrorString(int32_t code, const EngineErrorStr_t* table, int count);

}  // namespace PX
