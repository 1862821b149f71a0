// Cuts an arbitrary byte stream into packets with the framed TCP socket, over one end of a socket
// pair, and with a reference cutter written from the framing rules: a 2- or 4-byte big-endian total
// length, a total below the head or of 1 MiB or more closes the stream. The stream arrives in
// arbitrary pieces and the maximum packet size changes mid-stream; both cutters must give the same
// packets, and the socket must close exactly where the reference fails.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "transport/sockets/xp_combine_tcp_socket.h"

using nskyz::av::CXPCombineTCPSocket;
using nskyz::av::CXPICombineTCPSocket;
using nskyz::av::CXPICombineTCPSocketSink;

namespace {

uint32_t BigEndian(const unsigned char* d, unsigned int n) {
  uint32_t v = 0;
  for (unsigned int i = 0; i < n; ++i) v = (v << 8) | d[i];
  return v;
}

unsigned char Len16(const unsigned char* d, unsigned int len, unsigned int& total) {
  if (len < 2) return 0;
  total = BigEndian(d, 2);
  return 1;
}

unsigned char Len32(const unsigned char* d, unsigned int len, unsigned int& total) {
  if (len < 4) return 0;
  total = BigEndian(d, 4);
  return 1;
}

class Sink : public CXPICombineTCPSocketSink {
 public:
  void OnRecv(const unsigned char* data, unsigned int len, CXPICombineTCPSocket*) override {
    packets.emplace_back(reinterpret_cast<const char*>(data), len);
  }
  void OnSend(CXPICombineTCPSocket*) override {}
  void OnClose(CXPICombineTCPSocket*) override { closed = true; }
  std::vector<std::string> packets;
  bool closed = false;
};

// The framing rules on a plain string.
struct Reference {
  explicit Reference(unsigned int head) : head(head) {}
  void Add(const std::string& bytes) {
    if (failed) return;
    stream += bytes;
    while (stream.size() - used >= head) {
      const uint32_t total = BigEndian(reinterpret_cast<const unsigned char*>(stream.data() + used), head);
      if (total < head || total >= CXPCombineTCPSocket::MAX_PACKET_LEN) {
        failed = true;
        return;
      }
      if (stream.size() - used < total) return;
      packets.push_back(stream.substr(used, total));
      used += total;
    }
  }
  const unsigned int head;
  std::string stream;
  size_t used = 0;
  std::vector<std::string> packets;
  bool failed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyz_fuzz::Reader r{data, size};
  const bool wide = r.U8() & 1;
  const unsigned int head = wide ? 4 : 2;
  auto getLen = wide ? &Len32 : &Len16;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  Sink sink;
  Reference ref(head);
  {
    CXPCombineTCPSocket socket(false);
    socket.SetSink(&sink);
    if (!socket.SetCombineInfo(head, getLen, head + r.U16() % 8192)) std::abort();
    socket.Attach(fds[0]);  // the socket owns this end now
    while (r.n && !sink.closed) {
      const uint8_t op = r.U8();
      if (op % 8 == 7) {  // the maximum changes mid-stream, above or below what is buffered
        if (!socket.SetCombineInfo(head, getLen, head + r.U16() % 8192)) std::abort();
        continue;
      }
      std::string piece;
      for (unsigned int k = 1 + op % 64; k > 0 && r.n; --k) piece.push_back(static_cast<char>(r.U8()));
      if (piece.empty()) break;
      if (write(fds[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) std::abort();
      ref.Add(piece);
      // Readable events until nothing is left to read: each takes at most one packet.
      for (int guard = 0; !sink.closed && socket.GetUnReadDataLen() > 0; ++guard) {
        if (guard > 100000) std::abort();
        socket.OnRecv(nullptr);
      }
      if (sink.packets != ref.packets || sink.closed != ref.failed) __builtin_trap();
    }
  }
  close(fds[1]);
  return 0;
}
