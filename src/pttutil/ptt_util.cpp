/*
 * Small stateless helpers: random identifiers through libuuid, file checks and removal through
 * POSIX calls, and a byte filter for text that goes into requests.
 */
#include "pttutil/ptt_util.h"

#include <uuid/uuid.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

bool PTTUtil::GenerateUUID(char* buffer, int size) {
  if (buffer == nullptr || size < 1) {
    KYZ_LOGE("GenerateUUID: no room for the text (size %d)", size);
    return false;
  }
  uuid_t id;
  uuid_generate_random(id);
  char text[kUUIDTextLength + 1] = {};
  uuid_unparse_upper(id, text);
  // A size of 10 leaves room for 9 characters, the first group of 8 and its hyphen; 37 or more
  // takes the full text, and 1 gives an empty string.
  const size_t length = std::min(static_cast<size_t>(size - 1), std::strlen(text));
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  KYZ_LOGI("GenerateUUID  %s", buffer);
  return true;
}

bool PTTUtil::PathFileExit(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link is judged by its target.
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    KYZ_LOGE("[HBNPTT] upload filePath:%s is directory...", path.c_str());
    return false;
  }
  return st.st_size != 0;
}

void PTTUtil::DeleteInternal(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a dangling symbolic link still counts as existing and is
  // removed.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return;
  if (std::remove(path.c_str()) != 0) {
    // Saved at once, because later library calls may overwrite errno.
    const int error = errno;
    KYZ_LOGE("delete error:%s code:%d %s", std::strerror(error), error, path.c_str());
  }
}

std::string url_trim(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Nothing is percent-encoded: "a b%20" becomes "ab20", and the bytes of a multi-byte UTF-8
    // character are dropped.
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~') out += ch;
  }
  return out;
}

}  // namespace av
}  // namespace nskyz
