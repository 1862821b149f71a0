// extra_root_file.h: reads the PEM file of the development setting's extra trusted root, and the
// system's root bundle it is added to.
// Threads: plain functions, any thread.
#pragma once

#include <string>

namespace nskyz {
namespace platform {

// The environment variable that names the extra root's PEM file.
constexpr const char* kExtraRootFileVariable = "KYZ_DEV_EXTRA_CA_FILE";
// A root certificate is a few KiB; a file beyond this is no root file.
constexpr size_t kMaxExtraRootFileBytes = 256 * 1024;

// The file's text when it can be read, stays under the bound and holds a PEM certificate;
// otherwise false and `why` says what was wrong.
bool ReadExtraRootFile(const std::string& path, std::string* pem, std::string* why);
// The TLS library's default root bundle: its path (SSL_CERT_FILE when set) and its text, empty
// when it cannot be read.
std::string SystemRootsFile();
std::string SystemRootsPem();
// Whether PEM text holds at least one certificate.
bool HoldsCertificate(const std::string& pem);

}  // namespace platform
}  // namespace nskyz
