#include "config/local_config_directory.h"

#include <cstring>

#include "foundation/file/xpio.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

void GetLocalConfigDirectory(char* buffer, size_t capacity, bool useDefaultLogDir) {
  LogWriter* writer = LogWriter::GetInstance();
  // The default is the settings folder under $XDG_CONFIG_HOME, beside nothing of the logs.
  std::string dir = useDefaultLogDir ? util::GetLibraryConfigDir() : writer->GetLogFileDir();
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  if (!buffer || capacity == 0) return;
  if (dir.empty()) {
    buffer[0] = '\0';
    KYZ_LOGE("GetLocalConfigDirectory: no %s log directory, no configuration file is used",
             useDefaultLogDir ? "default" : "current");
    return;
  }
  if (dir.size() + 1 > capacity) {
    buffer[0] = '\0';
    KYZ_LOGE(
        "GetLocalConfigDirectory: directory of %zu characters does not fit %zu bytes, no configuration "
        "file is used",
        dir.size(), capacity);
    return;
  }
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
}

std::string LocalConfigFilePath(const char* fileName, bool useDefaultLogDir) {
  char dir[kLocalConfigDirectoryBytes] = {0};
  GetLocalConfigDirectory(dir, sizeof dir, useDefaultLogDir);
  if (dir[0] == '\0') return std::string();
  return std::string(dir) + fileName;
}

}  // namespace av
}  // namespace nskyz
