// Feeds arbitrary bytes as a file to the dump table's WAV header reader: it must accept or refuse
// within the file, and leave the table usable.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "dsp/dump/jdsp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("jdsp_wavhead_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int channels = 0, rate = 0, bits = 0;
  const int r = KYZ_freadwavhead(&channels, &rate, &bits, path);
  if (r != 0 && r != 1 && r != 2 && r != 5 && r != 6 && r != 7) __builtin_trap();
  if (r == 0) {
    int16_t samples[256];
    while (KYZ_fread_JDSP(samples, 2, 256, path) == 256) {
    }
  }
  KYZ_fclose_JDSP(path);
  return 0;
}
