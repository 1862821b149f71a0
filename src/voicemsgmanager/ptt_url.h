// ptt_url.h: the URLs of the voice-message service requests and the text helpers for their
// query values.
// Threads: reentrant; the builders read only what they are given.
#pragma once

#include <cstdint>
#include <string>

#include "pttutil/ptt_util.h"  // url_trim
#include "voicemsgmanager/ptt_app_info.h"

namespace nskyz {
namespace av {

// The command path below every voice-message host.
constexpr const char* URI_PREFIX = "v4/group_open_http_svc/";
// The Base64 text of the auth buffer has room for 1023 characters: 765 bytes at most.
constexpr int kMaxAuthBufferBase64Chars = 1023;
constexpr int kMaxEncodedAuthBufferBytes = 765;

// Letters, digits and "-._~" are kept, a blank becomes "+", every other byte "%XY".
std::string url_encode(const std::string& text);
// "+" becomes a blank, "%XY" the byte; a "%" without two hexadecimal digits after it is kept as
// it stands.
std::string url_decode(const std::string& text);
// The upper-case hexadecimal digit of the low four bits of `value`.
char ToHex(unsigned char value);
// The value 0 to 15 of a hexadecimal digit of either case; -1 for any other character.
int FromHex(unsigned char digit);

// The auth buffer as the "authbuffer" value: Base64, then url_encode; empty for an empty buffer
// or one longer than 765 bytes.
std::string PTTAuthValue(const std::string& authBuffer);

// What a URL is built from besides the account: the version text and the HTTPS switch.
struct PTTUrlContext {
  std::string version;
  bool useHttps = true;
};

// host (scheme, host name and its "/") + URI_PREFIX + command + "?" + the account query. Every
// value is percent-encoded. Empty (logged) when a value holds CR or LF: such a request is refused.
std::string BuildPTTUrl(const PTTAppInfo& info, const std::string& host, const std::string& command,
                        const PTTUrlContext& context);
// The URL of one streamed-audio post to the speech host `streamHost` (with its "/", no scheme).
// Empty (logged) when a value holds CR or LF.
std::string BuildPTTStreamUrl(const PTTAppInfo& info, const std::string& streamHost,
                              const std::string& fileName, int32_t seq, bool end,
                              const std::string& sourceLanguage, const std::string& targetLanguage,
                              const PTTUrlContext& context);

// The URL without its query (and fragment), for logs: the query carries the auth buffer.
std::string UrlWithoutQuery(const std::string& url);

}  // namespace av
}  // namespace nskyz
