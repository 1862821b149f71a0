// Feeds arbitrary bytes to the node report's backup reader as a file, then parses what it read as
// the node report message it must be before it is sent again. The reader must hand back exactly
// the file's bytes (or nothing), and the parse must end either way.
#include <unistd.h>

#include <sys/mman.h>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "protocol/node_report/node_report_messages.h"
#include "report/av_node_report_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("node_report_backup_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  unsigned char* bytes = nullptr;
  unsigned int length = 0;
  nskyz::av::AVNodeReportMessage::ReadPBFile(&bytes, length, path);
  if ((bytes == nullptr) != (length == 0)) __builtin_trap();
  if (bytes) {
    if (length != size || std::memcmp(bytes, data, size) != 0) __builtin_trap();
    nskyz::av::opensdk::node::report::node_report report;
    (void)report.ParseFromArray(bytes, static_cast<int>(length));
  }
  delete[] bytes;
  return 0;
}
