// bi_pack.h: CBIPack, the wire-level packer and unpacker under every binary codec.
// One pack either packs (appends fields to a growing output) or unpacks (reads fields at a moving
// position); its first operation fixes the run mode. Integers are big-endian when the caller sets
// the network-order flag, least significant byte first otherwise.
// Threads: a local working object of one codec call on one thread; no locking.
// Results: 1 success, 0 failure. A failed read leaves the position where it was; a failed add
// leaves the output as it was. A length that does not fit its prefix is refused.
// The fixed-size adds and reads, SetBufferIn and GetBufferOut are inline: once the run mode is set
// and the bytes fit, they cost a check and a copy. Their other paths (the first add, growth,
// failures) are marked unlikely and never hand the pack's address to a call: the block is grown out
// of line from the values alone, so a pack used only through the inline operations stays in
// registers.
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
  int CheckRunMode(uint32_t mode) {
    if (m_nRunMode == RUNMODE_UNSET) {
      m_nRunMode = mode;
      return 1;
    }
    return m_nRunMode == mode ? 1 : 0;
  }
  void SetGrowLen(uint32_t n) { m_nGrowLen = n ? n : 1; }
  uint32_t GetOutCapacity() const { return m_nOutCapacity; }

  // Ignored while packing. attach = 1 reads the caller's block in place (it must outlive the
  // reads); attach = 0 reads a private copy.
  void SetBufferIn(const unsigned char* bytes, uint32_t n, uint8_t attach) {
    if (m_nRunMode == RUNMODE_PACK) return;
    m_nRunMode = RUNMODE_UNPACK;
    unsigned char* old = m_bInAttached ? nullptr : m_pIn;
    unsigned char* in = nullptr;
    if (bytes && n) {
      // An attached block is read only; never written or freed. A failed copy leaves no input.
      in = attach ? const_cast<unsigned char*>(bytes) : CopyBlock(bytes, n);
    }
    if (old) free(old);
    m_pIn = in;
    m_nInPos = 0;
    m_nInLen = in ? n : 0;
    m_bInAttached = attach ? 1 : 0;
  }
  void SetBufferIn(const CBIBuffer& buf, uint8_t attach) {
    SetBufferIn(buf.GetNativeBuf(), buf.GetSize(), attach);
  }

  // Moves the packed output out; the pack's output is then empty. 0 when nothing was packed.
  int GetBufferOut(CBIBuffer& out) {
    if (!CanAdd() || m_nOutLen == 0) return 0;
    const uint32_t n = m_nOutLen;
    out.Attach(TakeOut(), n);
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
  int Adduint8(uint8_t v) { return AddFixed(v); }
  int Adduint16(uint16_t v, uint8_t net) { return AddFixed(net ? __builtin_bswap16(v) : v); }
  int Adduint32(uint32_t v, uint8_t net) { return AddFixed(net ? __builtin_bswap32(v) : v); }
  int Adduint64(uint64_t v, uint8_t net) { return AddFixed(net ? __builtin_bswap64(v) : v); }
  int AddBuf(const unsigned char* bytes, uint32_t n) {
    uint32_t len = m_nOutLen;
    if (__builtin_expect(!bytes || !n || !HasRoom(len, n), 0)) {
      if (!CanAdd()) return 0;
      if (n == 0) return 1;
      if (!bytes || !Grow(n)) return 0;
      len = m_nOutLen;
    }
    memcpy(m_pOut + len, bytes, n);
    m_nOutLen = len + n;
    return 1;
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
    if (__builtin_expect(!v || !HasInput(pos, 1), 0)) return ReadRefused(v);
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
      return CanRead() && n == 0 ? 1 : 0;  // 0 bytes always fit, even with no destination
    memcpy(out, m_pIn + pos, static_cast<size_t>(n));
    m_nInPos = pos + (advance ? static_cast<uint32_t>(n) : 0);
    return 1;
  }
  // Points into the input without copying; attached input only.
  int GetBuf(unsigned char** out, int n, uint8_t advance) {
    const uint32_t pos = m_nInPos;
    if (__builtin_expect(!out || !m_bInAttached || n <= 0 || !HasInput(pos, static_cast<uint32_t>(n)), 0)) {
      if (!CanRead() || !out || !m_bInAttached || n != 0) return Refused(out);
      *out = m_pIn ? m_pIn + pos : nullptr;  // 0 bytes: where the next read would start
      return 1;
    }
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
    uint32_t len = m_nOutLen;
    if (__builtin_expect(!HasRoom(len, sizeof(T)), 0)) {
      if (!CanAdd() || !Grow(sizeof(T))) return 0;
      len = m_nOutLen;
    }
    memcpy(m_pOut + len, &wire, sizeof(T));
    m_nOutLen = len + sizeof(T);
    return 1;
  }
  static uint16_t FromWire(uint16_t x, uint8_t net) { return net ? __builtin_bswap16(x) : x; }
  static uint32_t FromWire(uint32_t x, uint8_t net) { return net ? __builtin_bswap32(x) : x; }
  static uint64_t FromWire(uint64_t x, uint8_t net) { return net ? __builtin_bswap64(x) : x; }
  template <class T>
  int GetFixed(T* v, uint8_t net, uint8_t advance) {
    const uint32_t pos = m_nInPos;
    if (__builtin_expect(!v || !HasInput(pos, sizeof(T)), 0)) return ReadRefused(v);
    T x;
    memcpy(&x, m_pIn + pos, sizeof(T));
    *v = FromWire(x, net);
    m_nInPos = pos + (advance ? sizeof(T) : 0);
    return 1;
  }
  // A fixed-size read the inline test refused: no destination or too few bytes left (with no input
  // that includes an unset or packing pack), so it fails, fixing the run mode if unset.
  template <class T>
  int ReadRefused(T* dest) {
    CheckRunMode(RUNMODE_UNPACK);
    return Refused(dest);
  }
  // Fails and leaves the destination as it was. The empty statement tells the compiler that the
  // destination may have changed, so a caller who tests the result through a check the compiler
  // cannot follow (a test framework's assertion) is not warned that the value may be unset.
  template <class T>
  static int Refused(T* dest) {
    if (dest) __asm__("" : "+m"(*dest));
    return 0;
  }
  struct OutBlock {
    unsigned char* data;  // null when the block could not be grown; the old one is then kept
    uint32_t capacity;
  };
  // The grown block for `need` bytes (more than the capacity); see Grow for the rule. These helpers
  // cannot throw: a call that might would need a cleanup destroying the pack out of line, and that
  // alone gives the pack's address away.
  static OutBlock GrowBlock(unsigned char* block, uint32_t need, uint32_t capacity, uint32_t step) noexcept;
  static unsigned char* CopyBlock(const unsigned char* bytes, uint32_t n) noexcept;
  // Room for k (at least 1) more bytes: no add reaches 1 GiB; a shortfall up to the capacity doubles
  // it, a larger one adds whole grow steps past it. The new bytes are not zero-filled: no byte past
  // the output length is ever read.
  bool Grow(uint32_t k) {
    const uint32_t len = m_nOutLen;
    if (k >= kMaxOutputBytes || len >= kMaxOutputBytes) return false;
    if (uint64_t{len} + k <= m_nOutCapacity) return true;
    const OutBlock grown = GrowBlock(m_pOut, len + k, m_nOutCapacity, m_nGrowLen);
    if (grown.data == nullptr) return false;
    m_pOut = grown.data;
    m_nOutCapacity = grown.capacity;
    m_nFastEnd = grown.capacity < kMaxOutputBytes - 1 ? grown.capacity : kMaxOutputBytes - 1;
    return true;
  }
  // Hands the output block over; the output is then empty.
  unsigned char* TakeOut() {
    unsigned char* block = m_pOut;
    m_pOut = nullptr;
    m_nOutLen = 0;
    m_nOutCapacity = 0;
    m_nFastEnd = 0;
    return block;
  }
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
