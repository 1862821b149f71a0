// file_util.h: small file helpers shared by the log writer, the log collector and the writers of
// recordings and caches.
// Threads: free functions without state; any thread may call them.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace nskyz {
namespace av {
namespace util {

// Opens a regular file without ever blocking: a FIFO without a peer, a device or a directory at the
// path would stall the opening thread (the host's, often) or hand back endless data, so the open is
// non-blocking and anything but a regular file is refused (closed again, errno EINVAL; a FIFO with
// no reader gives ENXIO). The descriptor is blocking again once returned. -1 when refused.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0);

// The platform's stream open through OpenRegularFile; null without touching the platform when path
// or mode is null or empty.
FILE* kyz_fopen(const char* path, const char* mode);

// Opens a stream as kyz_fopen does, except that a file the call creates is made readable and
// writable by its owner only (0600), whatever the umask: logs, recordings and caches hold user ids
// and voices. A file that already exists keeps its mode. Reading modes never create.
FILE* OpenPrivateFile(const char* path, const char* mode);

// Writes all n bytes; false when the stream took fewer (a full disk, an I/O error). Every write of
// a file the library makes for a host goes through here, so the fault seam below reaches them all.
bool WriteFully(FILE* stream, const void* data, size_t n);

// Appends n bytes to a stream open for appending, as one record, and flushes them. When that fails
// (a full disk) the file is cut back to where the record began, so no torn record stays for a
// reader, and the stream's buffer and error are cleared. The stream holds nothing unflushed before.
bool AppendWhole(FILE* stream, const void* data, size_t n);

// Flushes a written stream; false when the buffered data did not all reach the file.
bool FlushWritten(FILE* stream);

// Flushes and closes a stream that was written; false when either failed (the data the buffer held
// never reached the disk). The stream is closed in every case.
bool FinishWrittenFile(FILE* stream);

// Test seam, as a disk that fills, for the files opened from now on whose path starts with
// `pathPrefix`: after `budgetBytes` more bytes have passed WriteFully (the write that crosses the
// budget still writes what fits), every WriteFully, FlushWritten and FinishWrittenFile of those
// files fails with errno `error`. A null prefix or a negative budget clears it.
void SetWriteFaultForTest(const char* pathPrefix, long long budgetBytes, int error);

// Appends the names (without directory) of the regular files of `directory` that match the wildcard
// `pattern`, in directory order. Appends nothing when the directory cannot be opened.
void FindFiles(std::vector<std::string>& out, const std::string& directory, const std::string& pattern);

// Wildcard match of counted texts: "?" matches one character, "*" any run. A "*" in the pattern that
// meets a "*" in the name is taken as an equal character first.
bool SafeFNMatch(const char* pattern, size_t patternLength, const char* name, size_t nameLength);

}  // namespace util
}  // namespace av
}  // namespace nskyz
