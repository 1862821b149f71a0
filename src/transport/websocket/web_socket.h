// web_socket.h: WebSocket builds and takes apart RFC 6455 frames for the speech-recognition
// clients, parses an opening handshake request, and makes and checks the handshake key.
// Threads: the frame operations keep no state; an object belongs to the client that created it.
// Parsers never read past the length they are given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nskyz {
namespace av {

enum WebSocketFrameType {
  // An opcode the class does not handle, or a frame RFC 6455 forbids: reserved bits set, a control
  // frame that is fragmented or longer than 125 bytes, a 64-bit length with its top bit set. The
  // connection has failed (close code 1002).
  ERROR_FRAME = 0xFF00,
  INCOMPLETE_FRAME = 0xFE00,
  // The header announces a payload above the reader's maximum; nothing more of it should be
  // buffered (close code 1009).
  OVERSIZED_FRAME = 0xFD00,
  OPENING_FRAME = 0x3300,
  INCOMPLETE_TEXT_FRAME = 0x01,
  INCOMPLETE_BINARY_FRAME = 0x02,
  TEXT_FRAME = 0x81,
  BINARY_FRAME = 0x82,
  CLOSING_FRAME = 0x88,
  PING_FRAME = 0x19,
  PONG_FRAME = 0x1A,
};

// The RFC 6455 sample key. Not for use on a connection: a client sends a fresh key from
// WebSocket::makeHandshakeKey.
extern const char* const websocket;

class WebSocket {
 public:
  static constexpr int kMinOutBytes = 50;          // smaller output buffers are logged
  static constexpr int kShortLengthMax = 125;      // payloads up to this fit the 7-bit length
  static constexpr int kMediumLengthMax = 0xFFFF;  // up to this: the 16-bit length
  static constexpr int kHandshakeKeyBytes = 16;    // random bytes of a Sec-WebSocket-Key
  // The largest payload a received frame may announce unless set otherwise.
  static constexpr uint64_t kDefaultMaxPayloadBytes = 1048576;

  WebSocket();

  // The largest payload getFrame and checkFrame accept; a longer one gives OVERSIZED_FRAME as soon as
  // its header is in.
  void setMaxPayloadBytes(uint64_t bytes) { m_maxPayloadBytes = bytes; }
  uint64_t maxPayloadBytes() const { return m_maxPayloadBytes; }

  // Writes one masked client frame; the low byte of type is the first byte (FIN | opcode: 0x81
  // text, 0x82 binary, 0x89 ping, 0x8A pong, 0x88 close). The masking key comes from getrandom.
  // Returns the frame's length, or 0 (nothing written) when it does not fit outLength or the
  // arguments are invalid.
  int makeFrame(int type, const unsigned char* payload, int size, unsigned char* out, int outLength);
  // As makeFrame without a masking key: the form a server sends.
  int makeUnmaskedFrame(int type, const unsigned char* payload, int size, unsigned char* out, int outLength);

  // Takes one frame from the start of in, unmasking it in place. The caller consumes
  // headerLength + payload.size() bytes. INCOMPLETE_FRAME when more bytes are needed;
  // OVERSIZED_FRAME and the forbidden frames of ERROR_FRAME are told from the header alone, and
  // leave payload and headerLength alone.
  WebSocketFrameType getFrame(unsigned char* in, int inLength, std::string& payload, int& headerLength);
  // length holds the available bytes on entry and the frame's total length on return.
  WebSocketFrameType checkFrame(const unsigned char* in, uint64_t& length);
  // Parses a NUL-terminated request; length becomes the handshake's size in bytes.
  WebSocketFrameType parseHandshake(const char* text, uint32_t& length);

  // A fresh Sec-WebSocket-Key: base64 of 16 random bytes. False when no randomness is available.
  static bool makeHandshakeKey(std::string& key);
  // The Sec-WebSocket-Accept a server must answer to key.
  static std::string makeHandshakeAccept(const std::string& key);
  // True when the reply's Sec-WebSocket-Accept header (name in any case) matches key.
  static bool checkHandshakeAccept(const std::string& key, const std::string& reply);

  const std::string& resource() const { return m_resource; }
  const std::string& host() const { return m_host; }
  const std::string& origin() const { return m_origin; }
  const std::string& protocol() const { return m_protocol; }
  const std::string& key() const { return m_key; }

 private:
  int writeFrame(int type, const unsigned char* payload, int size, unsigned char* out, int outLength,
                 bool mask);

  std::string m_resource;
  std::string m_host;
  std::string m_origin;
  std::string m_protocol;
  std::string m_key;
  uint64_t m_maxPayloadBytes = kDefaultMaxPayloadBytes;
};

uint64_t WebSocket_ntohll(uint64_t value);
// Splits at every separator; empty parts are kept only when keepEmpty is set.
std::vector<std::string> explode(const std::string& text, const std::string& separator, bool keepEmpty);
// Removes leading and trailing spaces, tabs, CR and LF.
std::string trim(const std::string& text);

}  // namespace av
}  // namespace nskyz
