/*
 * Writes a random UUID as upper-case text into a caller's buffer, cut to fit and closed with a
 * zero byte.
 */
#include "voicemsg/util/ptt_util.h"

#include <uuid/uuid.h>

#include <algorithm>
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
  // One byte is kept for the terminator: size 10 gives 9 characters, size 1 an empty string.
  const size_t length = std::min(static_cast<size_t>(size - 1), std::strlen(text));
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  KYZ_LOGI("GenerateUUID  %s", buffer);
  return true;
}

}  // namespace av
}  // namespace nskyz
