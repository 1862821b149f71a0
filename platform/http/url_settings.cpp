/*
 * Keeps one lock-guarded record of trust roots, deadline cap and request observer for the whole
 * process, and hands out copies of its fields. The extra root is filled lazily: its first read
 * looks at the environment unless a setter came before. RootsForRequest joins the pieces through
 * the getters, so the lock is taken once per getter and not across the whole join.
 */
#include "platform/http/url_settings.h"

#include <cstdlib>

#include "foundation/log/log_writer.h"
#include "foundation/sys/xp_lock.h"
#include "platform/http/extra_root_file.h"

namespace nskyz {
namespace platform {

namespace {

struct Settings {
  nskyz::av::CXPLock mu;
  std::string rootsPem KYZ_GUARDED_BY(mu);
  bool extraRead KYZ_GUARDED_BY(mu) = false;  // the environment was looked at, or a test set the extra root
  std::string extraPem KYZ_GUARDED_BY(mu);
  UrlSettings::RequestObserver observer KYZ_GUARDED_BY(mu);
  double longestDeadline KYZ_GUARDED_BY(mu) = 0;
};

Settings& Get() {
  static Settings* settings = new Settings();  // lives as long as the process; tasks may still read it
  return *settings;
}

}  // namespace

void UrlSettings::SetTrustedRootsPem(const std::string& pem) {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  s.rootsPem = pem;
}

std::string UrlSettings::TrustedRootsPem() {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  return s.rootsPem;
}

void UrlSettings::SetExtraRootPem(const std::string& pem) {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  // Set even for an empty `pem`, so that a later read does not go to the environment.
  s.extraRead = true;
  s.extraPem = pem;
}

std::string UrlSettings::ExtraRootPem() {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  if (!s.extraRead) {
    // Set before the file is tried, so a failed read is neither repeated nor logged again.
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
  // The extra root's BEGIN line has to start a line of its own, not follow the last END line
  // directly.
  if (!roots.empty() && roots.back() != '\n') roots += '\n';
  return roots + extra;
}

void UrlSettings::SetLongestDeadline(double seconds) {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  // A NaN fails the comparison too and is stored as 0, no cap.
  s.longestDeadline = seconds > 0 ? seconds : 0;
}

double UrlSettings::LongestDeadline() {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  return s.longestDeadline;
}

void UrlSettings::SetRequestObserver(RequestObserver observer) {
  Settings& s = Get();
  nskyz::av::CXPLockGuard g(s.mu);
  s.observer = std::move(observer);
}

void UrlSettings::NotifyRequest(const UrlRequest& request) {
  // Called from a copy after the lock is released, so an observer may use these settings or even
  // replace itself.
  RequestObserver observer;
  {
    Settings& s = Get();
    nskyz::av::CXPLockGuard g(s.mu);
    observer = s.observer;
  }
  if (observer) observer(request);
}

}  // namespace platform
}  // namespace nskyz
