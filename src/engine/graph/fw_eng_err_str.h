// fw_eng_err_str.h: the texts of the engine's result codes, as every engine log line prints them.
// Threads: constant tables; any thread.
#pragma once

#include <cstdint>

namespace PX {

// Engine results: 0 success, -1 the generic failure, codes with the high bit set the failures below.
constexpr int kFWErrOutOfMemory = static_cast<int>(0x80000000u);
constexpr int kFWErrNullPointer = static_cast<int>(0x80000001u);  // also a missing graph or node
constexpr int kFWErrInvalidArgument = static_cast<int>(0x80000002u);
constexpr int kFWErrBuildTopo = static_cast<int>(0x80000003u);
constexpr int kFWErrStartEngine = static_cast<int>(0x80000004u);
constexpr int kFWErrStopEngine = static_cast<int>(0x80000005u);
constexpr int kFWErrItemNotFound = static_cast<int>(0x80000006u);
constexpr int kFWErrCreateAudioCapture = static_cast<int>(0x80010000u);
constexpr int kFWErrCreateAudioRenderer = static_cast<int>(0x80010003u);

// The text of code ("Unknown Error" when no table has it); never null.
const char* FWEngErrStr(int code);

}  // namespace PX
