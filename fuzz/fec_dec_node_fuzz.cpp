// Drives the FEC decoder node of a receive channel with a stream of packets made from the input:
// raw bytes, the same bytes marked merged (type 5) or end of stream, and retransmission answers
// (type 14) whose block and inner packet come from the input; retransmission requests are on and
// answered by nothing. Every packet the node puts out must fit its output buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/parser/parser.h"
#include "engineos/pyxo_log.h"
#include "packet/arq/arq_notify.h"
#include "packet/fec/fec_dec_parser.h"
#include "packet/format/pyxo_fmt_enc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns the input into a stream of packets for one decoder node and drains the node after each of
// them. A round reads an opcode, a length and up to that many bytes, reshapes them by the low two
// opcode bits and passes them on with a new sequence number and time stamp. The reader stays
// inside the input: once it is used up, U8 gives 0 and Take gives fewer bytes, and the loop ends.
struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t U8() { return n ? (--n, *p++) : 0; }
  Bytes Take(size_t k) {
    k = k < n ? k : n;
    Bytes b(p, p + k);
    p += k;
    n -= k;
    return b;
  }
};

// Begin, payload and end share one encoder state and must run in this order. The buffer has 32
// bytes beyond the frame for the framing, and is cut to the length that the end call reports.
Bytes Wrap(uint8_t type, const Bytes& frame) {
  pyxo_fmt_param_t param;
  memset(&param, 0, sizeof param);
  param.size = sizeof param;
  param.type = type;
  param.flags = 0x0E;
  Bytes out(frame.size() + 32);
  pyxo_fmt_enc_t st;
  int len = 0;
  pyxo_fmt_enc_begin_v3(&param, out.data(), static_cast<int>(out.size()), &st);
  pyxo_fmt_enc_payload_v3(&st, frame.data(), static_cast<int>(frame.size()));
  pyxo_fmt_enc_end_v3(&st, &len);
  out.resize(static_cast<size_t>(len));
  return out;
}

// Returns a buffer the caller must release, or null. The data length is that of bytes even when
// room is larger, so empty bytes with room 2560 make an empty output buffer of that capacity.
PX::CDatBuf* BufferOf(const Bytes& bytes, int room) {
  PX::CDatBuf* buf = nullptr;
  PX::CDatBlk* blk = nullptr;
  if (PX::CDatBuf::Create(&buf) != 0) return nullptr;
  const int size = room > static_cast<int>(bytes.size()) ? room : static_cast<int>(bytes.size());
  if (PX::CDatBlk::Create(&blk, size > 0 ? size : 1) != 0) {
    buf->Release();
    return nullptr;
  }
  if (!bytes.empty()) memcpy(blk->GetData(), bytes.data(), bytes.size());
  buf->SetBlk(blk, 0, static_cast<int>(bytes.size()));
  blk->Release();
  return buf;
}

int NoRequest(unsigned*, unsigned*, unsigned*, unsigned*, void*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (PyxoLogSetLevel(-1), true);
  (void)quiet;
  if (size > 0x10000) return 0;
  Reader in{data, size};
  PX::CFECDecParser node;
  int context = 0;
  node.EnablePyxoArq(true);
  node.RegisterARQFunc(&NoRequest, &context);
  uint16_t udt = 0;
  while (in.n > 0) {
    const uint8_t op = in.U8();
    const size_t length = (size_t{in.U8()} << 8 | in.U8()) % 2400;
    Bytes bytes = in.Take(length);
    uint32_t flags = 0x308;
    switch (op & 3) {
      case 1:
        // Replaces the high four bits and keeps the low four: 0x2B becomes 0x5B.
        if (!bytes.empty()) bytes[0] = static_cast<uint8_t>((5 << 4) | (bytes[0] & 0x0F));
        break;
      case 2: {
        // A zero-padded block of kArqBlockBytes comes first, then the input from byte 36 on: 50
        // bytes leave 14 for the inner packet, and 36 or fewer leave none.
        Bytes payload(PX::kArqBlockBytes, 0);
        for (size_t i = 0; i < payload.size() && i < bytes.size(); ++i) payload[i] = bytes[i];
        payload.insert(payload.end(),
                       bytes.begin() + static_cast<long>(bytes.size() < 36 ? bytes.size() : 36), bytes.end());
        bytes = Wrap(14, payload);
        break;
      }
      case 3:
        flags |= PX::DATBUF_FLAG_EOS;
        break;
      default:
        break;
    }
    // The top opcode bit chooses between a block with spare room behind the packet and one that
    // ends with it.
    PX::CDatBuf* buf = BufferOf(bytes, (op & 0x80) ? 2560 : 0);
    if (!buf) break;
    buf->SetFlags(flags);
    buf->SetUID(7, 9);
    buf->SetUdtSeq(udt++);
    // udt has already advanced, so packet 0 carries time stamp 20.
    buf->SetTS2(udt * 20u);
    node.ProcessInput(0, buf);
    buf->Release();
    // Drains until the node reports neither more nor last, with at most 64 calls per input packet.
    // The first argument alternates between 0 and 1.
    for (int guard = 0; guard < 64; ++guard) {
      PX::CDatBuf* out = BufferOf(Bytes(), 2560);
      if (!out) break;
      const int r = node.ProcessOutput(guard & 1 ? 1 : 0, out);
      if (out->GetLen() > 2560) abort();
      out->Release();
      if (r != PX::kParOutputMore && r != PX::kParOutputLast) break;
    }
    node.UpdateLastDecodedPacket(udt, udt * 960u);
  }
  return 0;
}
