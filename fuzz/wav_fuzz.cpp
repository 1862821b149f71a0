// Feeds arbitrary bytes to the WAVE reader as a file: it must refuse or read within the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/wave/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("wav_fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  WavReader reader;
  if (!reader.Open(path)) return 0;
  std::vector<short> pcm(4096);
  std::vector<float> flt(4096);
  uint64_t total = 0;
  for (;;) {
    int n = reader.GetBitsPerSample() == 16 ? reader.Read(pcm.data(), 4096) : reader.Read(flt.data(), 4096);
    if (n <= 0) break;
    total += static_cast<uint64_t>(n);
    if (total > reader.GetSampleCount()) __builtin_trap();  // read past the data chunk
  }
  return 0;
}
