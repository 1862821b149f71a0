// config_pb: any bytes as a configuration service answer. A refused answer changes nothing; an
// accepted one fills the record, which can be read back. The cache file goes to a private directory.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/i_config_pb_protocol.h"
#include "foundation/log/log_writer.h"
#include "foundation/sched/av_worker_thread_task_schedule.h"

namespace {

// Cache writes still queued at exit must not run while the process tears its statics down, and
// the singletons' own teardown is not what this target checks (leaks per input still are): stop
// the worker, then leave without running the static destructors.
void StopWorkerAtExit() {
  nskyz::av::AVWorkerThreadTaskSchedule* schedule = nullptr;
  if (nskyz::av::AVWorkerThreadTaskSchedule::GetInstance(&schedule)) {
    schedule->StopTask();
    schedule->Release();
  }
  _exit(0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogWriter* writer = LogWriter::GetInstance();
  writer->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE);
  char pattern[] = "/tmp/kyz_fuzz_config_pb_XXXXXX";
  if (mkdtemp(pattern)) writer->SetLogPath(pattern);
  IConfigPBProtocol::GetInstance();
  std::atexit(StopWorkerAtExit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  IConfigPBProtocol* protocol = IConfigPBProtocol::GetInstance();
  const ConfigSysInfoNew before = protocol->GetConfigSysInfoNew();
  const int result =
      protocol->UnpackPBConfigInfo(bytes.empty() ? nullptr : &bytes[0], static_cast<int>(size));
  const ConfigSysInfoNew after = protocol->GetConfigSysInfoNew();
  if (result == 0 && !after.m_bIsFilled) __builtin_trap();
  if (result != 0 && after.m_bIsFilled != before.m_bIsFilled) __builtin_trap();
  return 0;
}
