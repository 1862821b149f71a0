#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/str/strutf8.h"
#include "transport/http/data_writer.h"
#include "transport/http/http_chunker.h"

using nskyz::av::CDataWriter;
using nskyz::av::CHttpChunker;

namespace {

struct Decoded {
  int result = 1;  // 0 as soon as a piece failed
  unsigned char complete = 0;
  std::string body;
  std::string trailer;
};

// Feeds the stream in pieces of `step` bytes (0: at once) until it completes or fails.
Decoded Decode(const std::string& stream, bool readTrailer, size_t step) {
  Decoded out;
  CDataWriter writer(1);
  writer.SetDest(CDataWriter::kDestMemory);
  CHttpChunker chunker(1);
  if (step == 0) step = stream.size();
  for (size_t off = 0; off < stream.size() && !out.complete; off += step) {
    const size_t n = std::min(step, stream.size() - off);
    out.result = chunker.CheckBuffer(readTrailer, reinterpret_cast<const unsigned char*>(stream.data() + off),
                                     static_cast<unsigned int>(n), &writer, out.complete);
    if (!out.result) break;
  }
  const unsigned char* p = nullptr;
  unsigned int len = 0;
  if (writer.GetBuffer(&p, &len)) out.body.assign(reinterpret_cast<const char*>(p), len);
  nskyz::av::xp::strutf16 trailer;
  if (chunker.GetTrailer(trailer)) out.trailer = nskyz::av::xp::strutf8(trailer).c_str();
  return out;
}

const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";

}  // namespace

TEST(HttpChunker, DecodesTheSameBodyAtOnceAndByteByByte) {
  struct Case {
    const char* name;
    std::string stream;
    bool readTrailer;
    std::string body;
    std::string trailer;
  };
  const std::vector<Case> cases = {
      {"one chunk", "1a\r\n" + kAlphabet + "\r\n0\r\n\r\n", false, kAlphabet, ""},
      {"upper case and extension", "1A;name=value\r\n" + kAlphabet + "\r\n0\r\n\r\n", false, kAlphabet, ""},
      {"several chunks", "3\r\nabc\r\n10\r\n0123456789abcdef\r\n1\r\n\r\r\n0\r\n\r\n", false,
       "abc0123456789abcdef\r", ""},
      {"data holding CR LF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", false, "\r\n\r\n", ""},
      {"empty trailer", "1a\r\n" + kAlphabet + "\r\n0\r\n\r\n", true, kAlphabet, "\r\n"},
      {"trailer field", "5\r\nhello\r\n0\r\nX-Check: 1\r\n\r\n", true, "hello", "X-Check: 1\r\n\r\n"},
      {"last chunk extension", "5\r\nhello\r\n0;ext\r\n\r\n", true, "hello", "\r\n"},
      {"leading zeros", "0000000000000005\r\nhello\r\n0\r\n\r\n", false, "hello", ""},
  };
  for (const Case& c : cases) {
    for (size_t step : {size_t{0}, size_t{1}, size_t{2}, size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      const Decoded d = Decode(c.stream, c.readTrailer, step);
      EXPECT_EQ(1, d.result);
      EXPECT_EQ(1, d.complete);
      EXPECT_EQ(c.body, d.body);
      EXPECT_EQ(c.trailer, d.trailer);
    }
  }
}

TEST(HttpChunker, RejectsMalformedSizes) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const std::vector<Case> cases = {
      {"seventeen digits", "00000000000000001\r\nx\r\n0\r\n\r\n"},
      {"no digits", "\r\nabc\r\n0\r\n\r\n"},
      {"not a size", "zz\r\n"},
      // Sixteen digits that wrap 32 bits would frame 5 bytes of a 4 GiB chunk.
      {"size beyond 32 bits", "100000005\r\nhello\r\n0\r\n\r\n"},
      {"largest 64-bit size", "ffffffffffffffff\r\n"},
  };
  for (const Case& c : cases) {
    for (size_t step : {size_t{0}, size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step));
      const Decoded d = Decode(c.stream, false, step);
      EXPECT_EQ(0, d.result);
      EXPECT_EQ(0, d.complete);
      EXPECT_EQ("", d.body);
    }
  }
  // The largest size that fits is accepted (the body is then simply incomplete).
  const Decoded d = Decode("ffffffff\r\nabc", false, 0);
  EXPECT_EQ(1, d.result);
  EXPECT_EQ("abc", d.body);
}

TEST(HttpChunker, TrailerLongerThanItsBufferFails) {
  std::string stream = "1\r\na\r\n0\r\n";
  stream += "X-Long: " + std::string(2100, 'y') + "\r\n\r\n";
  EXPECT_EQ(0, Decode(stream, true, 0).result);
  EXPECT_EQ(0, Decode(stream, true, 1).result);
  std::string fits = "1\r\na\r\n0\r\nX: " + std::string(2048 - 7, 'y') + "\r\n\r\n";
  EXPECT_EQ(1, Decode(fits, true, 0).complete);
}

TEST(HttpChunker, WriterFailureFailsAndFinishedDecoderIgnoresInput) {
  CHttpChunker chunker(2);
  CDataWriter unopened(2);  // file destination without a file: every write fails
  unsigned char complete = 0;
  const std::string s = "3\r\nabc\r\n0\r\n\r\n";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  EXPECT_EQ(0, chunker.CheckBuffer(false, p, static_cast<unsigned int>(s.size()), &unopened, complete));

  CHttpChunker done(3);
  CDataWriter mem(3);
  mem.SetDest(CDataWriter::kDestMemory);
  ASSERT_EQ(1, done.CheckBuffer(false, p, static_cast<unsigned int>(s.size()), &mem, complete));
  ASSERT_EQ(1, complete);
  EXPECT_EQ(1, done.CheckBuffer(false, p, static_cast<unsigned int>(s.size()), &mem, complete));
  EXPECT_EQ(3u, mem.GetLength());
  EXPECT_EQ(0, done.CheckBuffer(false, nullptr, 1, &mem, complete));
  EXPECT_EQ(0, done.CheckBuffer(false, p, 1, nullptr, complete));
}

TEST(HttpChunker, HexDigits) {
  for (int c = 0; c < 256; ++c) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(hex, CHttpChunker::IsHexDigit(static_cast<unsigned char>(c))) << c;
  }
}
