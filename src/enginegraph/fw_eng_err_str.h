// fw_eng_err_str.h: the texts of the engine's result codes, as every engine log line prints them.
// Threads: constant tables; any thread.
#pragma once

#include <cstdint>

#include "foundation/result/av_result_codes.h"

namespace PX {

// The text of code ("Unknown Error" when no table has it); never null.
const char* FWEngErrStr(int code);

}  // namespace PX
