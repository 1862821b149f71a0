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

  // Development setting: one more root to trust beside the others, for a host run against a
  // service with an authority of its own. The environment variable KYZ_DEV_EXTRA_CA_FILE of the
  // process names its PEM file, read at the first request; certificate checks stay on. A file that
  // cannot be read or holds no certificate is ignored with a log line. Tests set it directly.
  static void SetExtraRootPem(const std::string& pem);
  static std::string ExtraRootPem();
  // What a request trusts, as PEM text: the trusted roots (or the system's) and the extra root.
  // Holds no certificate on a machine without system roots and with no roots of its own.
  static std::string RootsForRequest();

  // The longest whole-request deadline any task gets, in seconds, whatever its request asks; 0 or
  // less lifts it. For tests (a deadline of minutes, met in a second) and diagnostics.
  static void SetLongestDeadline(double seconds);
  static double LongestDeadline();

  // Sees every request as a task hands it to the network (the session's extra header fields merged
  // in), on the thread that resumed the task. For tests and diagnostics; empty switches it off.
  using RequestObserver = std::function<void(const UrlRequest& request)>;
  static void SetRequestObserver(RequestObserver observer);
  static void NotifyRequest(const UrlRequest& request);
};

}  // namespace platform
}  // namespace nskyz
