// url_settings.h: process-wide settings of the URL-loading stand-in. Certificate checks are always
// on: a server must present a chain to a trusted root that names the URL's host. The trusted roots
// are the system's, unless a deployment (or a test with its own CA) names its own.
// Threads: every member may be called from any thread; a task reads the settings when it starts.
#pragma once

#include <functional>
#include <string>

#include "platform/http/url_request.h"

namespace nskyz {
namespace platform {

class UrlSettings {
 public:
  // PEM text of the root certificates to trust in place of the system's; empty restores the system's.
  static void SetTrustedRootsPem(const std::string& pem);
  static std::string TrustedRootsPem();

  // Sees every request as a task hands it to the network (the session's extra header fields merged
  // in), on the thread that resumed the task. For tests and diagnostics; empty switches it off.
  using RequestObserver = std::function<void(const UrlRequest& request)>;
  static void SetRequestObserver(RequestObserver observer);
  static void NotifyRequest(const UrlRequest& request);
};

}  // namespace platform
}  // namespace nskyz
