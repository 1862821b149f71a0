#include "platform/http/url_settings.h"

#include <mutex>

namespace nskyz {
namespace platform {

namespace {

struct Settings {
  std::mutex mu;  // guards both fields
  std::string rootsPem;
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
