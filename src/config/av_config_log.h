// av_config_log.h: the log lines of the configuration value and its role check, which name their own
// source file in the log rather than the build path.
// Threads: any thread.
#pragma once

namespace nskyz {
namespace av {

// The source text the value's lines carry.
constexpr const char* kAVConfigValueLogSource = "client/Config/av_config_value";

// "AV_ASSERT_MESSAGE <text>" at level 1, with `function` as the function name.
void AVConfigLogAssert(const char* function, const char* text);
// One printf-style line at level 1 with `function` as the function name.
void AVConfigLogError(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace av
}  // namespace nskyz
