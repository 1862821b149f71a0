// Feeds arbitrary bytes to the packet dump reader as a file: the first byte picks the size of the
// buffer records are read into. Every read must stay within that buffer, and rewinding an open file
// must work.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engineos/pyxo_log.h"
#include "packet/fw_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  static int fd = memfd_create("fw_file_fuzz", 0);
  if (fd < 0 || size < 1) return 0;
  const size_t bufferBytes = static_cast<size_t>(data[0]) * 8;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  PX::CFWFile file;
  if (file.OpenRead(path) != 0) return 0;
  std::vector<uint8_t> buffer(bufferBytes);
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t records = 0; records <= size; ++records) {
      int64_t ts = 0;
      uint32_t a = 0;
      uint32_t b = 0;
      const int n = file.Read(buffer.data(), static_cast<int>(buffer.size()), &ts, &a, &b);
      if (n < 0 || static_cast<size_t>(n) > buffer.size()) __builtin_trap();
      if (n == 0 && !buffer.empty()) break;  // the end, a truncated record or an empty one
    }
    if (file.Rewind() != 0) __builtin_trap();
  }
  file.Close();
  return 0;
}
