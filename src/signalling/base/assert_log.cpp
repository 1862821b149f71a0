#include "signalling/base/assert_log.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

bool LogCheckFailed(const char* file, int line, const char* function) {
  LogWriter* writer = LogWriter::s_logWriter.load(std::memory_order_acquire);
  if (writer != nullptr && writer->IsLevelOn(LOG_LEVEL_ERROR)) {
    writer->WriteLog(LOG_LEVEL_ERROR, "KYZ", file, line, function, "AV_ASSERT_NO_MESSAGE Failed %s(%d)", file,
                     line);
  }
  return false;
}

}  // namespace av
}  // namespace nskyz
