// local_config_directory.h: the directory of the local configuration files: the library's settings
// folder ($XDG_CONFIG_HOME/kyz) for the XML level files, the current log directory for the
// role-configuration cache.
// Threads: any thread.
#pragma once

#include <cstddef>
#include <string>

namespace nskyz {
namespace av {

// The buffer size the configuration readers use.
constexpr size_t kLocalConfigDirectoryBytes = 256;

// Writes the directory, ending in "/", and a terminating zero into the buffer. An unknown (empty)
// directory, or one that does not fit with its "/" and the zero, leaves the buffer empty and is
// logged: callers then use no file at all, never a bare name in the working directory.
void GetLocalConfigDirectory(char* buffer, size_t capacity, bool useDefaultLogDir);

// The directory followed by `fileName`, through a buffer of kLocalConfigDirectoryBytes; empty when
// the directory is unknown or too long.
std::string LocalConfigFilePath(const char* fileName, bool useDefaultLogDir);

}  // namespace av
}  // namespace nskyz
