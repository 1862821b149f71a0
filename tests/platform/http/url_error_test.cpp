// What a failed transfer tells the caller: the error code it maps to and the cause its log line
// names, for every transfer code the table knows and one it does not.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/http/url_error.h"

namespace {

namespace p = nskyz::platform;

// One row of the table: the code expected whatever the redirect flag says, and the cause text
// expected with a zero system error number. Transfer codes whose answer depends on either of those
// are left to the tests below.
struct Case {
  CURLcode transfer;
  int code;
  const char* cause;
};

// clang-format off
const Case kCases[] = {
    {CURLE_URL_MALFORMAT, p::kUrlErrorBadURL, "bad URL"},
    {CURLE_COULDNT_RESOLVE_PROXY, p::kUrlErrorCannotFindHost, "host name not resolved"},
    {CURLE_COULDNT_RESOLVE_HOST, p::kUrlErrorCannotFindHost, "host name not resolved"},
    {CURLE_OPERATION_TIMEDOUT, p::kUrlErrorTimedOut, "timed out"},
    {CURLE_TOO_MANY_REDIRECTS, p::kUrlErrorHTTPTooManyRedirects, "too many redirects"},
    {CURLE_WEIRD_SERVER_REPLY, p::kUrlErrorBadServerResponse, "bad server reply"},
    {CURLE_PARTIAL_FILE, p::kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_GOT_NOTHING, p::kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_SEND_ERROR, p::kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_RECV_ERROR, p::kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_HTTP2, p::kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_HTTP2_STREAM, p::kUrlErrorNetworkConnectionLost, "connection lost"},
    {CURLE_PEER_FAILED_VERIFICATION, p::kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_ISSUER_ERROR, p::kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, p::kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_INVALIDCERTSTATUS, p::kUrlErrorServerCertificateUntrusted, "certificate problem"},
    {CURLE_SSL_CERTPROBLEM, p::kUrlErrorClientCertificateRequired, "transfer failed"},
    {CURLE_SSL_CLIENTCERT, p::kUrlErrorClientCertificateRequired, "transfer failed"},
    {CURLE_SSL_CONNECT_ERROR, p::kUrlErrorSecureConnectionFailed, "TLS handshake failed"},
    {CURLE_SSL_CIPHER, p::kUrlErrorSecureConnectionFailed, "TLS handshake failed"},
    {CURLE_USE_SSL_FAILED, p::kUrlErrorSecureConnectionFailed, "TLS handshake failed"},
    {CURLE_SSL_CACERT_BADFILE, p::kUrlErrorSecureConnectionFailed, "certificate problem"},
    {CURLE_SSL_ENGINE_NOTFOUND, p::kUrlErrorSecureConnectionFailed, "transfer failed"},
    {CURLE_SSL_ENGINE_SETFAILED, p::kUrlErrorSecureConnectionFailed, "transfer failed"},
    {CURLE_SSL_ENGINE_INITFAILED, p::kUrlErrorSecureConnectionFailed, "transfer failed"},
    {CURLE_SSL_SHUTDOWN_FAILED, p::kUrlErrorSecureConnectionFailed, "transfer failed"},
    {CURLE_SSL_CRL_BADFILE, p::kUrlErrorSecureConnectionFailed, "transfer failed"},
    {CURLE_WRITE_ERROR, p::kUrlErrorUnknown, "transfer failed"},
};
// clang-format on

TEST(UrlError, EachTransferCodeGivesItsErrorAndItsCause) {
  // Code and cause are grouped separately, so each row checks both. CURLE_SSL_CACERT_BADFILE, for
  // instance, gives the secure-connection code but the cause "certificate problem", while
  // CURLE_SSL_CERTPROBLEM gives the client-certificate code and only "transfer failed".
  for (const Case& c : kCases) {
    // The expectations print bare numbers, so the trace adds the library's own text to show which
    // row failed.
    SCOPED_TRACE(curl_easy_strerror(c.transfer));
    EXPECT_EQ(p::UrlErrorFromTransfer(c.transfer, false, "").code, c.code);
    EXPECT_EQ(p::UrlErrorFromTransfer(c.transfer, true, "").code, c.code) << "a redirect changes nothing";
    EXPECT_STREQ(p::UrlFailureCause(c.transfer, 0), c.cause);
  }
}

// The second argument says whether a redirect had been followed. The same transfer code means a
// wrong URL from the caller when it is false, and a server pointing away from https when it is
// true.
TEST(UrlError, AnUnsupportedSchemeIsAPlainUrlFirstAndAnInsecureRedirectAfter) {
  EXPECT_EQ(p::UrlErrorFromTransfer(CURLE_UNSUPPORTED_PROTOCOL, false, "").code, p::kUrlErrorUnsupportedURL);
  EXPECT_EQ(p::UrlErrorFromTransfer(CURLE_UNSUPPORTED_PROTOCOL, true, "").code,
            p::kUrlErrorRequiresSecureConnection);
  // The cause takes no redirect flag, so both cases share one wording.
  EXPECT_STREQ(p::UrlFailureCause(CURLE_UNSUPPORTED_PROTOCOL, 0), "not an https URL");
}

// The system's error number goes only to the cause, not to the error, so all five share the
// cannot-connect code. A connect the system itself gave up on is therefore worded "connect timed
// out" without becoming kUrlErrorTimedOut.
TEST(UrlError, AFailedConnectNamesTheSystemsReason) {
  EXPECT_EQ(p::UrlErrorFromTransfer(CURLE_COULDNT_CONNECT, false, "").code, p::kUrlErrorCannotConnectToHost);
  EXPECT_STREQ(p::UrlFailureCause(CURLE_COULDNT_CONNECT, ECONNREFUSED), "connection refused");
  EXPECT_STREQ(p::UrlFailureCause(CURLE_COULDNT_CONNECT, ENETUNREACH), "network unreachable");
  EXPECT_STREQ(p::UrlFailureCause(CURLE_COULDNT_CONNECT, EHOSTUNREACH), "host unreachable");
  EXPECT_STREQ(p::UrlFailureCause(CURLE_COULDNT_CONNECT, ETIMEDOUT), "connect timed out");
  // Zero means no system reason is known, which leaves the general wording.
  EXPECT_STREQ(p::UrlFailureCause(CURLE_COULDNT_CONNECT, 0), "cannot connect");
}

TEST(UrlError, TheDescriptionIsTheTransfersTextAndTheDetail) {
  // With no detail the text stands alone, without a trailing colon. Expected values come from
  // curl_easy_strerror because its wording belongs to the linked library.
  EXPECT_EQ(p::UrlErrorFromTransfer(CURLE_OPERATION_TIMEDOUT, false, "").description,
            curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  // The detail follows after a colon and a space, so the text ends in ": after 60 s".
  EXPECT_EQ(p::UrlErrorFromTransfer(CURLE_OPERATION_TIMEDOUT, false, "after 60 s").description,
            std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": after 60 s");
}

}  // namespace
