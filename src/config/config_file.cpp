#include "config/config_file.h"

#include <cstdio>

#include "foundation/file/file_util.h"

namespace nskyz {
namespace av {

ConfigFileRead ReadConfigFile(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  FILE* file = util::kyz_fopen(path.c_str(), "rb");
  if (!file) return ConfigFileRead::kMissing;
  ConfigFileRead result = ConfigFileRead::kOk;
  char chunk[4096];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n > 0) {
      if (out.size() + n > maxBytes) {
        result = ConfigFileRead::kTooLarge;
        break;
      }
      out.append(chunk, n);
    }
    if (n < sizeof chunk) {
      if (std::ferror(file)) result = ConfigFileRead::kFailed;
      break;
    }
  }
  std::fclose(file);
  if (result != ConfigFileRead::kOk) out.clear();
  return result;
}

bool WriteConfigFile(const std::string& path, const char* mode, const std::string& bytes) {
  FILE* file = util::OpenPrivateFile(path.c_str(), mode);
  if (!file) return false;
  const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  bool ok = written == bytes.size();
  if (written > 0 && std::fflush(file) != 0) ok = false;
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

}  // namespace av
}  // namespace nskyz
