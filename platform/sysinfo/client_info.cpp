#include "platform/sysinfo/client_info.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string ReleaseVersion() {
  struct utsname names;
  if (uname(&names) != 0) return ClientInfo::VersionOfRelease("");
  return ClientInfo::VersionOfRelease(names.release);
}

}  // namespace

ClientInfo::ClientInfo() : m_osVersion(ReleaseVersion()) {}

ClientInfo* ClientInfo::GetInstance() {
  static ClientInfo* instance = new ClientInfo();
  return instance;
}

std::string ClientInfo::VersionOfRelease(const char* release) {
  long parts[3] = {0, 0, 0};
  const char* p = release ? release : "";
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') break;
    char* end = nullptr;
    parts[i] = std::strtol(p, &end, 10);
    p = end;
    if (*p != '.') break;
    ++p;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%ld.%ld.%ld", parts[0], parts[1], parts[2]);
  return text;
}
