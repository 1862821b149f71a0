// http_info_parser.h: building a server response head and reading values out of received heads.
// Threads: stateless; every function is reentrant.
#pragma once

#include <cstdint>

#include "foundation/str/strutf16.h"
#include "foundation/str/strutf8.h"

namespace nskyz {
namespace av {

class CHttpInfoParser {
 public:
  // `extra` holds already formatted header lines and is inserted unchanged.
  static xp::strutf8 MakeSvrResHead(unsigned int code, const xp::strutf8& extra, uint64_t total,
                                    bool keepAlive, bool gzip, int64_t rangeStart);
  static xp::strutf8 MakeSvrResHead(unsigned int code, uint64_t total, bool keepAlive, bool gzip,
                                    int64_t rangeStart);

  // 1 when the data holds a complete head. For multipart/form-data, headLen and contentLength then
  // describe the first part's payload (headLen counted from the caller's `start`).
  static int GetHttpHeadInfo(const char* data, unsigned int len, unsigned int& start, unsigned int& headLen,
                             uint64_t& contentLength, xp::strutf8& boundary);

  // The trimmed value of the field `name` (case ignored; the field must follow a line feed).
  static int QueryInfo(const xp::strutf8& head, const char* name, xp::strutf8& value);
  // The value as an unsigned 32-bit number; the conversion's result.
  static int QueryInfo(const xp::strutf8& head, const char* name, unsigned int& number);
  // The first byte position of a "Range" field.
  static int GetRange(const xp::strutf8& head, uint64_t& start);
  // The file name of a "Content-Disposition" field, reduced to its last path component: the name is
  // chosen by the server and must never lead a caller outside its own folder. 0 when there is none,
  // or when nothing but "." or ".." is left.
  static int GetDispositionFileName(const xp::strutf8& head, xp::strutf8& name);
  // The part after the last "\" or "/", or the whole path; 0 for an empty path.
  static int GetPureFileName(const xp::strutf16& path, xp::strutf16& name);
};

}  // namespace av
}  // namespace nskyz
