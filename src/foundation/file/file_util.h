// file_util.h: small file helpers shared by the log writer, the log collector and the writers of
// recordings and caches.
// Threads: free functions without state; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace nskyz {
namespace av {
namespace util {

// The platform's stream open; null without touching the platform when path or mode is null or empty.
FILE* kyz_fopen(const char* path, const char* mode);

// Opens a stream as kyz_fopen does, except that a file the call creates is made readable and
// writable by its owner only (0600), whatever the umask: logs, recordings and caches hold user ids
// and voices. A file that already exists keeps its mode. Reading modes never create.
FILE* OpenPrivateFile(const char* path, const char* mode);

// Appends the names (without directory) of the regular files of `directory` that match the wildcard
// `pattern`, in directory order. Appends nothing when the directory cannot be opened.
void FindFiles(std::vector<std::string>& out, const std::string& directory, const std::string& pattern);

// Wildcard match of counted texts: "?" matches one character, "*" any run. A "*" in the pattern that
// meets a "*" in the name is taken as an equal character first.
bool SafeFNMatch(const char* pattern, size_t patternLength, const char* name, size_t nameLength);

}  // namespace util
}  // namespace av
}  // namespace nskyz
