#include "session/installer/bundle_signature.h"

#include <dirent.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kMaxDepth = 32;

// The check runs on the shared worker task and on the install thread. The library's per-thread
// error state is dropped when the check ends instead of being left in the thread's storage, where it
// outlives a worker thread that stops and is started again.
class ScopedCryptoThreadState {
 public:
  ScopedCryptoThreadState() = default;
  ScopedCryptoThreadState(const ScopedCryptoThreadState&) = delete;
  ScopedCryptoThreadState& operator=(const ScopedCryptoThreadState&) = delete;
  ~ScopedCryptoThreadState() {
    ERR_clear_error();
    OPENSSL_thread_stop();
  }
};

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool Collect(const std::string& root, const std::string& relative, int depth,
             std::vector<std::string>* files) {
  if (depth > kMaxDepth) return false;
  const std::string folder = relative.empty() ? root : root + "/" + relative;
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (lstat((root + "/" + rel).c_str(), &st) != 0) {
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      ok = Collect(root, rel, depth + 1, files);
    } else if (S_ISREG(st.st_mode)) {
      files->push_back(rel);
    } else {
      KYZ_LOGE("bundle entry %s is not a plain file", rel.c_str());
      ok = false;
    }
    if (!ok) break;
  }
  closedir(d);
  return ok;
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace

bool BuildBundleManifest(const std::string& bundle, std::string* manifest) {
  std::vector<std::string> files;
  if (!Collect(bundle, "", 0, &files)) return false;
  std::sort(files.begin(), files.end());
  manifest->clear();
  for (const std::string& f : files) {
    if (f == kBundleSignaturePath) continue;
    std::string data;
    if (!ReadFile(bundle + "/" + f, &data)) return false;
    *manifest += Sha256Hex(data) + "  " + f + "\n";
  }
  return true;
}

bool VerifyBundleSignature(const std::string& bundle, const std::string& publicKeyPem) {
  const ScopedCryptoThreadState threadState;
  std::string manifest;
  std::string signature;
  if (publicKeyPem.empty()) {
    KYZ_LOGE("no publisher key configured: bundle refused");
    return false;
  }
  if (!BuildBundleManifest(bundle, &manifest) || !ReadFile(bundle + "/" + kBundleSignaturePath, &signature)) {
    KYZ_LOGE("bundle %s cannot be read or has no signature", bundle.c_str());
    return false;
  }
  BIO* bio = BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) {
    KYZ_LOGE("the configured publisher key cannot be read");
    return false;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok =
      ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) KYZ_LOGE("bundle %s: signature not valid", bundle.c_str());
  return ok;
}

}  // namespace av
}  // namespace nskyz
