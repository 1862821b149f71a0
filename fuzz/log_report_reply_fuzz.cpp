// log_report_reply: any bytes as the log service's answer to the report-info request (either
// uploader) or to the initiative request. The first byte picks the parser. Logging has a folder of
// its own with writing off, so no log file appears there and no window finds logs to upload; the
// colouring file the windows are written to is removed after each input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "foundation/log/log_writer.h"
#include "report/log_reporter.h"
#include "report/log_reporter_for_s3.h"

namespace {
std::string g_folder;
uint64_t FixedNow() { return 1706700000; }
void RemoveFolder() {
  unlink((g_folder + "/divuva_push.config").c_str());
  rmdir(g_folder.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/kyz_log_reply_fuzz_XXXXXX";
  if (!mkdtemp(dir)) abort();
  g_folder = dir;
  atexit(RemoveFolder);
  LogWriter* writer = LogWriter::GetInstance();
  writer->EnableWriteLog(false);
  writer->SetLogPath(g_folder);
  writer->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 17) + 1) return 0;
  static LogReporter* reporter = [] {
    auto* r = new LogReporter();
    r->SetClock(&FixedNow);
    return r;
  }();
  static LogReporterForS3* s3 = [] {
    auto* r = new LogReporterForS3();
    r->SetClock(&FixedNow);
    return r;
  }();
  const unsigned char* body = data + 1;
  const unsigned int length = static_cast<unsigned int>(size - 1);
  switch (data[0] % 3) {
    case 0:
      reporter->HandleReply(LogReporter::kFetching, body, length);
      break;
    case 1:
      reporter->HandleReply(LogReporter::kFetchingInitiative, body, length);
      break;
    default:
      s3->HandleReply(LogReporterForS3::kFetching, body, length);
      break;
  }
  // No window finds a log file, so every reply ends with the uploader idle.
  if (reporter->ReporterState() != LogReporter::kIdle || s3->ReporterState() != LogReporterForS3::kIdle)
    __builtin_trap();
  LogWriter::GetInstance()->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  unlink((g_folder + "/divuva_push.config").c_str());
  return 0;
}
