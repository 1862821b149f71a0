// Feeds arbitrary bytes to the voice-file reader as a downloaded file, and to the tagged-data walks:
// every record it hands out must lie inside the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "voicemsg/audio/jv_silk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nskyz::av::JVSilkFile;
  static int fd = memfd_create("silk_file_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

  JVSilkFile file(path, nskyz::av::kSilkUsageRead);
  if (file.openFile()) {
    const double seconds = file.getDuration();
    // Each counted record takes at least 3 bytes after the magic.
    if (seconds * 1000 / 20 > static_cast<double>(size) / 3 + 1) __builtin_trap();
    if (file.readHeader()) {
      if (size > 9) file.setFileOffset(static_cast<float>(data[9] % 4) * 0.02f);
      size_t total = 0;
      for (;;) {
        auto payload = file.readFrame(1);
        if (!payload || payload->empty()) break;
        total += payload->size() + 2;
        if (total + 9 > size) __builtin_trap();  // a payload from beyond the file
      }
    }
    file.closeFile();
  }

  const int ms = nskyz::av::CalculateFileTimeByMs(data, size);
  // A length of -1 makes a record of one byte, the shortest there is.
  if (size < 12 ? ms != 0 : ms / 20 > static_cast<int>(size - 10)) __builtin_trap();
  const double inData = JVSilkFile::getDurationInData(data, size);
  if (inData < 0 || inData * 1000 / 20 > static_cast<double>(size) / 2 + 1) __builtin_trap();
  return 0;
}
