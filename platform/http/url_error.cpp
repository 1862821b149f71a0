/*
 * Turns a libcurl transfer code into the platform's URL error and into a short cause for the log.
 * One constant table drives both answers, and two special cases are decided before it is
 * consulted: a redirect to a protocol that is not enabled, which changes the code, and a failed
 * connect, where the system's errno can give a more exact cause. A code without a row still gets
 * an answer, the unknown error and the general cause. Nothing here keeps state between calls.
 */
#include "platform/http/url_error.h"

#include <curl/curl.h>

#include <cerrno>

namespace nskyz {
namespace platform {

namespace {

constexpr const char* kOtherCause = "transfer failed";

// One transfer code: the error it maps to and the cause its log line names (null: kOtherCause).
struct TransferRow {
  CURLcode transfer;
  int code;
  // A null cause changes only the log text; the row's error code still applies.
  const char* cause;
};

// clang-format off
constexpr TransferRow kRows[] = {
    // Only https is enabled, for the first URL and for redirects alike (a redirect: see CodeOf).
    {CURLE_UNSUPPORTED_PROTOCOL, kUrlErrorUnsupportedURL, "not an https URL"},
    {CURLE_URL_MALFORMAT, kUrlErrorBadURL, "bad URL"},
    {CURLE_COULDNT_RESOLVE_PROXY, kUrlErrorCannotFindHost, "host name not resolved"},
    {CURLE_COULDNT_RESOLVE_HOST, kUrlErrorCannotFindHost, "host name not resolved"},
    // The cause names the system's reason (see UrlFailureCause).
    {CURLE_COULDNT_CONNECT, kUrlErrorCannotConnectToHost, "cannot connect"},
    {CURLE_OPERATION_TIMEDOUT, kUrlErrorTimedOut, "timed out"},
    {CURLE_TOO_MANY_REDIRECTS, kUrlErrorHTTPTooManyRedirects, "too many redirects"},
    {CURLE_WEIRD_SERVER_REPLY, kUrlErrorBadServerResponse, "bad server reply"},
    {CURLE_PARTIAL_FILE, kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_GOT_NOTHING, kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_SEND_ERROR, kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_RECV_ERROR, kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_HTTP2, kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_HTTP2_STREAM, kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_PEER_FAILED_VERIFICATION, kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_ISSUER_ERROR, kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_INVALIDCERTSTATUS, kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_CERTPROBLEM, kUrlErrorClientCertificateRequired, nullptr},
    {CURLE_SSL_CLIENTCERT, kUrlErrorClientCertificateRequired, nullptr},
    {CURLE_SSL_CONNECT_ERROR, kUrlErrorSecureConnectionFailed, "TLS handshake failed"},
    {CURLE_SSL_CIPHER, kUrlErrorSecureConnectionFailed, "TLS handshake failed"},
    {CURLE_USE_SSL_FAILED, kUrlErrorSecureConnectionFailed, "TLS handshake failed"},
    {CURLE_SSL_CACERT_BADFILE, kUrlErrorSecureConnectionFailed, "certificate problem"},
    {CURLE_SSL_ENGINE_NOTFOUND, kUrlErrorSecureConnectionFailed, nullptr},
    {CURLE_SSL_ENGINE_SETFAILED, kUrlErrorSecureConnectionFailed, nullptr},
    {CURLE_SSL_ENGINE_INITFAILED, kUrlErrorSecureConnectionFailed, nullptr},
    {CURLE_SSL_SHUTDOWN_FAILED, kUrlErrorSecureConnectionFailed, nullptr},
    {CURLE_SSL_CRL_BADFILE, kUrlErrorSecureConnectionFailed, nullptr},
};
// clang-format on

const TransferRow* RowOf(int transferCode) {
  // The first matching row wins, so a second row for the same transfer code would have no effect.
  for (const TransferRow& row : kRows)
    if (row.transfer == transferCode) return &row;
  return nullptr;
}

int CodeOf(int transferCode, bool redirecting) {
  // Tested ahead of the table, whose row for this code covers the first URL: there it gives
  // kUrlErrorUnsupportedURL, on a redirect kUrlErrorRequiresSecureConnection.
  if (transferCode == CURLE_UNSUPPORTED_PROTOCOL && redirecting) return kUrlErrorRequiresSecureConnection;
  const TransferRow* row = RowOf(transferCode);
  return row ? row->code : kUrlErrorUnknown;
}

// Null for an errno not listed, 0 included, which sends UrlFailureCause back to the row's "cannot
// connect".
const char* ConnectCause(long osErrno) {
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
      return nullptr;
  }
}

}  // namespace

// The errno refines only the text. A connect that ends in ETIMEDOUT logs "connect timed out",
// while CodeOf still gives kUrlErrorCannotConnectToHost, not kUrlErrorTimedOut.
const char* UrlFailureCause(int transferCode, long osErrno) {
  if (transferCode == CURLE_COULDNT_CONNECT) {
    if (const char* cause = ConnectCause(osErrno)) return cause;
  }
  const TransferRow* row = RowOf(transferCode);
  // Covers both a missing row and a row with a null cause, so the result is never null.
  return row && row->cause ? row->cause : kOtherCause;
}

// Meant for failed transfers: CURLE_OK has no row and would come back as kUrlErrorUnknown.
UrlError UrlErrorFromTransfer(int transferCode, bool redirecting, const std::string& detail) {
  UrlError error;
  error.code = CodeOf(transferCode, redirecting);
  // libcurl's own text for the code comes first; detail follows after a colon, and an empty detail
  // leaves no trailing colon.
  error.description = curl_easy_strerror(static_cast<CURLcode>(transferCode));
  if (!detail.empty()) error.description += ": " + detail;
  return error;
}

}  // namespace platform
}  // namespace nskyz
