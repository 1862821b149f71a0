#include "transport/http/http_info_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "transport/http/http_cookie_read_writer.h"

using nskyz::av::CHttpCookieReadWriter;
using nskyz::av::CHttpInfoParser;
namespace xp = nskyz::av::xp;

TEST(HttpInfoParser, ResponseHeadForARange) {
  const xp::strutf8 head = CHttpInfoParser::MakeSvrResHead(206, xp::strutf8(), 1000, true, false, 100);
  EXPECT_STREQ(
      "HTTP/1.1 206 OK \r\nServer: divuva/1.0.0 (KYZ) \r\n"
      "Content-Range: bytes 100-999/1000\r\n"
      "Content-Length: 900\r\n"
      "Connection: keep-alive\r\n\r\n",
      head.c_str());
  const xp::strutf8 err = CHttpInfoParser::MakeSvrResHead(404, xp::strutf8("X-A: b\r\n"), 5, false, true, 0);
  EXPECT_STREQ(
      "HTTP/1.1 404 Error \r\nServer: divuva/1.0.0 (KYZ) \r\n"
      "Content-Encoding: gzip\r\n"
      "Content-Length: 5\r\n"
      "X-A: b\r\n"
      "Connection: close\r\n\r\n",
      err.c_str());
}

TEST(HttpInfoParser, FieldLookup) {
  const xp::strutf8 head(
      "Content-Length: 1\r\n"
      "content-length:  42 \r\n"
      "X-Spaced : value\r\n"
      "Range: bytes=123-456\r\n"
      "X-Empty:\r\n"
      "X-Last: tail;rest");
  xp::strutf8 v;
  unsigned int n = 0;
  // The first line has no preceding line feed, so the lower-case field on the second line is found.
  ASSERT_EQ(1, CHttpInfoParser::QueryInfo(head, "Content-Length", n));
  EXPECT_EQ(42u, n);
  ASSERT_EQ(1, CHttpInfoParser::QueryInfo(head, "x-spaced", v));
  EXPECT_STREQ("value", v.c_str());
  ASSERT_EQ(1, CHttpInfoParser::QueryInfo(head, "X-Empty", v));
  EXPECT_STREQ("", v.c_str());
  ASSERT_EQ(1, CHttpInfoParser::QueryInfo(head, "X-Last", v));
  EXPECT_STREQ("tail", v.c_str());
  EXPECT_EQ(0, CHttpInfoParser::QueryInfo(head, "X-Missing", v));
  EXPECT_EQ(0, CHttpInfoParser::QueryInfo(xp::strutf8("Content-Length: 1\r\n"), "Content-Length", v));
  EXPECT_EQ(0, CHttpInfoParser::QueryInfo(xp::strutf8("\nX-Spaced: abc"), "X-Spaced", v));
  EXPECT_EQ(0, CHttpInfoParser::QueryInfo(xp::strutf8("\r\nX-N: 12a\r\n"), "X-N", n));

  uint64_t start = 0;
  ASSERT_EQ(1, CHttpInfoParser::GetRange(head, start));
  EXPECT_EQ(123u, start);
  EXPECT_EQ(0, CHttpInfoParser::GetRange(xp::strutf8("\r\nRange: items=1-2\r\n"), start));
  EXPECT_EQ(0, CHttpInfoParser::GetRange(xp::strutf8("\r\nRange: bytes=5\r\n"), start));
}

