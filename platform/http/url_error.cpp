#include "platform/http/url_error.h"

#include <curl/curl.h>

#include <cerrno>

namespace nskyz {
namespace platform {

namespace {

int CodeOf(int transferCode, bool redirecting) {
  switch (transferCode) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Only https is enabled, for the first URL and for redirects alike.
      return redirecting ? kUrlErrorRequiresSecureConnection : kUrlErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
      return kUrlErrorBadURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return kUrlErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return kUrlErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return kUrlErrorTimedOut;
    case CURLE_TOO_MANY_REDIRECTS:
      return kUrlErrorHTTPTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
      return kUrlErrorBadServerResponse;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return kUrlErrorNetworkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return kUrlErrorServerCertificateUntrusted;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CLIENTCERT:
      return kUrlErrorClientCertificateRequired;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
      return kUrlErrorSecureConnectionFailed;
    default:
      return kUrlErrorUnknown;
  }
}

}  // namespace

const char* UrlFailureCause(int transferCode, long osErrno) {
  switch (transferCode) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host name not resolved";
    case CURLE_COULDNT_CONNECT:
      switch (osErrno) {
        case ECONNREFUSED:
          return "connection refused";
        case ENETUNREACH:
          return "network unreachable";
        case EHOSTUNREACH:
          return "host unreachable";
        case ETIMEDOUT:
          return "connect timed out";
        default:
          return "cannot connect";
      }
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CACERT_BADFILE:
      return "certificate problem";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
      return "TLS handshake failed";
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "connection lost";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "not an https URL";
    case CURLE_URL_MALFORMAT:
      return "bad URL";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    case CURLE_WEIRD_SERVER_REPLY:
      return "bad server reply";
    default:
      return "transfer failed";
  }
}

UrlError UrlErrorFromTransfer(int transferCode, bool redirecting, const std::string& detail) {
  UrlError error;
  error.code = CodeOf(transferCode, redirecting);
  error.description = curl_easy_strerror(static_cast<CURLcode>(transferCode));
  if (!detail.empty()) error.description += ": " + detail;
  return error;
}

}  // namespace platform
}  // namespace nskyz
