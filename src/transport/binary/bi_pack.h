// bi_pack.h: CBIPack, the wire-level packer and unpacker under every binary codec.
// One pack either packs (appends fields to a growing output) or unpacks (reads fields at a moving
// position); its first operation fixes the run mode. Integers are big-endian when the caller sets
// the network-order flag, least significant byte first otherwise.
// Threads: a local working object of one codec call on one thread; no locking.
// Results: 1 success, 0 failure. A failed read leaves the position where it was; a failed add
// leaves the output as it was. A length that does not fit its prefix is refused.
// The fixed-size adds and reads are inline: once the run mode is set and the bytes fit, they cost a
// check and a copy; everything else (the first add or read, growth, failures) goes out of line and
// is marked unlikely, so the common path is laid out straight.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

struct tag_bi_buf;
struct tag_bi_str;
struct tag_bi_stru16;

namespace xp {
class strutf16;
// Length field of a value: 1, 2 or 4 bytes; any other value means no length field.
enum BIPackDataType {
  BIPACK_LEN_BYTE = 1,
  BIPACK_LEN_WORD = 2,
  BIPACK_LEN_DWORD = 3,
};
}  // namespace xp

class CBIPack {
 public:
  enum RunMode { RUNMODE_UNSET = 0, RUNMODE_PACK = 1, RUNMODE_UNPACK = 2 };

  static constexpr uint32_t kDefaultGrowBytes = 512;
  static constexpr uint32_t kMaxOutputBytes = 1u << 30;  // no add reaches or crosses 1 GiB
  static constexpr uint32_t kMaxLenByte = 0xFF;
  static constexpr uint32_t kMaxLenWord = 0xFFFF;

  CBIPack()
      : m_nOutLen(0),
        m_nOutCapacity(0),
        m_nFastEnd(0),
        m_pOut(nullptr),
        m_pIn(nullptr),
        m_nInPos(0),
        m_nInLen(0),
        m_nGrowLen(kDefaultGrowBytes),
        m_bInAttached(0),
        m_nRunMode(RUNMODE_UNSET) {}
  CBIPack(const CBIPack&) = delete;
  CBIPack& operator=(const CBIPack&) = delete;
  virtual ~CBIPack() {
    if (m_pOut) free(m_pOut);
    if (!m_bInAttached && m_pIn) free(m_pIn);
  }

  uint32_t GetRunMode() const { return m_nRunMode; }
  int CheckRunMode(uint32_t mode);
  void SetGrowLen(uint32_t n) { m_nGrowLen = n ? n : 1; }
  uint32_t GetOutCapacity() const { return m_nOutCapacity; }

  // Ignored while packing. attach = 1 reads the caller's block in place (it must outlive the
  // reads); attach = 0 reads a private copy.
  void SetBufferIn(const unsigned char* bytes, uint32_t n, uint8_t attach) {
    if (attach && m_nRunMode == RUNMODE_UNSET && m_pIn == nullptr && bytes && n) {
      m_nRunMode = RUNMODE_UNPACK;  // the common case: a fresh pack reading a block in place
      m_bInAttached = 1;
      m_pIn = const_cast<unsigned char*>(bytes);  // read only; never written or freed
      m_nInLen = n;
      return;
    }
    SetBufferInSlow(bytes, n, attach);
  }
  void SetBufferIn(const CBIBuffer& buf, uint8_t attach) {
    SetBufferIn(buf.GetNativeBuf(), buf.GetSize(), attach);
  }

  // Moves the packed output out; the pack's output is then empty. 0 when nothing was packed.
  int GetBufferOut(CBIBuffer& out) {
    if (m_nRunMode == RUNMODE_UNPACK || m_nOutLen == 0) return GetBufferOutSlow(out);
    m_nRunMode = RUNMODE_PACK;
    out.Attach(m_pOut, m_nOutLen);
    m_pOut = nullptr;
    m_nOutLen = 0;
    m_nOutCapacity = 0;
    m_nFastEnd = 0;
    return 1;
  }
  int GetBufferOut(tag_bi_buf& out);
  // out must hold GetBufferOutLen() bytes.
  int CopyBufferOut(unsigned char* out, uint32_t& n) const;
  int CopyBufferOut(CBIBuffer& out) const;
  int CopyDecodeBufferOut(unsigned char* out, uint32_t& n) const;
  uint32_t GetBufferOutLen() const { return m_nOutLen; }
  int Setuint16(uint16_t v, uint32_t pos, uint8_t net);

