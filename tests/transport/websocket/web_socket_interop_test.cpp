// Interop with python3-websockets on loopback, in both directions. The test supplies blocking
// sockets; our code makes and checks the handshake key and builds and parses every frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/loopback.h"
#include "transport/websocket/web_socket.h"

namespace nskyz {
namespace av {
namespace {

using kyztest::ChildProcess;
using kyztest::kPeerTimeoutMs;

const char kPython[] = "/usr/bin/python3";

// Cuts whole frames out of a socket's byte stream with getFrame.
class FrameReader {
 public:
  explicit FrameReader(int fd) : m_fd(fd) {}
  // The handshake code reads into this same buffer, so frame bytes that arrive together with the
  // handshake are not lost.
  std::vector<uint8_t>& pending() { return m_buf; }

  // Blocks until one whole frame is buffered and returns its type, or -1 when a receive fails.
  // Parsing comes before receiving, because an earlier receive may already have brought several
  // frames.
  int Next(std::string& payload) {
    while (true) {
      int headerLength = 0;
      int type = m_ws.getFrame(m_buf.data(), static_cast<int>(m_buf.size()), payload, headerLength);
      if (type != INCOMPLETE_FRAME) {
        // headerLength includes a masking key, so header plus payload is the whole frame; the
        // bytes behind it stay for the next call.
        m_buf.erase(m_buf.begin(), m_buf.begin() + headerLength + static_cast<long>(payload.size()));
        return type;
      }
      if (!kyztest::RecvSome(m_fd, m_buf, kPeerTimeoutMs)) return -1;
    }
  }

