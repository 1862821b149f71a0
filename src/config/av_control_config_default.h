// av_control_config_default.h: the role configuration compiled into the library, used until a cache
// file or a download gives a usable one: six roles with their audio, video and network parameters.
// Threads: constant text.
#pragma once

namespace nskyz {
namespace av {

// The built-in document as JSON text.
const char* AVControlConfigDefaultText();

}  // namespace av
}  // namespace nskyz