  // ---- packing
  int Adduint8(uint8_t v) {
    const uint32_t len = m_nOutLen;
    if (__builtin_expect(HasRoom(len, 1), 1)) {
      m_pOut[len] = v;
      m_nOutLen = len + 1;
      return 1;
    }
    return AddRaw(&v, 1);
  }
  int Adduint16(uint16_t v, uint8_t net) { return AddFixed(net ? __builtin_bswap16(v) : v); }
  int Adduint32(uint32_t v, uint8_t net) { return AddFixed(net ? __builtin_bswap32(v) : v); }
  int Adduint64(uint64_t v, uint8_t net) { return AddFixed(net ? __builtin_bswap64(v) : v); }
  int AddBuf(const unsigned char* bytes, uint32_t n) {
    const uint32_t len = m_nOutLen;
    if (__builtin_expect(bytes && n && HasRoom(len, n), 1)) {
      memcpy(m_pOut + len, bytes, n);
      m_nOutLen = len + n;
      return 1;
    }
    return AddRaw(bytes, n);
  }
  int AddBuf(const CBIBuffer& buf);
  int AddPack(const CBIPack& other);
  int AddBufLenByte(const CBIBuffer& buf);
  int AddBufLenWord(const CBIBuffer& buf, uint8_t net);
  int AddBufLenDWord(const CBIBuffer& buf, uint8_t net);
  int AddStr(const char* text);
  int AddStrEndChar(const char* text, char c);
  int AddStrLenByte(const char* text);
  int AddStrLenWord(const char* text, uint8_t net);
  // 2 x units as the length, then the code units least significant byte first.
  int AddStrLenWord(const tag_bi_stru16& text, uint8_t net);
  int AddStrLenDWord(const char* text, uint8_t net);
  // Tags of 2 and 4 bytes are always big-endian; type as xp::BIPackDataType.
  int AddTLV(uint8_t tag, const CBIBuffer& buf, int type);
  int AddTLV(uint16_t tag, const CBIBuffer& buf, int type);
  int AddTLV(uint32_t tag, const CBIBuffer& buf, int type);
  // Length field of the type (2 and 4 bytes big-endian), then the bytes; other types add nothing.
  int AddVBuf(const CBIBuffer& buf, int type);

  // ---- unpacking (advance clear: peek)
  int Getuint8(uint8_t* v, uint8_t advance) {
    const uint32_t pos = m_nInPos;
    if (__builtin_expect(!v || !HasInput(pos, 1), 0)) return GetuintSlow(v, 1, 1, advance);
    *v = m_pIn[pos];
    m_nInPos = pos + (advance ? 1 : 0);
    return 1;
  }
  int Getuint16(uint16_t* v, uint8_t net, uint8_t advance) { return GetFixed(v, net, advance); }
  int Getuint32(uint32_t* v, uint8_t net, uint8_t advance) { return GetFixed(v, net, advance); }
  int Getuint64(uint64_t* v, uint8_t net, uint8_t advance) { return GetFixed(v, net, advance); }
  int GetBuf(unsigned char* out, int n, uint8_t advance) {
    const uint32_t pos = m_nInPos;
    if (__builtin_expect(!out || n <= 0 || !HasInput(pos, static_cast<uint32_t>(n)), 0))
      return GetBufSlow(out, n, advance);
    memcpy(out, m_pIn + pos, static_cast<size_t>(n));
    m_nInPos = pos + (advance ? static_cast<uint32_t>(n) : 0);
    return 1;
  }
  // Points into the input without copying; attached input only.
  int GetBuf(unsigned char** out, int n, uint8_t advance) {
    const uint32_t pos = m_nInPos;
    if (__builtin_expect(!out || !m_bInAttached || n <= 0 || !HasInput(pos, static_cast<uint32_t>(n)), 0))
      return GetBufSlow(out, n, advance);
    *out = m_pIn + pos;
    m_nInPos = pos + (advance ? static_cast<uint32_t>(n) : 0);
    return 1;
  }
  // Copies n bytes, no terminator; attached input only. The utf8 flag is not used.
  int GetString(char* out, int n, uint8_t utf8, uint8_t advance);
  // n bytes of UTF-8 (utf8 set) or GBK (clear) converted to UTF-16; attached input only.
  int GetString(xp::strutf16& out, int n, uint8_t utf8, uint8_t advance);
  // Big-endian two-byte length, then the bytes.
  int GetStrWordLenHead(tag_bi_str& out, uint8_t advance);
  // The bytes are UTF-8, converted into the record; attached input only.
  int GetStrWordLenHead(tag_bi_stru16& out, uint8_t advance);
  int GetBufWordLenHead(tag_bi_buf& out, uint8_t advance);
  // The flag gives both the byte order of multi-byte lengths and tags (set: big-endian) and whether
  // the read advances (set) or only peeks (clear). Other types read nothing: GetVBuf(CBIBuffer&)
  // empties the buffer; the pointer form takes n from the caller (n = 0 reads nothing).
  int GetVBuf(CBIBuffer& out, int type, uint8_t flag);
  int GetVBuf(unsigned char** out, uint32_t& n, int type, uint8_t flag);
  int GetTLV(uint8_t& tag, CBIBuffer& out, int type, uint8_t flag);
  int GetTLV(uint16_t& tag, CBIBuffer& out, int type, uint8_t flag);
  int GetTLV(uint32_t& tag, CBIBuffer& out, int type, uint8_t flag);
  int GetTLV(uint8_t& tag, unsigned char** out, uint32_t& n, int type, uint8_t flag);
  int GetTLV(uint16_t& tag, unsigned char** out, uint32_t& n, int type, uint8_t flag);
  int GetTLV(uint32_t& tag, unsigned char** out, uint32_t& n, int type, uint8_t flag);
  int JumpByte();
  int JumpWord();
  int JumpDWord();
  int JumpBuf(uint32_t n);

