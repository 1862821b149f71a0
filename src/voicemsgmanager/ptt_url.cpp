#include "voicemsgmanager/ptt_url.h"

#include <cctype>
#include <initializer_list>

#include "foundation/hash/base64.h"
#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// A CR or LF in a value would end the request line of a raw request; no value needs one.
bool HoldsLineBreak(std::initializer_list<const std::string*> values) {
  for (const std::string* v : values)
    if (v->find_first_of("\r\n") != std::string::npos) return true;
  return false;
}

}  // namespace

char ToHex(unsigned char value) { return "0123456789ABCDEF"[value & 0x0F]; }

int FromHex(unsigned char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string url_encode(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += ToHex(c >> 4);
      out += ToHex(c);
    }
  }
  return out;
}

std::string url_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && FromHex(text[i + 1]) >= 0 && FromHex(text[i + 2]) >= 0) {
      out += static_cast<char>(FromHex(text[i + 1]) << 4 | FromHex(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string PTTAuthValue(const std::string& authBuffer) {
  if (authBuffer.empty()) return std::string();
  char base64[kMaxAuthBufferBase64Chars + 1];
  int capacity = sizeof base64;
  if (YB_base64_encode(reinterpret_cast<const unsigned char*>(authBuffer.data()),
                       static_cast<int>(authBuffer.size()), base64, &capacity) != 0)
    return std::string();
  return url_encode(std::string(base64, capacity));
}

std::string BuildPTTUrl(const PTTAppInfo& info, const std::string& host, const std::string& command,
                        const PTTUrlContext& context) {
  if (HoldsLineBreak({&info.appId, &info.accountType, &info.identifier, &info.externalAppId, &host, &command,
                      &context.version})) {
    KYZ_LOGE("getUrl: a value of the %s request holds a line break, refused", url_trim(command).c_str());
    return std::string();
  }
  std::string query = "sdkappid=" + url_encode(info.appId);
  query += "&accounttype=" + url_encode(info.accountType);
  query += "&authbuffer=" + PTTAuthValue(info.authBuffer);
  query += "&identifier=" + url_encode(info.identifier);
  query += "&appidat3rd=" + url_encode(info.externalAppId);
  query += "&apn=1&contenttype=json";
  query += "&platform=MAC";
  query += "&version=" + url_encode(context.version);
  if (context.useHttps) query += "&usehttps=1";
  return host + URI_PREFIX + command + "?" + query;
}

std::string BuildPTTStreamUrl(const PTTAppInfo& info, const std::string& streamHost,
                              const std::string& fileName, int32_t seq, bool end,
                              const std::string& sourceLanguage, const std::string& targetLanguage,
                              const PTTUrlContext& context) {
  if (HoldsLineBreak({&info.appId, &info.identifier, &streamHost, &fileName, &sourceLanguage, &targetLanguage,
                      &context.version})) {
    KYZ_LOGE("getStreamUrl: a value of the streamed post holds a line break, refused");
    return std::string();
  }
  std::string query = "sdkappid=" + url_encode(info.appId);
  query += "&identifier=" + url_encode(info.identifier);
  query += "&authbuffer=" + PTTAuthValue(info.authBuffer);
  query += "&voice_filename=" + url_encode(fileName);
  query += "&seq=" + std::to_string(seq);
  query += end ? "&end=1" : "&end=0";
  query += "&srclanguage=" + url_encode(sourceLanguage);
  query += "&translateLanguage=" + url_encode(targetLanguage);
  query += "&platform=MAC";
  query += "&version=" + url_encode(context.version);
  const char* scheme = context.useHttps ? "https://" : "http://";
  return scheme + streamHost + URI_PREFIX + "convert_voice_to_text_stream" + "?" + query;
}

std::string UrlWithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace av
}  // namespace nskyz
