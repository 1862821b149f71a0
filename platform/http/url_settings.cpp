#include "platform/http/url_settings.h"

#include <cstdlib>
#include <mutex>

#include "foundation/log/log_writer.h"
#include "platform/http/extra_root_file.h"

namespace nskyz {
namespace platform {

namespace {

struct Settings {
  std::mutex mu;  // guards the fields below
  std::string rootsPem;
  bool extraRead = false;  // the environment was looked at, or a test set the extra root
  std::string extraPem;
  UrlSettings::RequestObserver observer;
};

Settings& Get() {
  static Settings* settings = new Settings();  // lives as long as the process; tasks may still read it
  return *settings;
}

}  // namespace

void UrlSettings::SetTrustedRootsPem(const std::string& pem) {
  std::lock_guard<std::mutex> g(Get().mu);
  Get().rootsPem = pem;
}

std::string UrlSettings::TrustedRootsPem() {
  std::lock_guard<std::mutex> g(Get().mu);
  return Get().rootsPem;
}

void UrlSettings::SetExtraRootPem(const std::string& pem) {
  std::lock_guard<std::mutex> g(Get().mu);
  Get().extraRead = true;
  Get().extraPem = pem;
}

std::string UrlSettings::ExtraRootPem() {
  std::lock_guard<std::mutex> g(Get().mu);
  Settings& s = Get();
  if (!s.extraRead) {
    s.extraRead = true;
    const char* path = std::getenv(kExtraRootFileVariable);
    if (path != nullptr && *path != '\0') {
      std::string why;
      if (ReadExtraRootFile(path, &s.extraPem, &why)) {
        KYZ_LOGI("https: also trusting the root in %s (%s)", path, kExtraRootFileVariable);
      } else {
        KYZ_LOGE("https: %s ignored: %s", kExtraRootFileVariable, why.c_str());
      }
    }
  }
  return s.extraPem;
}

std::string UrlSettings::RootsForRequest() {
  const std::string extra = ExtraRootPem();
  std::string roots = TrustedRootsPem();
  if (roots.empty()) roots = SystemRootsPem();
  if (extra.empty()) return roots;
  if (!roots.empty() && roots.back() != '\n') roots += '\n';
  return roots + extra;
}

void UrlSettings::SetRequestObserver(RequestObserver observer) {
  std::lock_guard<std::mutex> g(Get().mu);
  Get().observer = std::move(observer);
}

void UrlSettings::NotifyRequest(const UrlRequest& request) {
  RequestObserver observer;
  {
    std::lock_guard<std::mutex> g(Get().mu);
    observer = Get().observer;
  }
  if (observer) observer(request);
}

}  // namespace platform
}  // namespace nskyz