  uint32_t GetBufferByteLeft() const;
  bool CheckOutOverflow(uint32_t n) const;
  // Offset of c in the unread input, the unread count when absent, 0xFFFFFFFF when nothing is left.
  uint32_t CheckBufEndChar(char c) const;
  void Reset();

 private:
  // The inline paths' tests. Packing: k (at least 1) more bytes end at or before m_nFastEnd, which is
  // below both the capacity and the 1 GiB cap that Grow enforces, and 0 unless packing. Whatever
  // fails these goes the full way.
  bool HasRoom(uint32_t len, uint32_t k) const { return uint64_t{len} + k <= m_nFastEnd; }
  // Only an unpacking pack holds input, so k (at least 1) bytes left imply the mode.
  bool HasInput(uint32_t pos, uint32_t k) const { return uint64_t{pos} + k <= m_nInLen; }
  // The inline paths read the length or position first and store it last: the bytes they copy
  // could, for all the compiler knows, overlap the pack itself, and this order keeps the running
  // length in a register from one add to the next.
  template <class T>
  int AddFixed(T wire) {
    const uint32_t len = m_nOutLen;
    if (__builtin_expect(HasRoom(len, sizeof(T)), 1)) {
      memcpy(m_pOut + len, &wire, sizeof(T));
      m_nOutLen = len + sizeof(T);
      return 1;
    }
    return AddRaw(&wire, sizeof(T));
  }
  static uint16_t FromWire(uint16_t x, uint8_t net) { return net ? __builtin_bswap16(x) : x; }
  static uint32_t FromWire(uint32_t x, uint8_t net) { return net ? __builtin_bswap32(x) : x; }
  static uint64_t FromWire(uint64_t x, uint8_t net) { return net ? __builtin_bswap64(x) : x; }
  template <class T>
  int GetFixed(T* v, uint8_t net, uint8_t advance) {
    const uint32_t pos = m_nInPos;
    if (__builtin_expect(!v || !HasInput(pos, sizeof(T)), 0)) return GetuintSlow(v, sizeof(T), net, advance);
    T x;
    memcpy(&x, m_pIn + pos, sizeof(T));
    *v = FromWire(x, net);
    m_nInPos = pos + (advance ? sizeof(T) : 0);
    return 1;
  }
  void SetBufferInSlow(const unsigned char* bytes, uint32_t n, uint8_t attach);
  int GetBufferOutSlow(CBIBuffer& out);
  int GetuintSlow(void* v, int bytes, uint8_t net, uint8_t advance);
  int GetBufSlow(unsigned char* out, int n, uint8_t advance);
  int GetBufSlow(unsigned char** out, int n, uint8_t advance);
  int Grow(uint32_t k);
  int AddRaw(const void* bytes, uint32_t k);
  int AddUint(uint64_t v, int bytes, uint8_t net);
  int AddLenPrefixed(const unsigned char* bytes, uint32_t n, int type, uint8_t net);
  // Reads `bytes` bytes as an integer at the position; does not move.
  int PeekUint(uint64_t* v, int bytes, uint8_t net);
  int ReadUint(uint64_t* v, int bytes, uint8_t net, uint8_t advance);
  // Reads the length field of the type and the value pointer after it; moves past both when
  // advance is set. The value is not copied.
  int ReadVBuf(const unsigned char** value, uint32_t& n, int type, uint8_t net, uint8_t advance);
  // A text with a two-byte length head into either record kind; the position stays on failure.
  template <class Text>
  int GetTextWordLenHead(Text& out, uint8_t advance);
  void DropInput();
  bool CanRead() { return CheckRunMode(RUNMODE_UNPACK) != 0; }
  bool CanAdd() { return CheckRunMode(RUNMODE_PACK) != 0; }

  uint32_t m_nOutLen;
  uint32_t m_nOutCapacity;
  uint32_t m_nFastEnd;  // where the inline adds stop: min(capacity, 1 GiB - 1) while packing, else 0
  unsigned char* m_pOut;
  unsigned char* m_pIn;
  uint32_t m_nInPos;
  uint32_t m_nInLen;
  uint32_t m_nGrowLen;
  uint8_t m_bInAttached;
  uint32_t m_nRunMode;
};

}  // namespace av
}  // namespace nskyz
