#include "signalling/base/assert_log.h"

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

bool LogCheckFailed(const char* file, int line, const char* function) {
  LogWriter* writer = LogWriter::s_logWriter.load(std::memory_order_acquire);
  // A check the caller goes on after: level 1 in the file, on the console from print level info.
  if (writer != nullptr && writer->IsLevelOn(LOG_LEVEL_ERROR, LOG_LEVEL_INFO)) {
    writer->WriteLogPrintedAt(LOG_LEVEL_ERROR, LOG_LEVEL_INFO, "KYZ", file, line, function,
                              "AV_ASSERT_NO_MESSAGE Failed %s(%d)", file, line);
  }
  return false;
}

}  // namespace av
}  // namespace nskyz
