// assert_log.h: the failed-check line of the room signalling and the room logic. A failed check is
// logged ("AV_ASSERT_NO_MESSAGE Failed <file>(<line>)", level 1) and the caller goes on with its
// failure value; nothing aborts.
// Threads: any thread.
#pragma once

namespace nskyz {
namespace av {

// Writes the failed-check line for the given source position; always false.
bool LogCheckFailed(const char* file, int line, const char* function);

}  // namespace av
}  // namespace nskyz

// Logs the failed-check line for the current source position.
#define KYZ_ASSERT_FAILED() ::nskyz::av::LogCheckFailed(__FILE__, __LINE__, __FUNCTION__)

// Evaluates to `cond`; logs the failed-check line when it is false.
#define KYZ_CHECK(cond) ((cond) ? true : KYZ_ASSERT_FAILED())
