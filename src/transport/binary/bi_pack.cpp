/*
 * Builds binary messages in a growing output block and parses them from an input block through a
 * read position. The run mode separates the two uses, and Reset returns the object to neither.
 * Adding calls reserve room first, write at m_nOutLen and then advance it, so a refused value
 * leaves the output length as it was. Reading calls check the bytes left before touching the
 * input, and move m_nInPos only when the caller asks for it. Length-prefixed values and tagged
 * values are layered on the same few helpers in both directions.
 */
#include "transport/binary/bi_pack.h"

#include <cstdlib>
#include <cstring>

#include "foundation/str/strutf16.h"
#include "foundation/str/xp_charset.h"
#include "transport/binary/bi_buf.h"
#include "transport/binary/bi_buffer.h"

namespace nskyz {
namespace av {

namespace {

// Bytes of the length field of a BIPackDataType; 0 for "no length field".
int LenFieldBytes(int type) {
  switch (type) {
    case xp::BIPACK_LEN_BYTE:
      return 1;
    case xp::BIPACK_LEN_WORD:
      return 2;
    case xp::BIPACK_LEN_DWORD:
      return 4;
    default:
      return 0;
  }
}

// A width of 0 would get the 32-bit limit here, so callers deal with "no length field" before
// asking.
uint64_t MaxForLenField(int bytes) { return bytes == 1 ? 0xFFull : bytes == 2 ? 0xFFFFull : 0xFFFFFFFFull; }

// Writes the low bytes of v; widths other than 1, 2 and 4 mean 8. With bigEndian set, 0x1234 is
// stored as 12 34, otherwise as 34 12. memcpy is used because p may have any alignment.
void PutUint(unsigned char* p, uint64_t v, int bytes, bool bigEndian) {
  switch (bytes) {
    case 1:
      p[0] = static_cast<unsigned char>(v);
      return;
    case 2: {
      uint16_t x = static_cast<uint16_t>(v);
      if (bigEndian) x = __builtin_bswap16(x);
      memcpy(p, &x, 2);
      return;
    }
    case 4: {
      uint32_t x = static_cast<uint32_t>(v);
      if (bigEndian) x = __builtin_bswap32(x);
      memcpy(p, &x, 4);
      return;
    }
    default: {
      if (bigEndian) v = __builtin_bswap64(v);
      memcpy(p, &v, 8);
      return;
    }
  }
}

// Host order is little-endian on every supported processor.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "host order is assumed little-endian");
uint64_t GetUint(const unsigned char* p, int bytes, bool bigEndian) {
  switch (bytes) {
    case 1:
      return p[0];
    case 2: {
      uint16_t x;
      memcpy(&x, p, 2);
      return bigEndian ? __builtin_bswap16(x) : x;
    }
    case 4: {
      uint32_t x;
      memcpy(&x, p, 4);
      return bigEndian ? __builtin_bswap32(x) : x;
    }
    default: {
      uint64_t x;
      memcpy(&x, p, 8);
      return bigEndian ? __builtin_bswap64(x) : x;
    }
  }
}

}  // namespace

void CBIPack::DropInput() {
  // An attached input block belongs to the caller; only a block the pack owns is freed.
  if (!m_bInAttached) free(m_pIn);
  m_pIn = nullptr;
  m_nInPos = 0;
  m_nInLen = 0;
}

void CBIPack::Reset() {
  free(m_pOut);
  m_pOut = nullptr;
  m_nOutLen = 0;
  m_nOutCapacity = 0;
  m_nFastEnd = 0;
  DropInput();
  // Cleared only after DropInput, which needs the old value to decide whether to free the input.
  m_bInAttached = 0;
  m_nGrowLen = kDefaultGrowBytes;
  m_nRunMode = RUNMODE_UNSET;
}

unsigned char* CBIPack::CopyBlock(const unsigned char* bytes, uint32_t n) noexcept {
  unsigned char* block = static_cast<unsigned char*>(malloc(n));
  if (block) memcpy(block, bytes, n);
  return block;
}

int CBIPack::GetBufferOut(tag_bi_buf& out) {
  if (!CanAdd() || m_nOutLen == 0) return 0;
  out.empty();
  // The length is taken before TakeOut is called, so it does not depend on what that call does to
  // the fields.
  out.len = m_nOutLen;
  out.data = TakeOut();
  return 1;
}

// n is only an output and is not read as a capacity, so out must already have room for the whole
// m_nOutLen bytes. An empty output counts as failure here, while the CBIBuffer form below reports
// success with an empty buffer.
int CBIPack::CopyBufferOut(unsigned char* out, uint32_t& n) const {
  if (m_nRunMode != RUNMODE_PACK || m_nOutLen == 0 || out == nullptr) {
    n = 0;
    return 0;
  }
  memcpy(out, m_pOut, m_nOutLen);
  n = m_nOutLen;
  return 1;
}

int CBIPack::CopyBufferOut(CBIBuffer& out) const {
  if (m_nRunMode != RUNMODE_PACK) return 0;
  out.Empty();
  if (m_nOutLen) return out.CopyFrom(m_pOut, m_nOutLen);
  return 1;
}

int CBIPack::CopyDecodeBufferOut(unsigned char* out, uint32_t& n) const {
  if (m_nRunMode != RUNMODE_UNPACK || m_pIn == nullptr || out == nullptr) {
    n = 0;
    return 0;
  }
  // Copies the whole input from its start, however far reading has advanced.
  memcpy(out, m_pIn, m_nInLen);
  n = m_nInLen;
  return 1;
}

// Overwrites two bytes that were already added, for instance a length known only later; it does
// not extend the output. Testing for at least 2 bytes first keeps m_nOutLen - 2 from wrapping.
// With 10 bytes written, the last valid pos is 8.
int CBIPack::Setuint16(uint16_t v, uint32_t pos, uint8_t net) {
  if (m_nOutLen < 2 || pos > m_nOutLen - 2) return 0;
  PutUint(m_pOut + pos, v, 2, net != 0);
  return 1;
}

// ---- packing

CBIPack::OutBlock CBIPack::GrowBlock(unsigned char* block, uint32_t need, uint32_t capacity,
                                     uint32_t step) noexcept {
  // need must not be below capacity, or this unsigned difference wraps; step must not be 0.
  // Capacity 100 and need 150 doubles to 200. Capacity 0, need 10 and step 64 gives 64. Capacity
  // 100, need 500 and step 64 gives 100 + 7 * 64 = 548. The sums are 64-bit so that a result above
  // 32 bits is seen and refused.
  const uint64_t shortfall = need - capacity;
  // The common first growth (a shortfall below one step) needs no division.
  const uint64_t grown = shortfall <= capacity ? 2ull * capacity
                         : shortfall < step    ? uint64_t{capacity} + step
                                               : capacity + (shortfall / step + 1) * uint64_t{step};
  if (grown > UINT32_MAX) return {nullptr, 0};
  // realloc may extend the block in place.
  const size_t bytes = static_cast<size_t>(grown);
  void* data = block ? realloc(block, bytes) : malloc(bytes);
  // If allocation fails, data is null although the size is not, so the caller must test the
  // pointer. The old block is then still valid and still the caller's.
  return {static_cast<unsigned char*>(data), static_cast<uint32_t>(grown)};
}

int CBIPack::AddUint(uint64_t v, int bytes, uint8_t net) {
  unsigned char tmp[8];
  PutUint(tmp, v, bytes, net != 0);
  return AddBuf(tmp, static_cast<uint32_t>(bytes));
}

// Shared by the calls that add a length and then a value. Room for both is reserved at once, so
// the output never holds a prefix without its bytes. A 300-byte value with a one-byte prefix is
// refused, since 300 exceeds 255.
int CBIPack::AddLenPrefixed(const unsigned char* bytes, uint32_t n, int type, uint8_t net) {
  int prefix = LenFieldBytes(type);
  if (!CanAdd()) return 0;
  // A type without a length field succeeds and writes nothing, not even the value.
  if (prefix == 0) return 1;
  if (n > MaxForLenField(prefix)) return 0;  // the prefix could not count it: refuse, never wrap
  if (n > 0 && bytes == nullptr) return 0;
  // n is limited before it is added to prefix, as that sum is made in 32 bits.
  if (n >= kMaxOutputBytes || !Grow(prefix + n)) return 0;
  PutUint(m_pOut + m_nOutLen, n, prefix, net != 0);
  if (n) memcpy(m_pOut + m_nOutLen + prefix, bytes, n);
  m_nOutLen += prefix + n;
  return 1;
}

int CBIPack::AddBuf(const CBIBuffer& buf) { return AddBuf(buf.GetNativeBuf(), buf.GetSize()); }
int CBIPack::AddPack(const CBIPack& other) {
  // Growing may move the output block, which would leave a pointer into this pack's own bytes
  // dangling.
  if (&other == this) return 0;
  return AddBuf(other.m_pOut, other.m_nOutLen);
}

int CBIPack::AddBufLenByte(const CBIBuffer& buf) {
  // The byte-order argument has no effect on a one-byte prefix.
  return AddLenPrefixed(buf.GetNativeBuf(), buf.GetSize(), xp::BIPACK_LEN_BYTE, 1);
}
int CBIPack::AddBufLenWord(const CBIBuffer& buf, uint8_t net) {
  return AddLenPrefixed(buf.GetNativeBuf(), buf.GetSize(), xp::BIPACK_LEN_WORD, net);
}
int CBIPack::AddBufLenDWord(const CBIBuffer& buf, uint8_t net) {
  return AddLenPrefixed(buf.GetNativeBuf(), buf.GetSize(), xp::BIPACK_LEN_DWORD, net);
}

int CBIPack::AddStr(const char* text) {
  if (text == nullptr) return 0;
  return AddBuf(reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(strlen(text)));
}

int CBIPack::AddStrEndChar(const char* text, char c) {
  if (text == nullptr || !CanAdd()) return 0;
  size_t n = strlen(text);
  // One reservation covers the text and its end character: "ab" with ',' takes 3 bytes. The size
  // is checked on the full size_t before it is narrowed.
  if (n >= kMaxOutputBytes || !Grow(static_cast<uint32_t>(n) + 1)) return 0;
  memcpy(m_pOut + m_nOutLen, text, n);
  m_pOut[m_nOutLen + n] = static_cast<unsigned char>(c);
  m_nOutLen += static_cast<uint32_t>(n) + 1;
  return 1;
}

namespace {
uint32_t TextLen(const char* text) {
  size_t n = strlen(text);
  // Saturates instead of truncating: a text of 4294967301 bytes would otherwise look like one of 5
  // bytes and be written with a wrong prefix.
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}
}  // namespace

int CBIPack::AddStrLenByte(const char* text) {
  if (text == nullptr) return 0;
  return AddLenPrefixed(reinterpret_cast<const unsigned char*>(text), TextLen(text), xp::BIPACK_LEN_BYTE, 1);
}
int CBIPack::AddStrLenWord(const char* text, uint8_t net) {
  if (text == nullptr) return 0;
  return AddLenPrefixed(reinterpret_cast<const unsigned char*>(text), TextLen(text), xp::BIPACK_LEN_WORD,
                        net);
}
int CBIPack::AddStrLenDWord(const char* text, uint8_t net) {
  if (text == nullptr) return 0;
  return AddLenPrefixed(reinterpret_cast<const unsigned char*>(text), TextLen(text), xp::BIPACK_LEN_DWORD,
                        net);
}

int CBIPack::AddStrLenWord(const tag_bi_stru16& text, uint8_t net) {
  if (!CanAdd()) return 0;
  // The prefix counts bytes, not UTF-16 units, and the product is 64-bit so that a huge len cannot
  // wrap past the limit.
  uint64_t bytes = 2ull * text.len;
  if (bytes > kMaxLenWord) return 0;
  if (!Grow(2 + static_cast<uint32_t>(bytes))) return 0;
  unsigned char* p = m_pOut + m_nOutLen;
  PutUint(p, bytes, 2, net != 0);
  // net affects the prefix only; the units stay little-endian. With net set, "AB" becomes 00 04 41
  // 00 42 00.
  for (uint32_t i = 0; i < text.len; ++i) PutUint(p + 2 + 2 * i, text.data[i], 2, false);
  m_nOutLen += 2 + static_cast<uint32_t>(bytes);
  return 1;
}

int CBIPack::AddVBuf(const CBIBuffer& buf, int type) {
  return AddLenPrefixed(buf.GetNativeBuf(), buf.GetSize(), type, 1);
}

namespace {
// The whole TLV is checked before anything is written, so a refused value leaves no stray tag.
bool VBufFits(const CBIBuffer& buf, int type) {
  int prefix = LenFieldBytes(type);
  return prefix == 0 || buf.GetSize() <= MaxForLenField(prefix);
}
}  // namespace

// The tag and the value are two separate appends, so the old length is kept and put back if either
// fails; capacity gained meanwhile stays. A type without a length field writes the tag alone.
int CBIPack::AddTLV(uint8_t tag, const CBIBuffer& buf, int type) {
  if (!CanAdd() || !VBufFits(buf, type)) return 0;
  uint32_t before = m_nOutLen;
  if (Adduint8(tag) && AddVBuf(buf, type)) return 1;
  m_nOutLen = before;
  return 0;
}
// The tag and the length are both big-endian. Tag 0x0102 with a 3-byte value and a word length
// gives 01 02 00 03 and the value, 7 bytes in all.
int CBIPack::AddTLV(uint16_t tag, const CBIBuffer& buf, int type) {
  if (!CanAdd() || !VBufFits(buf, type)) return 0;
  uint32_t before = m_nOutLen;
  if (Adduint16(tag, 1) && AddVBuf(buf, type)) return 1;
  m_nOutLen = before;
  return 0;
}
int CBIPack::AddTLV(uint32_t tag, const CBIBuffer& buf, int type) {
  if (!CanAdd() || !VBufFits(buf, type)) return 0;
  uint32_t before = m_nOutLen;
  if (Adduint32(tag, 1) && AddVBuf(buf, type)) return 1;
  m_nOutLen = before;
  return 0;
}

// ---- unpacking

uint32_t CBIPack::GetBufferByteLeft() const { return m_nRunMode == RUNMODE_UNPACK ? m_nInLen - m_nInPos : 0; }

// True means that n more bytes can be read. The sum is 64-bit, so a large n taken from the input
// cannot wrap around and pass.
bool CBIPack::CheckOutOverflow(uint32_t n) const { return static_cast<uint64_t>(m_nInPos) + n <= m_nInLen; }

// Gives the distance from the read position to c without moving. For "ab;c" and ';' it is 2. If c
// does not occur, it is the number of bytes left, so "abc" gives 3; 0xFFFFFFFF means there was
// nothing to search.
uint32_t CBIPack::CheckBufEndChar(char c) const {
  if (m_pIn == nullptr || m_nInPos >= m_nInLen) return 0xFFFFFFFFu;
  uint32_t left = m_nInLen - m_nInPos;
  const void* hit = memchr(m_pIn + m_nInPos, static_cast<unsigned char>(c), left);
  if (hit == nullptr) return left;
  return static_cast<uint32_t>(static_cast<const unsigned char*>(hit) - (m_pIn + m_nInPos));
}

int CBIPack::PeekUint(uint64_t* v, int bytes, uint8_t net) {
  if (!CanRead() || v == nullptr || !CheckOutOverflow(static_cast<uint32_t>(bytes))) return 0;
  *v = GetUint(m_pIn + m_nInPos, bytes, net != 0);
  return 1;
}

// The position moves only after a successful peek, so a short input leaves it in place.
int CBIPack::ReadUint(uint64_t* v, int bytes, uint8_t net, uint8_t advance) {
  if (!PeekUint(v, bytes, net)) return 0;
  if (advance) m_nInPos += static_cast<uint32_t>(bytes);
  return 1;
}

int CBIPack::GetString(char* out, int n, uint8_t /*utf8*/, uint8_t advance) {
  // The utf8 argument is ignored: this form passes on raw bytes without conversion, and only from
  // an attached input.
  if (!CanRead() || !m_bInAttached) return 0;
  return GetBuf(reinterpret_cast<unsigned char*>(out), n, advance);
}

// Finds a value and returns a pointer into the input, not a copy, so it is valid only as long as
// that block. With position 4 and a big-endian word prefix 00 03, the value starts at 6 and the
// end is 9. A zero length yields a null pointer. Nothing is changed until all checks have passed.
int CBIPack::ReadVBuf(const unsigned char** value, uint32_t& n, int type, uint8_t net, uint8_t advance) {
  if (!CanRead()) return 0;
  int prefix = LenFieldBytes(type);
  uint32_t len = n;  // types without a length field take the caller's count
  if (prefix) {
    if (!CheckOutOverflow(static_cast<uint32_t>(prefix))) return 0;
    len = static_cast<uint32_t>(GetUint(m_pIn + m_nInPos, prefix, net != 0));
  }
  // Added in 64 bits because a four-byte length can be as large as 0xFFFFFFFF.
  uint64_t end = static_cast<uint64_t>(m_nInPos) + prefix + len;
  if (end > m_nInLen) return 0;
  *value = len ? m_pIn + m_nInPos + prefix : nullptr;
  n = len;
  if (advance) m_nInPos = static_cast<uint32_t>(end);
  return 1;
}

template <class Text>
int CBIPack::GetTextWordLenHead(Text& out, uint8_t advance) {
  const unsigned char* value;
  uint32_t n = 0;
  // ReadVBuf may already have advanced when storing the text fails, so the old position is kept
  // for going back.
  uint32_t pos = m_nInPos;
  if (!ReadVBuf(&value, n, xp::BIPACK_LEN_WORD, 1, advance)) return 0;
  if (n == 0) {
    out.empty();
    return 1;
  }
  if (!bi_put_str(out, reinterpret_cast<const char*>(value), n)) {
    m_nInPos = pos;
    return 0;
  }
  return 1;
}

int CBIPack::GetStrWordLenHead(tag_bi_str& out, uint8_t advance) { return GetTextWordLenHead(out, advance); }

int CBIPack::GetString(xp::strutf16& out, int n, uint8_t utf8, uint8_t advance) {
  // n counts bytes, not characters; a negative n must be refused before the cast would turn it
  // into a huge count.
  if (!CanRead() || !m_bInAttached || n < 0 || !CheckOutOverflow(static_cast<uint32_t>(n))) return 0;
  const char* text = reinterpret_cast<const char*>(m_pIn ? m_pIn + m_nInPos : nullptr);
  if (n > 0) {
    // Converting into a local leaves out and the read position untouched when the bytes do not
    // convert. A zero utf8 means the text is taken as GBK.
    xp::strutf16 converted;
    int ok = utf8 ? xputf82utf16(text, static_cast<unsigned int>(n), converted)
                  : xpgbk2utf16(text, static_cast<unsigned int>(n), converted);
    if (!ok) return 0;
    out = converted;
  } else {
    out = xp::strutf16();
  }
  if (advance) m_nInPos += static_cast<uint32_t>(n);
  return 1;
}

int CBIPack::GetStrWordLenHead(tag_bi_stru16& out, uint8_t advance) {
  if (!CanRead() || !m_bInAttached) return 0;
  return GetTextWordLenHead(out, advance);
}

int CBIPack::GetBufWordLenHead(tag_bi_buf& out, uint8_t advance) {
  const unsigned char* value;
  uint32_t n = 0;
  uint32_t pos = m_nInPos;
  if (!ReadVBuf(&value, n, xp::BIPACK_LEN_WORD, 1, advance)) return 0;
  if (!bi_put_buf(out, value, n)) {
    m_nInPos = pos;
    return 0;
  }
  return 1;
}

int CBIPack::GetVBuf(CBIBuffer& out, int type, uint8_t flag) {
  if (!CanRead()) return 0;
  if (LenFieldBytes(type) == 0) {
    // Without a length field there is no size to go by, so the result is empty and no input is
    // consumed. The pointer form below uses the caller's n instead.
    out.Resize(0);
    return 1;
  }
  const unsigned char* value;
  uint32_t n = 0;
  uint32_t pos = m_nInPos;
  // flag is passed twice, as byte order and as advance: nonzero reads a big-endian length and
  // consumes the value, zero reads a little-endian one and stays put.
  if (!ReadVBuf(&value, n, type, flag, flag)) return 0;
  if (n == 0) {
    out.Resize(0);
    return 1;
  }
  unsigned char* dst = out.Resize(n);
  if (dst == nullptr) {
    m_nInPos = pos;
    return 0;
  }
  memcpy(dst, value, n);
  return 1;
}

int CBIPack::GetVBuf(unsigned char** out, uint32_t& n, int type, uint8_t flag) {
  // The caller receives a pointer into the input, so this form insists on an attached block, which
  // the pack does not free.
  if (!CanRead() || out == nullptr || !m_bInAttached) return 0;
  const unsigned char* value;
  // For types without a length field n is an input: with n = 5 the result covers the next 5 bytes.
  uint32_t len = LenFieldBytes(type) ? 0 : n;
  if (!ReadVBuf(&value, len, type, flag, flag)) return 0;
  *out = const_cast<unsigned char*>(value);
  n = len;
  return 1;
}

namespace {
template <typename Tag>
constexpr int TagBytes() {
  return static_cast<int>(sizeof(Tag));
}
}  // namespace

// Defines both GetTLV forms for one tag type. The tag is read with advance set whatever flag says,
// because the value is looked for right behind it; a failure or a clear flag then restores pos.
// For 01 02 00 03 and three bytes, a 16-bit tag, a word length and flag 1 give tag 0x0102 and move
// the position from 0 to 7. The tag is stored only on success.
#define KYZ_BIPACK_GET_TLV_BUF(TagT)                                                         \
  int CBIPack::GetTLV(TagT& tag, CBIBuffer& out, int type, uint8_t flag) {                   \
    uint64_t t;                                                                              \
    uint32_t pos = m_nInPos;                                                                 \
    if (!ReadUint(&t, TagBytes<TagT>(), flag, 1)) return 0;                                  \
    if (!GetVBuf(out, type, flag)) {                                                         \
      m_nInPos = pos;                                                                        \
      return 0;                                                                              \
    }                                                                                        \
    if (!flag) m_nInPos = pos; /* a clear flag only peeks */                                 \
    tag = static_cast<TagT>(t);                                                              \
    return 1;                                                                                \
  }                                                                                          \
  int CBIPack::GetTLV(TagT& tag, unsigned char** out, uint32_t& n, int type, uint8_t flag) { \
    uint64_t t;                                                                              \
    uint32_t pos = m_nInPos;                                                                 \
    if (!ReadUint(&t, TagBytes<TagT>(), flag, 1)) return 0;                                  \
    if (!GetVBuf(out, n, type, flag)) {                                                      \
      m_nInPos = pos;                                                                        \
      return 0;                                                                              \
    }                                                                                        \
    if (!flag) m_nInPos = pos;                                                               \
    tag = static_cast<TagT>(t);                                                              \
    return 1;                                                                                \
  }

// These three widths match the AddTLV overloads; a new tag type needs both sides.
KYZ_BIPACK_GET_TLV_BUF(uint8_t)
KYZ_BIPACK_GET_TLV_BUF(uint16_t)
KYZ_BIPACK_GET_TLV_BUF(uint32_t)
#undef KYZ_BIPACK_GET_TLV_BUF

int CBIPack::JumpBuf(uint32_t n) {
  // A jump past the end is refused, not shortened: with 3 bytes left, n = 5 returns 0 and the
  // position stays. Jumping exactly to the end is allowed.
  if (!CanRead() || !CheckOutOverflow(n)) return 0;
  m_nInPos += n;
  return 1;
}
int CBIPack::JumpByte() { return JumpBuf(1); }
int CBIPack::JumpWord() { return JumpBuf(2); }
int CBIPack::JumpDWord() { return JumpBuf(4); }

}  // namespace av
}  // namespace nskyz
