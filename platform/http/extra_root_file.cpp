#include "platform/http/extra_root_file.h"

#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

namespace nskyz {
namespace platform {

namespace {

// Up to limit + 1 bytes of the file, so that a longer file shows itself; false when it cannot be read.
bool ReadBounded(const std::string& path, size_t limit, std::string* text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text->clear();
  char chunk[4096];
  size_t n = 0;
  while (text->size() <= limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return !failed;
}

}  // namespace

bool ReadExtraRootFile(const std::string& path, std::string* pem, std::string* why) {
  std::string text;
  if (path.empty()) {
    *why = "no file named";
    return false;
  }
  if (!ReadBounded(path, kMaxExtraRootFileBytes, &text)) {
    *why = "cannot read " + path;
    return false;
  }
  if (text.size() > kMaxExtraRootFileBytes) {
    *why = path + " is larger than a root file";
    return false;
  }
  if (!HoldsCertificate(text)) {
    *why = path + " holds no PEM certificate";
    return false;
  }
  *pem = text;
  return true;
}

std::string SystemRootsFile() {
  const char* fromEnv = std::getenv(X509_get_default_cert_file_env());
  return fromEnv && *fromEnv ? fromEnv : X509_get_default_cert_file();
}

std::string SystemRootsPem() {
  const std::string path = SystemRootsFile();
  std::string text;
  // The system bundle is far larger than one root; a few MiB holds any real one.
  if (!ReadBounded(path, 16u << 20, &text)) return std::string();
  return text;
}

bool HoldsCertificate(const std::string& pem) {
  return pem.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

}  // namespace platform
}  // namespace nskyz
