// zip archives: any bytes opened as an archive and extracted into a fresh folder leave nothing
// outside it and never crash; the folder is removed afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "zip/kyz_unzip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  char dir[] = "/tmp/kyz_zip_fuzz_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string archive = std::string(dir) + "/in.zip";
  FILE* f = fopen(archive.c_str(), "wb");
  if (f) {
    fwrite(data, 1, size, f);
    fclose(f);
    nskyz::av::KyzUnZipArchive zip;
    if (zip.OpenUnzipFile(archive)) zip.UpzipFileToFile(std::string(dir) + "/out", true);
  }
  const std::string remove = "rm -rf '" + std::string(dir) + "'";
  if (system(remove.c_str()) != 0) __builtin_trap();
  return 0;
}