TEST(HttpInfoParser, DispositionFileNameNeverCarriesDirectories) {
  struct Case {
    const char* field;
    int result;
    const char* name;
  };
  const Case cases[] = {
      {"attachment; filename=\"report.txt\"", 1, "report.txt"},
      {"attachment; FILENAME=\"a b.wav\"", 1, "a b.wav"},
      {"attachment; filename=\"../../etc/passwd\"", 1, "passwd"},
      {"attachment; filename=\"C:\\Users\\x\\evil.dll\"", 1, "evil.dll"},
      {"attachment; filename=\"/abs/path/\"", 0, ""},
      {"attachment; filename=\"..\"", 0, ""},
      {"attachment; filename=\"\"", 0, ""},
      {"attachment; filename=report.txt", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    xp::strutf8 name("unchanged");
    const std::string head = std::string("HTTP/1.1 200 OK\r\nContent-Disposition: ") + c.field + "\r\n\r\n";
    EXPECT_EQ(c.result, CHttpInfoParser::GetDispositionFileName(xp::strutf8(head.c_str()), name));
    EXPECT_STREQ(c.result ? c.name : "unchanged", name.c_str());
  }
}

TEST(HttpInfoParser, PureFileName) {
  xp::strutf16 name;
  ASSERT_EQ(1, CHttpInfoParser::GetPureFileName(xp::strutf16(u"C:\\dir\\sub\\file.ext"), name));
  EXPECT_EQ(std::u16string(u"file.ext"), std::u16string(name.c_str()));
  ASSERT_EQ(1, CHttpInfoParser::GetPureFileName(xp::strutf16(u"a/b\\c/d"), name));
  EXPECT_EQ(std::u16string(u"d"), std::u16string(name.c_str()));
  ASSERT_EQ(1, CHttpInfoParser::GetPureFileName(xp::strutf16(u"plain"), name));
  EXPECT_EQ(std::u16string(u"plain"), std::u16string(name.c_str()));
  EXPECT_EQ(0, CHttpInfoParser::GetPureFileName(xp::strutf16(), name));
}

TEST(HttpInfoParser, HeadInformation) {
  unsigned int start = 77, headLen = 0;
  uint64_t contentLength = 0;
  xp::strutf8 boundary;
  const std::string plain =
      "POST /x HTTP/1.1\r\nContent-Length: 11\r\nX: multipart/form-data?\r\n\r\nhello world";
  // Only the head decides; this one mentions the type in a field that is not the content type...
  const std::string body_mention = "POST /x HTTP/1.1\r\nContent-Length: 19\r\n\r\nmultipart/form-data";
  ASSERT_EQ(
      1, CHttpInfoParser::GetHttpHeadInfo(body_mention.data(), static_cast<unsigned int>(body_mention.size()),
                                          start, headLen, contentLength, boundary));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(body_mention.size() - 19, headLen);
  EXPECT_EQ(19u, contentLength);
  // ...and a head without boundary there is refused as a multipart head.
  EXPECT_EQ(0, CHttpInfoParser::GetHttpHeadInfo(plain.data(), static_cast<unsigned int>(plain.size()), start,
                                                headLen, contentLength, boundary));
  EXPECT_EQ(
      0, CHttpInfoParser::GetHttpHeadInfo("GET / HTTP/1.1\r\n", 16, start, headLen, contentLength, boundary));
  EXPECT_EQ(0, CHttpInfoParser::GetHttpHeadInfo(nullptr, 5, start, headLen, contentLength, boundary));

  const std::string part = "payload!";
  const std::string partHead = "--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n";
  const std::string head =
      "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary= XyZ\r\nContent-Length: " +
      std::to_string(partHead.size() + part.size() + 9) + "\r\n\r\n";
  const std::string msg = head + partHead + part + "\r\n--XyZ--";
  start = 0;
  ASSERT_EQ(1, CHttpInfoParser::GetHttpHeadInfo(msg.data(), static_cast<unsigned int>(msg.size()), start,
                                                headLen, contentLength, boundary));
  EXPECT_STREQ("XyZ", boundary.c_str());
  EXPECT_EQ(head.size() + partHead.size(), headLen);
  EXPECT_EQ(part.size() + 9, contentLength);
  EXPECT_EQ(part, msg.substr(headLen, part.size()));

  // A content length shorter than the part head is malformed.
  const std::string shortLen =
      "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 3\r\n\r\n" +
      partHead;
  EXPECT_EQ(0, CHttpInfoParser::GetHttpHeadInfo(shortLen.data(), static_cast<unsigned int>(shortLen.size()),
                                                start, headLen, contentLength, boundary));
}

TEST(HttpCookies, NothingIsKeptAndTextsAreSplit) {
  CHttpCookieReadWriter c(1);
  xp::strutf8 v("x");
  EXPECT_EQ(0, c.GetCookie(nullptr, "a", v));
  EXPECT_EQ(1, c.GetCookie("http://h/", "a", v));
  EXPECT_STREQ("", v.c_str());
  EXPECT_EQ(1, c.SetCookie("http://h/", "a", "b"));
  EXPECT_EQ(0, c.SetRawCookie(nullptr, "a=b"));
  EXPECT_EQ(1, c.SetRawCookie("http://h/", "a=b"));
  EXPECT_EQ(1, CHttpCookieReadWriter::QueryInfo(xp::strutf8("k=|  one |two"), "|", v, true));
  EXPECT_STREQ("one", v.c_str());
  EXPECT_EQ(1, CHttpCookieReadWriter::QueryInfo(xp::strutf8("k=| tail "), "|", v, false));
  EXPECT_STREQ(" tail ", v.c_str());
  EXPECT_EQ(0, CHttpCookieReadWriter::QueryInfo(xp::strutf8("k=||"), "|", v, true));
  EXPECT_EQ(0, CHttpCookieReadWriter::QueryInfo(xp::strutf8("abc"), "|", v, true));
  EXPECT_EQ(1, CHttpCookieReadWriter::QueryCookieName(xp::strutf8(" sid = 123"), v));
  EXPECT_STREQ("sid", v.c_str());
  EXPECT_EQ(0, CHttpCookieReadWriter::QueryCookieName(xp::strutf8("novalue"), v));
}
