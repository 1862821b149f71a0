/*
 * Builds and parses WebSocket frames and handshakes on in-memory buffers, with no socket involved.
 * Frames from makeFrame go back through getFrame of the same object, while the table tests spell
 * the bytes out in hex so the parser also meets input our builder did not write. In those tables
 * getFrame and checkFrame get the same bytes and must name the same type. getFrame hands out the
 * payload and the header length; checkFrame takes the available byte count and replaces it with
 * the frame's whole length. The remaining tests cover the handshake fields, the accept value and
 * the string and byte-order helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/hex.h"
#include "transport/websocket/web_socket.h"

namespace nskyz {
namespace av {
namespace {

using kyztest::Hex;
using kyztest::ToHex;

// Byte i is (i * 7 + 3) mod 256, so 3, 10, 17 and so on. As 7 is odd, the pattern repeats only
// after 256 bytes, and a payload copied from a shifted position does not compare equal.
std::vector<uint8_t> Payload(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

// The sizes pick the three length encodings. With the 4-byte key the totals are 2 + 4 + 5 = 11, 4
// + 4 + 200 = 208 and 10 + 4 + 70000 = 70014. The second byte is the mask bit 0x80 plus 5, 126 or
// 127, and 70000 is 0x11170 in the 64-bit field.
TEST(WebSocketFrameTest, MakeFrameWritesEachLengthClassMasked) {
  struct Case {
    int size;
    int frameLength;
    const char* head;  // bytes before the masking key
  } cases[] = {
      {5, 11, "82 85"},
      {200, 208, "82 FE 00 C8"},
      {70000, 70014, "82 FF 00 00 00 00 00 01 11 70"},
  };
  WebSocket ws;
  for (const Case& c : cases) {
    std::vector<uint8_t> payload = Payload(static_cast<size_t>(c.size));
    std::vector<uint8_t> out(static_cast<size_t>(c.size) + 64);
    int n = ws.makeFrame(0x82, payload.data(), c.size, out.data(), static_cast<int>(out.size()));
    ASSERT_EQ(c.frameLength, n);
    std::vector<uint8_t> head = Hex(c.head);
    EXPECT_EQ(ToHex(head), ToHex(out.data(), head.size()));
    // The key is random, so the expected bytes cannot be written down; it is read from the output,
    // right after the head, and the masking is checked against it.
    const uint8_t* key = out.data() + head.size();
    for (int i = 0; i < c.size; ++i) ASSERT_EQ(payload[i] ^ key[i % 4], out[head.size() + 4 + i]);
    // Our own parser restores the payload.
    std::string got;
    int headerLength = 0;
    EXPECT_EQ(BINARY_FRAME, ws.getFrame(out.data(), n, got, headerLength));
    // The parser's header length includes the masking key: 6, 8 and 14 for the three cases.
    EXPECT_EQ(static_cast<int>(head.size()) + 4, headerLength);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), got);
  }
}

TEST(WebSocketFrameTest, MakeFrameRefusesAFrameThatDoesNotFit) {
  WebSocket ws;
  std::vector<uint8_t> payload = Payload(60);
  std::vector<uint8_t> out(64, 0xEE);
  // The frame would take 2 + 4 + 60 = 66 bytes, two more than the buffer has.
  EXPECT_EQ(0, ws.makeFrame(0x82, payload.data(), 60, out.data(), 64));
  // A refusal has to come before the first write, so the 0xEE fill is intact.
  EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), out);
  // A null payload is refused when a length is claimed for it, and so is a negative length; null
  // with length 0 is a valid empty frame of 2 + 4 bytes.
  EXPECT_EQ(0, ws.makeFrame(0x82, nullptr, 5, out.data(), 64));
  EXPECT_EQ(0, ws.makeFrame(0x82, payload.data(), -1, out.data(), 64));
  EXPECT_EQ(6, ws.makeFrame(0x89, nullptr, 0, out.data(), 64));  // an empty ping
  EXPECT_EQ("89 80", ToHex(out.data(), 2));
}

TEST(WebSocketFrameTest, MaskingKeysDifferBetweenFrames) {
  WebSocket ws;
  uint8_t a[16], b[16];
  // An empty masked frame is two head bytes and the key, so the key sits in bytes 2 to 5.
  ASSERT_EQ(6, ws.makeFrame(0x81, nullptr, 0, a, 16));
  ASSERT_EQ(6, ws.makeFrame(0x81, nullptr, 0, b, 16));
  uint8_t c[16];
  ASSERT_EQ(6, ws.makeFrame(0x81, nullptr, 0, c, 16));
  // Three equal 32-bit random keys in a row would be a broken source.
  EXPECT_FALSE(memcmp(a + 2, b + 2, 4) == 0 && memcmp(b + 2, c + 2, 4) == 0);
}

TEST(WebSocketFrameTest, GetFrameTypesAndIncompleteInput) {
  struct Case {
    const char* bytes;
    int type;
    // Null in rows where the payload and the lengths are not compared.
    const char* payload;
    int headerLength;
  } cases[] = {
      {"81 03 61 62 63", TEXT_FRAME, "abc", 2},
      {"01 03 61 62 63", INCOMPLETE_TEXT_FRAME, "abc", 2},
      {"80 01 61", TEXT_FRAME, "a", 2},  // continuation with FIN
      {"02 00", INCOMPLETE_BINARY_FRAME, "", 2},
      {"89 00 00", PING_FRAME, "", 2},
      {"8A 00", PONG_FRAME, "", 2},
      {"88 00", CLOSING_FRAME, "", 2},  // a complete 2-byte frame
      {"88 02 03 E8", CLOSING_FRAME, "\x03\xE8", 2},
      {"83 00", ERROR_FRAME, "", 2},
      {"81 05 61 62", INCOMPLETE_FRAME, nullptr, 0},
      {"81", INCOMPLETE_FRAME, nullptr, 0},
      {"81 7E 00", INCOMPLETE_FRAME, nullptr, 0},
      {"81 FF 00 00 00 00 00 00 00", INCOMPLETE_FRAME, nullptr, 0},
      // Beyond the maximum: told from the header, with no payload yet.
      {"82 7F 7F FF FF FF FF FF FF FF 00", OVERSIZED_FRAME, nullptr, 0},
      {"82 7F 40 00 00 00 00 00 00 00", OVERSIZED_FRAME, nullptr, 0},
      {"82 7F 00 00 00 00 00 10 00 01", OVERSIZED_FRAME, nullptr, 0},
      {"82 7F 00 00 00 00 00 10 00 00 61", INCOMPLETE_FRAME, nullptr, 0},  // exactly the maximum
      // The top bit of a 64-bit length is forbidden.
      {"82 7F 80 00 00 00 00 00 00 00 00", ERROR_FRAME, nullptr, 0},
      // Reserved bits without a negotiated extension.
      {"C1 01 61", ERROR_FRAME, nullptr, 0},
      {"A2 00", ERROR_FRAME, nullptr, 0},
      {"91 7F", ERROR_FRAME, nullptr, 0},
      // Control frames: never fragmented, at most 125 bytes; the header alone tells.
      {"09 00", ERROR_FRAME, nullptr, 0},
      {"08 02 03 E8", ERROR_FRAME, nullptr, 0},
      {"89 7E", ERROR_FRAME, nullptr, 0},
      {"8A FE 00 7E 01 02 03 04", ERROR_FRAME, nullptr, 0},
      {"88 7F", ERROR_FRAME, nullptr, 0},
      {"89 7D", INCOMPLETE_FRAME, nullptr, 0},
  };
  WebSocket ws;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> in = Hex(c.bytes);
    // Start values that no row expects, so a parser that names the type but leaves its outputs
    // unset fails even for an empty payload.
    std::string payload = "untouched";
    int headerLength = -1;
    EXPECT_EQ(c.type, ws.getFrame(in.data(), static_cast<int>(in.size()), payload, headerLength));
    if (c.payload) {
      EXPECT_EQ(c.payload, payload);
      EXPECT_EQ(c.headerLength, headerLength);
    }
    // Goes in as the bytes available and comes back as the bytes the frame takes: the row 89 00 00
    // offers 3 and must return 2, as the last byte belongs to the next frame.
    uint64_t length = in.size();
    int checked = ws.checkFrame(in.data(), length);
    EXPECT_EQ(c.type, checked);
    if (c.payload) {
      // strlen is enough here because the payloads in the table contain no zero byte.
      EXPECT_EQ(c.headerLength + strlen(c.payload), length);
    }
  }
}

TEST(WebSocketFrameTest, TheMaximumPayloadIsASetting) {
  WebSocket ws;
  EXPECT_EQ(WebSocket::kDefaultMaxPayloadBytes, ws.maxPayloadBytes());
  ws.setMaxPayloadBytes(10);
  // The header declares 11 bytes against a limit of 10. The verdict comes with no payload byte
  // received, and both outputs keep their start values.
  std::vector<uint8_t> in = Hex("82 0B");
  std::string payload = "untouched";
  int headerLength = -1;
  EXPECT_EQ(OVERSIZED_FRAME, ws.getFrame(in.data(), static_cast<int>(in.size()), payload, headerLength));
  EXPECT_EQ("untouched", payload);
  EXPECT_EQ(-1, headerLength);
  in = Hex("82 0A 00 01 02 03 04 05 06 07 08 09");
  // Exactly 10 bytes is still allowed: the limit is inclusive, and the whole frame is 2 + 10 = 12.
  uint64_t length = in.size();
  EXPECT_EQ(BINARY_FRAME, ws.checkFrame(in.data(), length));
  EXPECT_EQ(12u, length);
  // Without a limit a 64-bit length near 2^64 must still not wrap past the bounds check.
  ws.setMaxPayloadBytes(UINT64_MAX);
  in = Hex("82 7F 7F FF FF FF FF FF FF FF 00");
  length = in.size();
  // With no limit nothing is oversized, so a frame with one payload byte present is merely
  // incomplete.
  EXPECT_EQ(INCOMPLETE_FRAME, ws.checkFrame(in.data(), length));
}

TEST(WebSocketFrameTest, CheckFrameWaitsForTheWholePayload) {
  std::vector<uint8_t> in = Hex("82 7E 01 00");
  // The header declares 0x0100 = 256 bytes and 255 are there; the byte pushed below completes the
  // frame at 4 + 256 = 260.
  in.resize(4 + 255, 0x11);
  WebSocket ws;
  uint64_t length = in.size();
  EXPECT_EQ(INCOMPLETE_FRAME, ws.checkFrame(in.data(), length));
  in.push_back(0x11);
  length = in.size();
  EXPECT_EQ(BINARY_FRAME, ws.checkFrame(in.data(), length));
  EXPECT_EQ(260u, length);
}

TEST(WebSocketFrameTest, UnmaskedFramesHaveNoKey) {
  WebSocket ws;
  // 126 is the smallest size that needs the 16-bit length, giving 4 + 126 = 130 bytes. The second
  // byte is 7E without the mask bit, and the payload follows it unchanged.
  std::vector<uint8_t> payload = Payload(126);
  std::vector<uint8_t> out(200);
  int n = ws.makeUnmaskedFrame(0x82, payload.data(), 126, out.data(), 200);
  ASSERT_EQ(130, n);
  EXPECT_EQ("82 7E 00 7E", ToHex(out.data(), 4));
  EXPECT_EQ(0, memcmp(out.data() + 4, payload.data(), 126));
}

TEST(WebSocketHandshakeTest, ParseHandshakeTakesResourceAndFields) {
  const char* request = "GET /chat HTTP/1.1\r\nHost: a\r\nSec-WebSocket-Key:  k \r\n\r\nabcd";
  WebSocket ws;
  uint32_t length = 0;
  ASSERT_EQ(OPENING_FRAME, ws.parseHandshake(request, length));
  EXPECT_EQ(55u, length);
  EXPECT_EQ("/chat", ws.resource());
  EXPECT_EQ("a", ws.host());
  EXPECT_EQ("k", ws.key());
  EXPECT_EQ("", ws.origin());
  // Without the blank line the handshake is incomplete and the caller's length must keep its
  // value.
  uint32_t untouched = 7;
  EXPECT_EQ(INCOMPLETE_FRAME, ws.parseHandshake("GET / HTTP/1.1\r\nHost: a\r\n", untouched));
  EXPECT_EQ(7u, untouched);
}

TEST(WebSocketHandshakeTest, AcceptMatchesTheRfcSampleAndKeysAreFresh) {
  EXPECT_EQ("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", WebSocket::makeHandshakeAccept(websocket));
  // The field name matches in any letter case, and the extra space before the value is dropped.
  EXPECT_TRUE(WebSocket::checkHandshakeAccept(
      websocket,
      "HTTP/1.1 101 Switching Protocols\r\nsec-websocket-accept:  s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"));
  EXPECT_FALSE(WebSocket::checkHandshakeAccept(
      websocket, "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: AAAA\r\n\r\n"));
  // A reply with no accept field at all is a mismatch too.
  EXPECT_FALSE(WebSocket::checkHandshakeAccept(websocket, "HTTP/1.1 101 Switching Protocols\r\n\r\n"));
  std::string a, b;
  ASSERT_TRUE(WebSocket::makeHandshakeKey(a));
  ASSERT_TRUE(WebSocket::makeHandshakeKey(b));
  // A handshake key is 16 bytes in Base64: six groups of four characters, padding included.
  EXPECT_EQ(24u, a.size());
  EXPECT_NE(a, b);
}

TEST(WebSocketHelpersTest, ExplodeTrimAndByteReversal) {
  // The last argument decides whether the empty piece between two separators is kept.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), explode("a,,b", ",", false));
  EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), explode("a,,b", ",", true));
  EXPECT_EQ("x y", trim(" \t\r\nx y\n "));
  EXPECT_EQ("", trim(" \t "));
  EXPECT_EQ(0x0807060504030201ull, WebSocket_ntohll(0x0102030405060708ull));
}

}  // namespace
}  // namespace av
}  // namespace nskyz
