// url_error.h: the URL-loading error of a failed task, with the numbers of the URL-loading error
// domain its users map to their own codes.
// Threads: a plain value.
#pragma once

#include <string>

namespace nskyz {
namespace platform {

constexpr int kUrlErrorUnknown = -1;
constexpr int kUrlErrorCancelled = -999;
constexpr int kUrlErrorBadURL = -1000;
constexpr int kUrlErrorTimedOut = -1001;
constexpr int kUrlErrorUnsupportedURL = -1002;
constexpr int kUrlErrorCannotFindHost = -1003;
constexpr int kUrlErrorCannotConnectToHost = -1004;
constexpr int kUrlErrorNetworkConnectionLost = -1005;
constexpr int kUrlErrorDNSLookupFailed = -1006;
constexpr int kUrlErrorHTTPTooManyRedirects = -1007;
constexpr int kUrlErrorBadServerResponse = -1011;
constexpr int kUrlErrorDataLengthExceedsMaximum = -1103;  // the reply went past the request's limit
constexpr int kUrlErrorRequiresSecureConnection = -1022;  // a plain-HTTP URL or redirect
constexpr int kUrlErrorSecureConnectionFailed = -1200;
constexpr int kUrlErrorServerCertificateHasBadDate = -1201;
constexpr int kUrlErrorServerCertificateUntrusted = -1202;
constexpr int kUrlErrorServerCertificateHasUnknownRoot = -1203;
constexpr int kUrlErrorServerCertificateNotYetValid = -1204;
constexpr int kUrlErrorClientCertificateRejected = -1205;
constexpr int kUrlErrorClientCertificateRequired = -1206;

struct UrlError {
  int code = kUrlErrorUnknown;
  std::string description;
};

// The error of a finished transfer: the transfer library's result code, whether a redirect was
// being followed, and its detail text (may be empty).
UrlError UrlErrorFromTransfer(int transferCode, bool redirecting, const std::string& detail);

// What went wrong, in a few words for the log ("connection refused", "host name not resolved",
// "certificate problem", ...), from the transfer library's result code and the system's error number
// of the connect (0 when none).
const char* UrlFailureCause(int transferCode, long osErrno);

}  // namespace platform
}  // namespace nskyz
