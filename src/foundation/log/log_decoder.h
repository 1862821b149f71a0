// log_decoder.h: turns the bytes of a log file back into text.
// Threads: pure functions; any thread.
//
// A file holds plain lines, scrambled records (marker 0x7A 0x7B, then the text combined with the key)
// or both, when scrambling was switched while the file was written. A record ends where the next
// marker starts after a line end or after a full-length (cut) line, or where a plain line (one that
// starts with the "MM/" of its time column) follows a line end. A record or line torn by a failed
// write (no line end) ends where a marker begins a text that starts as a record does; what it holds
// is kept, on a line of its own.
#pragma once

#include <cstddef>
#include <string>

namespace nskyz {
namespace av {
namespace util {

// `key` is the 12-character scramble key the file was written with.
std::string DecodeLogBytes(const unsigned char* data, size_t length, const char* key);

// Reads the whole file at `path` and decodes it into *text; false when the file cannot be read.
bool DecodeLogFile(const std::string& path, const char* key, std::string* text);

}  // namespace util
}  // namespace av
}  // namespace nskyz