 private:
  int m_fd;
  WebSocket m_ws;
  std::vector<uint8_t> m_buf;
};

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  // From 256 bytes up the pattern contains every byte value, zero included, so the payload has to
  // travel by length and not as a C string.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return s;
}

// type is the frame's whole first byte with the FIN bit, such as 0x82 for a complete binary
// message. The protocol has clients mask their frames and servers send them unmasked, hence the
// flag.
bool SendFrame(int fd, int type, const std::string& payload, bool masked) {
  WebSocket ws;
  // The 64 spare bytes cover the largest head, 10 bytes, and the 4-byte key.
  std::vector<uint8_t> out(payload.size() + 64);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(payload.data());
  int n = masked ? ws.makeFrame(type, p, static_cast<int>(payload.size()), out.data(),
                                static_cast<int>(out.size()))
                 : ws.makeUnmaskedFrame(type, p, static_cast<int>(payload.size()), out.data(),
                                        static_cast<int>(out.size()));
  // An empty payload still gives a frame of at least 2 bytes, so 0 can only mean that the frame
  // was refused.
  return n > 0 && kyztest::SendAll(fd, out.data(), static_cast<size_t>(n));
}

// Both sides of the length encodings' limits are here: 125 and 126, 65535 and 65536.
const size_t kSizes[] = {0, 5, 125, 126, 200, 65535, 65536, 70000};

TEST(WebSocketInteropTest, OurClientTalksToAPythonServer) {
  ChildProcess server;
  ASSERT_TRUE(server.Start({kPython, KYZ_TEST_DATA_DIR "/ws_echo_server.py"}));
  std::string portLine;
  // Reading the port line also waits for the script to come up, so the connection is not tried too
  // early.
  ASSERT_TRUE(server.ReadLine(portLine, kPeerTimeoutMs));
  int fd = kyztest::ConnectLoopback(static_cast<uint16_t>(std::stoi(portLine)));
  ASSERT_GE(fd, 0);

  std::string key;
  ASSERT_TRUE(WebSocket::makeHandshakeKey(key));
  std::string request = "GET /asr HTTP/1.1\r\nHost: 127.0.0.1:" + portLine +
                        "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Key: " +
                        key + "\r\n\r\n";
  ASSERT_TRUE(kyztest::SendAll(fd, request.data(), request.size()));

  FrameReader reader(fd);
  std::vector<uint8_t>& buf = reader.pending();
  std::string reply;
  while (reply.find("\r\n\r\n") == std::string::npos) {
    ASSERT_TRUE(kyztest::RecvSome(fd, buf, kPeerTimeoutMs));
    // The reply is rebuilt from the whole buffer, since the blank line may be split between two
    // receives.
    reply.assign(buf.begin(), buf.end());
  }
  size_t headEnd = reply.find("\r\n\r\n") + 4;
  ASSERT_EQ(0u, reply.rfind("HTTP/1.1 101", 0)) << reply;
  EXPECT_TRUE(WebSocket::checkHandshakeAccept(key, reply.substr(0, headEnd)));
  std::string otherKey;
  ASSERT_TRUE(WebSocket::makeHandshakeKey(otherKey));
  // The accept value is tied to the key that was sent, so the same reply must fail for another
  // key.
  EXPECT_FALSE(WebSocket::checkHandshakeAccept(otherKey, reply.substr(0, headEnd)));
  // What is left must start at a frame, or the reader would parse HTTP text as one.
  buf.erase(buf.begin(), buf.begin() + static_cast<long>(headEnd));

  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    std::string data = Bytes(size);
    ASSERT_TRUE(SendFrame(fd, 0x82, data, true));
    std::string echo;
    EXPECT_EQ(BINARY_FRAME, reader.Next(echo));
    EXPECT_EQ(data, echo);
    // Text frames must hold valid UTF-8, which the byte pattern is not, so the text is plain
    // ASCII.
    std::string text(size, 'v');
    ASSERT_TRUE(SendFrame(fd, 0x81, text, true));
    EXPECT_EQ(TEXT_FRAME, reader.Next(echo));
    EXPECT_EQ(text, echo);
  }
  ASSERT_TRUE(SendFrame(fd, 0x89, "hb", true));
  std::string pong;
  EXPECT_EQ(PONG_FRAME, reader.Next(pong));
  EXPECT_EQ("hb", pong);
  // 03 E8 is 1000, the normal closure code, in network order. The peer is expected to echo it.
  ASSERT_TRUE(SendFrame(fd, 0x88, std::string("\x03\xE8", 2), true));
  std::string closing;
  EXPECT_EQ(CLOSING_FRAME, reader.Next(closing));
  EXPECT_EQ(std::string("\x03\xE8", 2), closing);
  close(fd);
  // An exit status of 0 means that the script ended without an error on its side as well.
  EXPECT_EQ(0, server.Wait(kPeerTimeoutMs));
}

TEST(WebSocketInteropTest, APythonClientTalksToOurServer) {
  uint16_t port = 0;
  // ListenLoopback fills in the port, which the client script then gets as its argument.
  int listenFd = kyztest::ListenLoopback(port);
  ASSERT_GE(listenFd, 0);
  ChildProcess client;
  ASSERT_TRUE(client.Start({kPython, KYZ_TEST_DATA_DIR "/ws_echo_client.py", std::to_string(port)}));
  int fd = kyztest::AcceptWithin(listenFd, kPeerTimeoutMs);
  close(listenFd);
  ASSERT_GE(fd, 0);

  FrameReader reader(fd);
  std::vector<uint8_t>& buf = reader.pending();
  WebSocket ws;
  uint32_t handshakeLength = 0;
  while (true) {
    // parseHandshake takes a C string, so the raw bytes are copied into one that ends in a zero.
    // The first pass sees an empty buffer and just asks for more.
    std::string text(buf.begin(), buf.end());
    if (ws.parseHandshake(text.c_str(), handshakeLength) == OPENING_FRAME) break;
    ASSERT_TRUE(kyztest::RecvSome(fd, buf, kPeerTimeoutMs));
  }
  EXPECT_EQ("/chat", ws.resource());
  EXPECT_EQ(24u, ws.key().size());
  buf.erase(buf.begin(), buf.begin() + handshakeLength);
  std::string response =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " +
      WebSocket::makeHandshakeAccept(ws.key()) + "\r\n\r\n";
  ASSERT_TRUE(kyztest::SendAll(fd, response.data(), response.size()));

  int messages = 0;
  bool closed = false;
  while (!closed) {
    std::string payload;
    int type = reader.Next(payload);
    switch (type) {
      case TEXT_FRAME:
      case BINARY_FRAME:
        ++messages;
        // The type from the parser goes straight back out as the first byte, so text is echoed as
        // text and binary as binary.
        ASSERT_TRUE(SendFrame(fd, type, payload, false));
        break;
      case PING_FRAME:
        ASSERT_TRUE(SendFrame(fd, 0x8A, payload, false));
        break;
      case CLOSING_FRAME:
        EXPECT_EQ(std::string("\x03\xE8", 2), payload);
        ASSERT_TRUE(SendFrame(fd, 0x88, payload, false));
        closed = true;
        break;
      // A failed receive ends here too, as type -1, so a silent client cannot keep the loop going.
      default:
        FAIL() << "unexpected frame type " << type;
    }
  }
  // The client sends two messages for each of the eight sizes, 16 in all.
  EXPECT_EQ(2 * static_cast<int>(sizeof kSizes / sizeof kSizes[0]), messages);
  close(fd);
  EXPECT_EQ(0, client.Wait(kPeerTimeoutMs));
}

}  // namespace
}  // namespace av
}  // namespace nskyz
