// room_framing.h: what every room framing shares: the start and end bytes, the 16-bit total length
// of the binary framings, and the reads and writes the framing codecs all make.
// Threads: plain functions over the caller's pack and records.
#pragma once

#include <cstdint>

#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_pack.h"

namespace nskyz {
namespace av {
namespace roomframing {

constexpr uint8_t kBinaryStart = 0x02;
constexpr uint8_t kBinaryEnd = 0x03;
constexpr uint8_t kPBStart = 0x28;  // '('
constexpr uint8_t kPBEnd = 0x29;    // ')'
constexpr uint8_t kNetOrder = 1;
// The binary framings count the whole packet in 16 bits.
constexpr uint64_t kMaxBinaryPacketBytes = 0xFFFF;
// The TCP channel of a room connection accepts packets below this length only.
constexpr uint32_t kMaxTcpPacketBytes = 0x100000;

// Whether a binary packet of `total` bytes can be described by its 16-bit length field; logs the
// refusal (naming `what`) when it cannot.
bool FitsBinaryLength(uint64_t total, const char* what);

// Starts writing a binary packet of `total` bytes: false (logged as above) when it does not fit its
// length field; otherwise sets `lengthField` and sizes the pack's output for exactly the packet.
bool BeginBinaryPacket(CBIPack& out, uint64_t total, uint16_t& lengthField, const char* what);

// The fields of the 17 bytes that most binary framings start with, in wire order; their records
// derive from it.
struct tagBinaryHead {
  uint8_t cStart = kBinaryStart;
  uint16_t wLength = 0;
  uint32_t dwSeq = 0;
  uint16_t wSubCmd = 0;
  uint64_t ddwTinyId = 0;
};

// The 17 bytes that most binary framings start with: start byte, total length, sequence,
// sub-command and the 64-bit tiny id (of the records that name them cStart, wLength, dwSeq,
// wSubCmd, ddwTinyId, as tagBinaryHead does).
template <class Record>
bool AddBinaryHead(CBIPack& o, const Record& p) {
  return o.Adduint8(p.cStart) && o.Adduint16(p.wLength, kNetOrder) && o.Adduint32(p.dwSeq, kNetOrder) &&
         o.Adduint16(p.wSubCmd, kNetOrder) && o.Adduint64(p.ddwTinyId, kNetOrder);
}
template <class Record>
bool GetBinaryHead(CBIPack& in, Record& p) {
  return in.Getuint8(&p.cStart, 1) && in.Getuint16(&p.wLength, kNetOrder, 1) &&
         in.Getuint32(&p.dwSeq, kNetOrder, 1) && in.Getuint16(&p.wSubCmd, kNetOrder, 1) &&
         in.Getuint64(&p.ddwTinyId, kNetOrder, 1);
}

// Reads the body that runs to the end of the packet: every byte left but the last, then the end
// byte. False when no byte is left or the body cannot be copied.
bool ReadBodyToEnd(CBIPack& in, tag_bi_buf& body, uint8_t& end);

// Reads exactly n bytes into `out` (emptied for n = 0). False when fewer are left or the copy
// cannot be made. The pack's input must be attached.
bool ReadBytes(CBIPack& in, uint32_t n, tag_bi_buf& out);

// Appends the record's bytes; true for an empty record.
inline bool AddBytes(CBIPack& out, const tag_bi_buf& bytes) {
  return bytes.len == 0 || out.AddBuf(bytes.data, bytes.len) != 0;
}

}  // namespace roomframing
}  // namespace av
}  // namespace nskyz
