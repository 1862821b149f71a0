#include "config/av_config_log.h"

#include <atomic>
#include <cstdarg>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

void AVConfigLogAssert(const char* function, const char* text) {
  AVConfigLogError(function, "AV_ASSERT_MESSAGE %s", text);
}

void AVConfigLogError(const char* function, const char* format, ...) {
  LogWriter* writer = LogWriter::s_logWriter.load(std::memory_order_acquire);
  if (!writer || !writer->IsLevelOn(LOG_LEVEL_ERROR)) return;
  va_list args;
  va_start(args, format);
  writer->WriteLogArgs(LOG_LEVEL_ERROR, "KYZ", kAVConfigValueLogSource, __LINE__, function, format, args);
  va_end(args);
}

}  // namespace av
}  // namespace nskyz
