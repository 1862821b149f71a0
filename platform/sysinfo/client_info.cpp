#include "platform/sysinfo/client_info.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string ReleaseVersion() {
  struct utsname names;
  if (uname(&names) != 0) return ClientInfo::VersionOfRelease("");
  return ClientInfo::VersionOfRelease(names.release);
}

// What the device identifier is derived for: another program deriving from the same machine id gets
// another value.
constexpr const char kDeviceIdentifierPurpose[] = "kyz voice device identifier v1";
constexpr size_t kMachineIdDigits = 32;

// The machine id of a file, in lower case: 32 hexadecimal digits, then at most a line feed. Anything else (no
// file, an empty one, "uninitialized" during a first boot) is no id.
bool ReadMachineId(const std::string& path, std::string* id) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char text[kMachineIdDigits + 2] = {};
  in.read(text, sizeof text);
  const size_t n = static_cast<size_t>(in.gcount());
  if (n < kMachineIdDigits || n > kMachineIdDigits + 1) return false;
  if (n == kMachineIdDigits + 1 && text[kMachineIdDigits] != '\n') return false;
  for (size_t i = 0; i < kMachineIdDigits; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  id->assign(text, kMachineIdDigits);
  for (char& c : *id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

std::string ExecutableName() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return ClientInfo::BaseName(std::string(path, static_cast<size_t>(n)));
}

}  // namespace

ClientInfo::ClientInfo()
    : m_osVersion(ReleaseVersion()),
      m_deviceIdentifier(DeviceIdentifierFrom(MachineIdFiles())),
      m_packageName(ExecutableName()) {}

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

std::string ClientInfo::DeviceIdentifierFrom(const std::vector<std::string>& idFiles) {
  for (const std::string& path : idFiles) {
    std::string id;
    if (ReadMachineId(path, &id)) return DeviceIdentifierOf(id);
  }
  return std::string();
}

std::string ClientInfo::DeviceIdentifierOf(const std::string& machineId) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool ok = HMAC(EVP_sha256(), machineId.data(), static_cast<int>(machineId.size()),
                       reinterpret_cast<const unsigned char*>(kDeviceIdentifierPurpose),
                       sizeof kDeviceIdentifierPurpose - 1, digest, &length) != nullptr;
  // The first use may come on any thread, a pool thread too: the crypto library's state for this
  // thread is dropped here rather than left in a thread that may outlive nothing to free it.
  ERR_clear_error();
  OPENSSL_thread_stop();
  if (!ok) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string ClientInfo::BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
