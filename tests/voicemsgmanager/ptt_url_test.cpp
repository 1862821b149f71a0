#include "voicemsgmanager/ptt_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nskyz::av::BuildPTTStreamUrl;
using nskyz::av::BuildPTTUrl;
using nskyz::av::FromHex;
using nskyz::av::PTTAppInfo;
using nskyz::av::PTTAuthValue;
using nskyz::av::PTTUrlContext;
using nskyz::av::ToHex;
using nskyz::av::url_decode;
using nskyz::av::url_encode;
using nskyz::av::url_trim;
using nskyz::av::UrlWithoutQuery;

PTTAppInfo Account(const std::string& auth = "") {
  PTTAppInfo info;
  info.appId = "1400089";
  info.identifier = "player7";
  info.externalAppId = "1400089";
  info.authBuffer = auth;
  return info;
}

const PTTUrlContext kHttps{"2.9.13.tag@1228", true};
const PTTUrlContext kHttp{"2.9.13.tag@1228", false};

TEST(PTTUrlTest, CommonQueryHasItsKeysInOrderWithAnEmptyAccountType) {
  EXPECT_EQ(
      "https://ptt.example/v4/group_open_http_svc/get_voice_upload_url?sdkappid=1400089&accounttype="
      "&authbuffer=&identifier=player7&appidat3rd=1400089&apn=1&contenttype=json&platform=MAC"
      "&version=2.9.13.tag%401228&usehttps=1",
      BuildPTTUrl(Account(), "https://ptt.example/", "get_voice_upload_url", kHttps));
  EXPECT_EQ(
      "http://ptt.example/v4/group_open_http_svc/report_event?sdkappid=1400089&accounttype="
      "&authbuffer=AAEC%2F%2B8%3D&identifier=player7&appidat3rd=1400089&apn=1&contenttype=json"
      "&platform=MAC&version=2.9.13.tag%401228",
      BuildPTTUrl(Account(std::string("\x00\x01\x02\xff\xef", 5)), "http://ptt.example/", "report_event",
                  kHttp));
}

TEST(PTTUrlTest, StreamQueryPutsTheIdentifierBeforeTheAuthBuffer) {
  EXPECT_EQ(
      "https://speech.example/v4/group_open_http_svc/convert_voice_to_text_stream?sdkappid=1400089"
      "&identifier=player7&authbuffer=&voice_filename=F00D.silk&seq=7&end=1&srclanguage=cmn-Hans-CN"
      "&translateLanguage=en&platform=MAC&version=2.9.13.tag%401228",
      BuildPTTStreamUrl(Account(), "speech.example/", "F00D.silk", 7, true, "cmn-Hans-CN", "en", kHttps));
  const std::string plain =
      BuildPTTStreamUrl(Account(), "speech.example/", "a.silk", -3, false, "en", "", kHttp);
  EXPECT_EQ(0u, plain.find("http://speech.example/")) << plain;
  EXPECT_NE(std::string::npos, plain.find("&seq=-3&end=0&srclanguage=en&translateLanguage=&platform"))
      << plain;
}

TEST(PTTUrlTest, AuthBufferUpTo765BytesIsEncodedLongerIsEmpty) {
  // 0xFF bytes encode to "/" characters, 4 per 3 bytes, each "%2F" after url_encode.
  std::string encoded;
  for (int i = 0; i < 1020; ++i) encoded += "%2F";
  EXPECT_EQ(encoded, PTTAuthValue(std::string(765, '\xff')));
  EXPECT_EQ("", PTTAuthValue(std::string(766, '\xff')));
  EXPECT_EQ("", PTTAuthValue(""));
  const std::string url =
      BuildPTTUrl(Account(std::string(766, 'x')), "https://h/", "get_voice_download_token", kHttps);
  EXPECT_NE(std::string::npos, url.find("&authbuffer=&identifier=player7")) << url;
}

TEST(PTTUrlTest, EveryValueIsPercentEncodedAndLineBreaksAreRefused) {
  PTTAppInfo info = Account();
  info.identifier = "a&b=c #d";
  info.appId = "14?x";
  const std::string url = BuildPTTUrl(info, "https://h/", "translate_text", kHttps);
  EXPECT_NE(std::string::npos, url.find("sdkappid=14%3Fx&"));
  EXPECT_NE(std::string::npos, url.find("&identifier=a%26b%3Dc+%23d&"));
  const std::string stream = BuildPTTStreamUrl(info, "s/", "x&end=1", 1, false, "en&x", "fr#", kHttps);
  EXPECT_NE(std::string::npos, stream.find("&voice_filename=x%26end%3D1&seq=1&end=0&srclanguage=en%26x"
                                           "&translateLanguage=fr%23&"))
      << stream;

  for (const char* bad : {"a\r\nHost: evil", "a\n", "\r"}) {
    SCOPED_TRACE(bad);
    PTTAppInfo broken = Account();
    broken.identifier = bad;
    EXPECT_EQ("", BuildPTTUrl(broken, "https://h/", "text_to_speech", kHttps));
    EXPECT_EQ("", BuildPTTStreamUrl(broken, "s/", "f", 0, false, "en", "", kHttps));
    EXPECT_EQ("", BuildPTTStreamUrl(Account(), "s/", "f", 0, false, bad, "", kHttps));
  }
}

TEST(PTTUrlTest, TextHelperVectors) {
  struct Row {
    const char* in;
    const char* encoded;
  };
  for (const Row& r : {Row{"a b", "a+b"}, Row{"a+b", "a%2Bb"}, Row{"\xe9", "%E9"}, Row{"-._~", "-._~"},
                       Row{"A/z=9", "A%2Fz%3D9"}, Row{"\r\n", "%0D%0A"}}) {
    EXPECT_EQ(r.encoded, url_encode(r.in)) << r.in;
    EXPECT_EQ(r.in, url_decode(r.encoded)) << r.encoded;
  }
  EXPECT_EQ("%00", url_encode(std::string("\0", 1)));
  EXPECT_EQ("abcd-e", url_trim("ab c/d-e"));
  EXPECT_EQ("", url_trim("\xe9/?"));
  EXPECT_EQ("a b/c", url_decode("a+b%2Fc"));
  EXPECT_EQ("/", url_decode("%2f"));
  // A "%" without two digits behind it stays as it is, and nothing past the end is read.
  for (const char* odd : {"%", "%4", "x%", "%zz", "%g1"}) EXPECT_EQ(odd, url_decode(odd));
  EXPECT_EQ('A', ToHex(10));
  EXPECT_EQ('F', ToHex(15));
  EXPECT_EQ('0', ToHex(0));
  EXPECT_EQ(10, FromHex('a'));
  EXPECT_EQ(10, FromHex('A'));
  EXPECT_EQ(9, FromHex('9'));
  EXPECT_EQ(-1, FromHex('g'));
}

TEST(PTTUrlTest, LoggedUrlsLoseTheirQuery) {
  EXPECT_EQ("https://h/v4/group_open_http_svc/x",
            UrlWithoutQuery("https://h/v4/group_open_http_svc/x?authbuffer=S"));
  EXPECT_EQ("https://h/a", UrlWithoutQuery("https://h/a#frag?b"));
  EXPECT_EQ("plain", UrlWithoutQuery("plain"));
}

}  // namespace
