#include "transport/websocket/web_socket.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "foundation/log/log_writer.h"

namespace nskyz {
namespace av {

const char* const websocket = "dGhlIHNhbXBsZSBub25jZQ==";

namespace {

constexpr unsigned char kFinBit = 0x80;
constexpr unsigned char kReservedBits = 0x70;
constexpr unsigned char kControlBit = 0x08;  // opcodes 8 to 15
constexpr unsigned char kMaskBit = 0x80;
constexpr unsigned char kOpcodeMask = 0x0F;
constexpr unsigned char kLength16 = 126;
constexpr unsigned char kLength64 = 127;
constexpr int kMaskKeyBytes = 4;
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool FillRandom(unsigned char* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = getrandom(out + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

std::string Base64(const unsigned char* bytes, size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes, static_cast<int>(n));
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

WebSocketFrameType TypeOf(unsigned char first) {
  bool fin = (first & kFinBit) != 0;
  switch (first & kOpcodeMask) {
    case 0:
    case 1:
      return fin ? TEXT_FRAME : INCOMPLETE_TEXT_FRAME;
    case 2:
      return fin ? BINARY_FRAME : INCOMPLETE_BINARY_FRAME;
    case 8:
      return CLOSING_FRAME;
    case 9:
      return PING_FRAME;
    case 10:
      return PONG_FRAME;
    default:
      return ERROR_FRAME;
  }
}

struct FrameHeader {
  uint32_t headerBytes = 0;  // with the masking key
  uint64_t payloadBytes = 0;
  bool masked = false;
  bool refused = false;  // told from the header alone: the frame is not to be taken
};

// INCOMPLETE_FRAME until the header and the whole payload are inside `available`. Refused from the
// header alone, as RFC 6455 sections 5.2 and 5.5 say: reserved bits without an extension, a control
// frame fragmented or longer than 125 bytes, a 64-bit length with its top bit set (ERROR_FRAME); a
// payload above the maximum (OVERSIZED_FRAME), before the reader buffers any of it.
WebSocketFrameType ReadHeader(const unsigned char* in, uint64_t available, uint64_t maxPayload,
                              FrameHeader& h) {
  if (in == nullptr || available < 2) return INCOMPLETE_FRAME;
  h.masked = (in[1] & kMaskBit) != 0;
  unsigned char code = in[1] & 0x7F;
  const bool control = (in[0] & kControlBit) != 0;
  if ((in[0] & kReservedBits) || (control && (!(in[0] & kFinBit) || code > WebSocket::kShortLengthMax))) {
    h.refused = true;
    return ERROR_FRAME;
  }
  uint32_t base = code == kLength16 ? 4 : code == kLength64 ? 10 : 2;
  h.headerBytes = base + (h.masked ? kMaskKeyBytes : 0);
  if (available < h.headerBytes) return INCOMPLETE_FRAME;
  if (code == kLength16) {
    h.payloadBytes = (static_cast<uint64_t>(in[2]) << 8) | in[3];
  } else if (code == kLength64) {
    h.payloadBytes = 0;
    for (int i = 0; i < 8; ++i) h.payloadBytes = (h.payloadBytes << 8) | in[2 + i];
    if (h.payloadBytes >> 63) {
      h.refused = true;
      return ERROR_FRAME;
    }
  } else {
    h.payloadBytes = code;
  }
  if (h.payloadBytes > maxPayload) {
    h.refused = true;
    return OVERSIZED_FRAME;
  }
  // Compared without adding, so a huge announced length cannot wrap past the check.
  if (h.payloadBytes > available - h.headerBytes) return INCOMPLETE_FRAME;
  return TypeOf(in[0]);
}

}  // namespace

WebSocket::WebSocket() = default;

int WebSocket::makeFrame(int type, const unsigned char* payload, int size, unsigned char* out,
                         int outLength) {
  return writeFrame(type, payload, size, out, outLength, true);
}

int WebSocket::makeUnmaskedFrame(int type, const unsigned char* payload, int size, unsigned char* out,
                                 int outLength) {
  return writeFrame(type, payload, size, out, outLength, false);
}

int WebSocket::writeFrame(int type, const unsigned char* payload, int size, unsigned char* out, int outLength,
                          bool mask) {
  if (outLength < kMinOutBytes) KYZ_LOGE("oufbuf_length is less than 50");
  if (out == nullptr || size < 0 || (size > 0 && payload == nullptr)) {
    KYZ_LOGE("websocket frame refused: out:%p payload:%p size:%d", static_cast<void*>(out),
             static_cast<const void*>(payload), size);
    return 0;
  }
  int pos = size <= kShortLengthMax ? 2 : size <= kMediumLengthMax ? 4 : 10;
  if (mask) pos += kMaskKeyBytes;
  if (static_cast<int64_t>(pos) + size >= outLength) {
    KYZ_LOGE("oufbuf_length is less than sise + pos oufbuf_length:%d size:%d pos:%d", outLength, size, pos);
    return 0;
  }
  unsigned char key[kMaskKeyBytes] = {0, 0, 0, 0};
  if (mask && !FillRandom(key, sizeof key)) {
    KYZ_LOGE("websocket frame refused: no random masking key (errno %d)", errno);
    return 0;
  }
  out[0] = static_cast<unsigned char>(type & 0xFF);
  unsigned char maskBit = mask ? kMaskBit : 0;
  int p = 2;
  if (size <= kShortLengthMax) {
    out[1] = maskBit | static_cast<unsigned char>(size);
  } else if (size <= kMediumLengthMax) {
    out[1] = maskBit | kLength16;
    out[2] = static_cast<unsigned char>(size >> 8);
    out[3] = static_cast<unsigned char>(size);
    p = 4;
  } else {
    out[1] = maskBit | kLength64;
    uint64_t n = static_cast<uint64_t>(size);
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<unsigned char>(n >> (8 * (7 - i)));
    p = 10;
  }
  if (mask) {
    memcpy(out + p, key, kMaskKeyBytes);
    p += kMaskKeyBytes;
    for (int i = 0; i < size; ++i) out[p + i] = payload[i] ^ key[i % kMaskKeyBytes];
  } else if (size > 0) {
    memcpy(out + p, payload, static_cast<size_t>(size));
  }
  return p + size;
}

WebSocketFrameType WebSocket::getFrame(unsigned char* in, int inLength, std::string& payload,
                                       int& headerLength) {
  if (inLength < 0) return INCOMPLETE_FRAME;
  FrameHeader h;
  WebSocketFrameType type = ReadHeader(in, static_cast<uint64_t>(inLength), m_maxPayloadBytes, h);
  if (type == INCOMPLETE_FRAME || h.refused) {
    if (h.refused) KYZ_LOGE("websocket frame refused: first bytes %02x %02x, type 0x%x", in[0], in[1], type);
    return type;
  }
  unsigned char* body = in + h.headerBytes;
  size_t n = static_cast<size_t>(h.payloadBytes);
  if (h.masked) {
    const unsigned char* key = in + h.headerBytes - kMaskKeyBytes;
    for (size_t i = 0; i < n; ++i) body[i] ^= key[i % kMaskKeyBytes];
  }
  payload.assign(reinterpret_cast<const char*>(body), n);
  headerLength = static_cast<int>(h.headerBytes);
  return type;
}

WebSocketFrameType WebSocket::checkFrame(const unsigned char* in, uint64_t& length) {
  FrameHeader h;
  WebSocketFrameType type = ReadHeader(in, length, m_maxPayloadBytes, h);
  if (type == INCOMPLETE_FRAME || h.refused) return type;
  length = h.headerBytes + h.payloadBytes;
  return type;
}

WebSocketFrameType WebSocket::parseHandshake(const char* text, uint32_t& length) {
  if (text == nullptr) return INCOMPLETE_FRAME;
  const char* end = strstr(text, "\r\n\r\n");
  if (end == nullptr) return INCOMPLETE_FRAME;
  length = static_cast<uint32_t>(end - text) + 4;
  std::string head(text, static_cast<size_t>(end - text));
  for (const std::string& line : explode(head, "\r\n", false)) {
    if (line.compare(0, 3, "GET") == 0) {
      std::vector<std::string> parts = explode(line, " ", false);
      if (parts.size() >= 2) m_resource = parts[1];
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::string value = trim(line.substr(colon + 1));
    if (name == "Host") {
      m_host = value;
    } else if (name == "Origin") {
      m_origin = value;
    } else if (name == "Sec-WebSocket-Key") {
      m_key = value;
    } else if (name == "Sec-WebSocket-Protocol") {
      m_protocol = value;
    }
  }
  return OPENING_FRAME;
}

bool WebSocket::makeHandshakeKey(std::string& key) {
  unsigned char nonce[kHandshakeKeyBytes];
  if (!FillRandom(nonce, sizeof nonce)) {
    KYZ_LOGE("websocket key: no randomness (errno %d)", errno);
    return false;
  }
  key = Base64(nonce, sizeof nonce);
  return true;
}

std::string WebSocket::makeHandshakeAccept(const std::string& key) {
  std::string joined = key + kAcceptGuid;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  return Base64(digest, sizeof digest);
}

bool WebSocket::checkHandshakeAccept(const std::string& key, const std::string& reply) {
  static const char kName[] = "sec-websocket-accept";
  size_t headEnd = reply.find("\r\n\r\n");
  std::string head = reply.substr(0, headEnd);
  for (const std::string& line : explode(head, "\r\n", false)) {
    size_t colon = line.find(':');
    if (colon != sizeof kName - 1 || strncasecmp(line.c_str(), kName, colon) != 0) continue;
    return trim(line.substr(colon + 1)) == makeHandshakeAccept(key);
  }
  return false;
}

uint64_t WebSocket_ntohll(uint64_t value) { return __builtin_bswap64(value); }

std::vector<std::string> explode(const std::string& text, const std::string& separator, bool keepEmpty) {
  std::vector<std::string> parts;
  if (separator.empty()) {
    if (keepEmpty || !text.empty()) parts.push_back(text);
    return parts;
  }
  size_t start = 0;
  while (true) {
    size_t hit = text.find(separator, start);
    std::string part = text.substr(start, hit == std::string::npos ? std::string::npos : hit - start);
    if (keepEmpty || !part.empty()) parts.push_back(part);
    if (hit == std::string::npos) break;
    start = hit + separator.size();
  }
  return parts;
}

std::string trim(const std::string& text) {
  static const char kBlank[] = " \t\r\n";
  size_t first = text.find_first_not_of(kBlank);
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(kBlank);
  return text.substr(first, last - first + 1);
}

}  // namespace av
}  // namespace nskyz
