// ptt_util.h: PTTUtil, helpers shared by the voice messages and the room client.
// Threads: any thread.
#pragma once

#include <string>

namespace nskyz {
namespace av {

class PTTUtil {
 public:
  // The length of a UUID text without its terminator.
  static constexpr int kUUIDTextLength = 36;

  // Writes a new random UUID in its canonical text form (36 characters, upper-case hexadecimal
  // digits in groups of 8-4-4-4-12) into `buffer`, cut to `size` - 1 characters and terminated.
  // False, with the buffer untouched, for a null buffer or a size below 1.
  static bool GenerateUUID(char* buffer, int size);
  // True when the path names an existing file that is not a directory and is not empty.
  static bool PathFileExit(const std::string& path);
  // Removes the file when it exists; a failed removal is logged.
  static void DeleteInternal(const std::string& path);
};

// Keeps ASCII letters, digits and "-._~", drops every other byte (the query values of the service
// requests; the log reports share it).
std::string url_trim(const std::string& text);

}  // namespace av
}  // namespace nskyz
