// Parses arbitrary bytes as WebSocket frames and as an opening handshake. No frame taken is longer
// than the reader's maximum.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "transport/websocket/web_socket.h"

using namespace nskyz::av;

// Walks the input frame by frame, with checkFrame and getFrame judging the same bytes and a trap
// when they disagree, then hands the whole input to parseHandshake.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> in(data, data + size);
  WebSocket ws;
  size_t pos = 0;
  while (pos < in.size()) {
    uint64_t length = in.size() - pos;
    WebSocketFrameType checked = ws.checkFrame(in.data() + pos, length);
    std::string payload;
    int header = 0;
    WebSocketFrameType type =
        ws.getFrame(in.data() + pos, static_cast<int>(in.size() - pos), payload, header);
    if (type == INCOMPLETE_FRAME || type == ERROR_FRAME || type == OVERSIZED_FRAME) break;
    if (payload.size() > ws.maxPayloadBytes()) __builtin_trap();
    // length went in as the bytes available and must come back as the whole frame: a 2-byte header
    // with 5 payload bytes gives 7, even with 20 available.
    if (checked != type || length != header + payload.size()) __builtin_trap();
    pos += header + payload.size();
  }
  // The copy supplies the terminating NUL that data lacks.
  std::string text(reinterpret_cast<const char*>(data), size);
  uint32_t length = 0;
  ws.parseHandshake(text.c_str(), length);
  return 0;
}
