// Drives every unpacker of CBIPack over arbitrary input, attached and copied.
#include <cstddef>
#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_buffer.h"
#include "transport/binary/bi_pack.h"

using namespace nskyz::av;

// Runs 64 unpacking calls on one CBIPack, so each call meets the state its predecessors left. The
// first bytes of the input, 16 at most, serve both as opcodes, repeated in a cycle, and as the
// start of the data being unpacked. Bit 0 of the first byte is the mode passed to SetBufferIn.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* ops = data;
  size_t nops = size < 16 ? size : 16;
  CBIPack p;
  p.SetBufferIn(data, static_cast<uint32_t>(size), static_cast<uint8_t>(data[0] & 1));
  for (size_t i = 0; i < 64; ++i) {
    uint8_t op = ops[i % nops];
    uint8_t flag = (op >> 4) & 1;
    uint8_t v8;
    uint16_t v16;
    uint32_t v32;
    uint64_t v64;
    unsigned char* ptr;
    unsigned char out[64];
    // One byte supplies the call and its arguments: op 0x35 is 53, which gives case 11, flag 1, n
    // = 53 and a length-size argument of 1. The mask keeps n at 63 or less, so GetBuf is not asked
    // for more than out holds.
    uint32_t n = op & 0x3F;
    CBIBuffer buf;
    tag_bi_buf rec;
    tag_bi_str str;
    switch (op % 14) {
      case 0:
        p.Getuint8(&v8, flag);
        break;
      case 1:
        p.Getuint16(&v16, flag, 1);
        break;
      case 2:
        p.Getuint32(&v32, flag, 1);
        break;
      case 3:
        p.Getuint64(&v64, flag, 1);
        break;
      case 4:
        p.GetBuf(out, static_cast<int>(n), flag);
        break;
      case 5:
        p.GetBuf(&ptr, static_cast<int>(n), 1);
        break;
      case 6:
        p.GetStrWordLenHead(str, 1);
        break;
      case 7:
        p.GetBufWordLenHead(rec, flag);
        break;
      case 8:
        p.GetVBuf(buf, (op >> 5) & 3, flag);
        break;
      case 9:
        p.GetVBuf(&ptr, n, (op >> 5) & 3, flag);
        break;
      case 10:
        p.GetTLV(v8, buf, (op >> 5) & 3, flag);
        break;
      case 11:
        p.GetTLV(v16, &ptr, n, (op >> 5) & 3, 1);
        break;
      case 12:
        p.GetTLV(v32, buf, 3, 1);
        break;
      case 13:
        p.CheckBufEndChar(static_cast<char>(op));
        p.JumpBuf(n);
        break;
    }
  }
  return 0;
}
