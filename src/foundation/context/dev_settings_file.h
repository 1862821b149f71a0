// dev_settings_file.h: the development settings file, named by the host process's environment
// variable KYZ_DEV_SETTINGS_FILE and read once into the settings store when the store is made: the
// loopback test service writes one with the host names and ports of its roads, so that a host in
// another process reaches them. Without the variable nothing is read.
// Threads: plain functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nskyz {
namespace av {

class UserConfigManager;

constexpr const char* kDevSettingsFileVariable = "KYZ_DEV_SETTINGS_FILE";
// A few dozen short lines; a larger file is no settings file.
constexpr size_t kMaxDevSettingsFileBytes = 16 * 1024;

// Applies "key=value" lines to the store: the deployment's host names ("Host.Default.App" and the
// like; a host name or address with an optional ":port") and the speech connections' ports
// ("Asr.Port.DefaultRegion", "Asr.Port.OtherRegion", "PttStream.Port"; 1 to 65535). Empty lines and
// lines starting with '#' are skipped. Anything else (an unknown key, a line without '=', a value
// of the wrong form) is left out and described in `notes`. The number of settings applied.
size_t ApplyDevSettings(const std::string& text, UserConfigManager* store, std::vector<std::string>* notes);

// Reads the file the variable names (a regular file of at most kMaxDevSettingsFileBytes) into the
// store, logging what it applied and what it left out; a file that cannot be used is ignored with a
// log line. Nothing without the variable.
void LoadDevSettingsFromEnvironment(UserConfigManager* store);

}  // namespace av
}  // namespace nskyz
