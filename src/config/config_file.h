// config_file.h: whole-file reads and writes of the configuration files (the XML level files, the
// role-configuration cache and the client-configuration cache).
// Threads: any thread; the functions keep no state.
#pragma once

#include <cstddef>
#include <string>

namespace nskyz {
namespace av {

enum class ConfigFileRead {
  kOk,
  kMissing,   // the file cannot be opened
  kTooLarge,  // longer than the cap: nothing is read
  kFailed,    // a read error
};

// Reads the whole file into `out` when it holds at most `maxBytes` bytes.
ConfigFileRead ReadConfigFile(const std::string& path, size_t maxBytes, std::string& out);
// Creates or truncates the file with `mode` ("wb", "wb+") and writes every byte, flushing when
// anything was written; false when it cannot be opened or written. A file it creates is the owner's
// only (0600): the caches hold the user's configuration.
bool WriteConfigFile(const std::string& path, const char* mode, const std::string& bytes);

}  // namespace av
}  // namespace nskyz
