/*
 * Supplies the common part of a node with one input and one output, together with saturating
 * fixed-point operators for its arithmetic. Negotiation stores the type and mode of each pin:
 * types set the buffer sizes, and a mode chosen on one pin limits what the other offers, since
 * data has to move through both in the same way. In the operators, 16-bit sums and products are
 * limited by saturate and 32-bit ones by L_saturate, and a clipped result is reported through
 * Overflowed(). The overflow state is static, hence shared by all instances and threads.
 */
#include "engine/parser/xform_parser_base.h"

#include <new>

#include "engineos/pyxo_log.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

constexpr int16_t kMax16 = 0x7FFF;
constexpr int16_t kMin16 = -0x8000;
constexpr int32_t kMax32 = 0x7FFFFFFF;
constexpr int32_t kMin32 = kFWErrOutOfMemory;

// The result stays null when nothing could be created, which is why the setters and BufReqOf test
// the type before using it.
CPCMStrmType* NewEmptyType() {
  CPCMStrmType* t = nullptr;
  CPCMStrmType::Create(&t);
  return t;
}

// Asks for one buffer of a PCM frame, or of the default size while no PCM type is set. The link's
// pools may hold more than the one requested.
int BufReqOf(const CPCMStrmType* type, ParBufReq_t* req) {
  req->nCount = 1;
  req->nSize = type && type->IsPCM() ? type->GetFrameSize() : CXFormParserBase::kDefaultBufSize;
  req->nReserved = 0;
  return 0;
}

// Index 0 yields the other side's mode once it is set; until then index 0 is push and 1 pull.
int ModeOffer(int otherSideMode, int index, int* mode) {
  if (otherSideMode != 0) {
    if (index != 0) return kParNoMoreEntries;
    *mode = otherSideMode;
    return 0;
  }
  if (index == 0) {
    *mode = STREAM_MODE_PUSH;
  } else if (index == 1) {
    *mode = STREAM_MODE_PULL;
  } else {
    return kParNoMoreEntries;
  }
  return 0;
}

}  // namespace

std::atomic<int> CXFormParserBase::s_nOverflow{0};
std::atomic<int> CXFormParserBase::s_nOldOverflow{0};

CXFormParserBase::CXFormParserBase(const char* name) : CParserBase(name) {
  m_pInType.Attach(NewEmptyType());
  m_pOutType.Attach(NewEmptyType());
}

CXFormParserBase::~CXFormParserBase() = default;

int CXFormParserBase::GetInputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CXFormParserBase::GetOutputCount(int* count) {
  if (!count) return kFWErrNullPointer;
  *count = 1;
  return 0;
}

int CXFormParserBase::GetInputType(int pin, int index, CParStrmType** out) {
  if (pin != 0 || !out) return kFWErrInvalidArgument;
  return GetInputType(index, out);
}

int CXFormParserBase::GetOutputType(int pin, int index, CParStrmType** out) {
  if (pin != 0 || !out) return kFWErrInvalidArgument;
  return GetOutputType(index, out);
}

// A type is checked before it is copied, so a refused one leaves the stored type as it was. Null
// skips the check, because unlinking passes null to drop the type.
int CXFormParserBase::SetInputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (type) {
    const int r = CheckInputType(type);
    if (r != 0) return r;
  }
  if (m_pInType) m_pInType->CopyFrom(type);
  return 0;
}

int CXFormParserBase::SetOutputType(int pin, CParStrmType* type) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (type) {
    const int r = CheckOutputType(type);
    if (r != 0) return r;
  }
  if (m_pOutType) m_pOutType->CopyFrom(type);
  return 0;
}

int CXFormParserBase::GetInputStreamMode(int pin, int index, int* mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!mode) return kFWErrNullPointer;
  // The input's offers depend on the output's mode, and the other way round in
  // GetOutputStreamMode, which leads both pins to the same mode.
  return ModeOffer(m_nOutMode, index, mode);
}

int CXFormParserBase::GetOutputStreamMode(int pin, int index, int* mode) {
  if (pin != 0) return kFWErrInvalidArgument;
  if (!mode) return kFWErrNullPointer;
  return ModeOffer(m_nInMode, index, mode);
}

int CXFormParserBase::SetInputStreamMode(int /*pin*/, int mode) {
  m_nInMode = mode;
  return 0;
}

// The mode is stored even when it conflicts with the input's and -1 is returned; link negotiation
// then sets another mode or ends with STREAM_MODE_NONE.
int CXFormParserBase::SetOutputStreamMode(int /*pin*/, int mode) {
  m_nOutMode = mode;
  return mode != 0 && m_nInMode != 0 && m_nInMode != mode ? -1 : 0;
}

int CXFormParserBase::GetInputStrmId(int pin, CParStrmId* id) {
  if (pin != 0 || !id) return kFWErrInvalidArgument;
  *id = m_oInStrmId;
  return 0;
}

int CXFormParserBase::SetInputStrmId(int pin, CParStrmId* id) {
  if (pin != 0 || !id) return kFWErrInvalidArgument;
  m_oInStrmId = *id;
  return 0;
}

int CXFormParserBase::GetOutputStrmId(int pin, CParStrmId* id) {
  if (pin != 0 || !id) return kFWErrInvalidArgument;
  *id = m_oOutStrmId;
  return 0;
}

int CXFormParserBase::SetOutputStrmId(int pin, CParStrmId* id) {
  if (pin != 0 || !id) return kFWErrInvalidArgument;
  m_oOutStrmId = *id;
  return 0;
}

int CXFormParserBase::GetInputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) return kFWErrInvalidArgument;
  return BufReqOf(m_pInType.get(), req);
}

int CXFormParserBase::GetOutputBufReq(int pin, ParBufReq_t* req) {
  if (pin != 0 || !req) return kFWErrInvalidArgument;
  return BufReqOf(m_pOutType.get(), req);
}

// The basic operators.

int16_t CXFormParserBase::saturate(int32_t v) {
  if (v > kMax16) {
    Overflowed();
    return kMax16;
  }
  if (v < kMin16) {
    Overflowed();
    return kMin16;
  }
  return static_cast<int16_t>(v);
}

// Works on a double, which holds every sum of two 32-bit values and every doubled 16-bit product
// exactly, so the range test sees the true result before it is narrowed.
int32_t CXFormParserBase::L_saturate(double v) {
  if (v > static_cast<double>(kMax32)) {
    Overflowed();
    return kMax32;
  }
  if (v < static_cast<double>(kMin32)) {
    Overflowed();
    return kMin32;
  }
  return static_cast<int32_t>(v);
}

int16_t CXFormParserBase::add(int16_t a, int16_t b) { return saturate(static_cast<int32_t>(a) + b); }

int16_t CXFormParserBase::sub(int16_t a, int16_t b) { return saturate(static_cast<int32_t>(a) - b); }

int16_t CXFormParserBase::abs_s(int16_t a) {
  // The lowest 16-bit value has no positive counterpart: 32768 does not fit, so 32767 is returned
  // and counted as an overflow.
  if (a == kMin16) {
    Overflowed();
    return kMax16;
  }
  return static_cast<int16_t>(a < 0 ? -a : a);
}

int16_t CXFormParserBase::negate(int16_t a) {
  if (a == kMin16) {
    Overflowed();
    return kMax16;
  }
  return static_cast<int16_t>(-a);
}

// Treats both operands as fractions with 15 fractional bits, so 0x4000 times 0x4000 (a half by a
// half) gives 0x2000. Only -0x8000 times itself exceeds the range and is clipped to 0x7FFF.
int16_t CXFormParserBase::mult(int16_t a, int16_t b) { return saturate((static_cast<int32_t>(a) * b) >> 15); }

int16_t CXFormParserBase::mult_r(int16_t a, int16_t b) {
  // 0x4000 is half of the last bit kept. With a = 3 and b = 0x4000 the exact result is 1.5, which
  // becomes 2 here but 1 in mult.
  return saturate((static_cast<int32_t>(a) * b + 0x4000) >> 15);
}

// The doubling removes the extra sign bit of a fractional product, giving 31 fractional bits. Only
// -0x8000 times itself, which is 2 to the 31st, has to be clipped.
int32_t CXFormParserBase::L_mult(int16_t a, int16_t b) { return L_saturate(2.0 * a * b); }

int32_t CXFormParserBase::L_mac(int32_t acc, int16_t a, int16_t b) { return L_add(acc, L_mult(a, b)); }

int16_t CXFormParserBase::mac_r(int32_t acc, int16_t a, int16_t b) { return round32(L_mac(acc, a, b)); }

int32_t CXFormParserBase::L_add(int32_t a, int32_t b) {
  return L_saturate(static_cast<double>(a) + static_cast<double>(b));
}

int32_t CXFormParserBase::L_sub(int32_t a, int32_t b) {
  return L_saturate(static_cast<double>(a) - static_cast<double>(b));
}

int32_t CXFormParserBase::L_abs(int32_t a) {
  if (a == kMin32) {
    Overflowed();
    return kMax32;
  }
  return a < 0 ? -a : a;
}

int32_t CXFormParserBase::L_negate(int32_t a) {
  if (a == kMin32) {
    Overflowed();
    return kMax32;
  }
  return -a;
}

// Adds half of the low word that is about to be dropped. The saturating add matters near the top:
// 0x7FFF8000 gives 0x7FFF instead of wrapping to a negative value.
int16_t CXFormParserBase::round32(int32_t a) { return extract_h(L_add(a, 0x8000)); }

int16_t CXFormParserBase::shl(int16_t a, int16_t n) {
  if (n == 0 || a == 0) return a;
  // Large right shifts are answered directly as the sign, 0 or -1. This also keeps an n of -0x8000
  // away from the negation, whose result would not fit 16 bits.
  if (n < 0) return n <= -15 ? static_cast<int16_t>(a < 0 ? -1 : 0) : shr(a, static_cast<int16_t>(-n));
  if (n >= 15) {
    Overflowed();
    return a < 0 ? kMin16 : kMax16;
  }
  // Multiplies in 32 bits so that lost high bits are noticed: 0x3000 shifted by 2 is 0xC000, which
  // is clipped to 0x7FFF.
  return saturate(static_cast<int32_t>(a) * (1 << n));
}

int16_t CXFormParserBase::shr(int16_t a, int16_t n) {
  if (n == 0 || a == 0) return a;
  if (n < 0) return n <= -15 ? shl(a, 15) : shl(a, static_cast<int16_t>(-n));
  if (n >= 15) return static_cast<int16_t>(a < 0 ? -1 : 0);
  // The sign is kept and the result rounds downwards, so -5 shifted by 1 gives -3.
  return static_cast<int16_t>(a >> n);
}

// A right shift (negative n) rounds: the last bit shifted out is added back.
int16_t CXFormParserBase::shift_r(int16_t a, int16_t n) {
  if (n >= 0) return shl(a, n);
  // Beyond 15 places a 16-bit value amounts to at most a half in size, and that rounds to 0.
  if (n < -15) return 0;
  // Shifting one place less leaves the last dropped bit at the bottom. For a = 7 and n = -2, 7 >>
  // 1 is 3, so the bit is 1; 7 >> 2 is 1, and the sum 2 is 1.75 rounded.
  const int16_t rounding = static_cast<int16_t>(shl(a, static_cast<int16_t>(n + 1)) & 1);
  return add(shl(a, n), rounding);
}

int32_t CXFormParserBase::L_shl(int32_t a, int16_t n) {
  if (n == 0 || a == 0) return a;
  if (n < 0) return n <= -31 ? (a < 0 ? -1 : 0) : L_shr(a, static_cast<int16_t>(-n));
  if (n >= 31) {
    Overflowed();
    return a < 0 ? kMin32 : kMax32;
  }
  return L_saturate(static_cast<double>(a) * static_cast<double>(1u << n));
}

int32_t CXFormParserBase::L_shr(int32_t a, int16_t n) {
  if (n == 0 || a == 0) return a;
  if (n < 0) return n <= -31 ? L_shl(a, 31) : L_shl(a, static_cast<int16_t>(-n));
  if (n >= 31) return a < 0 ? -1 : 0;
  return a >> n;
}

int32_t CXFormParserBase::L_shift_r(int32_t a, int16_t n) {
  if (n >= 0) return L_shl(a, n);
  if (n < -31) return 0;
  const int32_t rounding = L_shl(a, static_cast<int16_t>(n + 1)) & 1;
  return L_add(L_shl(a, n), rounding);
}

// Counts the left shifts that bring a value to full scale without overflow: 0x0100 needs 6 to
// reach 0x4000. Negative values are counted on their complement. 0 and -1 are answered first,
// since both would enter the loop as 0 and never leave it.
int16_t CXFormParserBase::norm_s(int16_t a) {
  if (a == 0) return 0;
  if (a == -1) return 15;
  int32_t v = a < 0 ? ~a : a;
  int16_t n = 0;
  while (v < 0x4000) {
    v <<= 1;
    ++n;
  }
  return n;
}

int16_t CXFormParserBase::norm_l(int32_t a) {
  if (a == 0) return 0;
  if (a == -1) return 31;
  // The 32-bit counterpart of norm_s, with 0x40000000 as the target: 0x00010000 gives 14.
  int64_t v = a < 0 ? ~static_cast<int64_t>(a) : a;
  int16_t n = 0;
  while (v < 0x40000000) {
    v <<= 1;
    ++n;
  }
  return n;
}

// Fractional division for 0 <= num <= den, so 1 over 2 gives 0x4000. A zero den never reaches the
// division: a positive num is larger and returns 0, and a zero num equals it and returns the
// maximum.
int16_t CXFormParserBase::divide_s(int16_t num, int16_t den) {
  if (num < 0 || den < 0 || num > den) return 0;
  if (num == den) {
    Overflowed();
    return kMax16;
  }
  return saturate((0x8000 * static_cast<int32_t>(num)) / den);
}

// Expects den to be normalised, at least 0x40000000. If its high word is below 0x3FFF, divide_s
// refuses the first guess and the quotient comes out as 0.
int32_t CXFormParserBase::L_divide(int32_t num, int32_t den) {
  if (num < 0 || den < 0 || num > den) {
    PYXO_LOG(PYXO_LOG_ERROR, "ERROR: Invalid input into L_divide!\n");
    return 0;
  }
  // 1/den from a first 16-bit guess refined once (Newton), then num * (1/den).
  const int16_t approx = divide_s(0x3FFF, extract_h(den));
  int32_t inverse = L_mpy_ls(den, approx);
  inverse = L_sub(kMax32, inverse);
  inverse = L_mpy_ls(inverse, approx);
  // The inverse is held at a quarter of its value so that it fits, and the shift by 2 restores the
  // scale. 0x20000000 over 0x40000000 gives 0x3FFFFFF8, just under one half.
  return L_shl(L_mpy_ll(num, inverse), 2);
}

// Multiplies two fractions with 31 fractional bits from 16-bit pieces: 0x40000000 times itself
// gives 0x20000000. The cross products and the low product are summed first and scaled down, then
// the product of the high words is added.
int32_t CXFormParserBase::L_mpy_ll(int32_t a, int32_t b) {
  // The mask clears the sign bit that the arithmetic shift copies in, so the low half becomes a
  // non-negative 15-bit number that the signed multiply can take.
  const int16_t lowA = static_cast<int16_t>(shr(extract_l(a), 1) & kMax16);
  const int16_t lowB = static_cast<int16_t>(shr(extract_l(b), 1) & kMax16);
  const int16_t highA = extract_h(a);
  const int16_t highB = extract_h(b);
  const int32_t low = L_shr(L_mult(lowA, lowB), 16);
  int32_t mid = L_add(L_shr(L_mult(highA, lowB), 1), low);
  mid = L_add(mid, L_shr(L_mult(highB, lowA), 1));
  mid = L_shr(mid, 14);
  return L_mac(mid, highA, highB);
}

int32_t CXFormParserBase::L_mpy_ls(int32_t a, int16_t b) {
  const int16_t low = static_cast<int16_t>(shr(extract_l(a), 1) & kMax16);
  const int32_t out = L_shr(L_mult(b, low), 15);
  return L_mac(out, b, extract_h(a));
}

int CXFormParserBase::isOverflow() { return s_nOverflow.load(std::memory_order_relaxed); }

// Saves the previous flag so that popOverflow can restore it. There is room for one saved value,
// so a second clearOverflow or setOverflow before the pop replaces the first.
int CXFormParserBase::clearOverflow() {
  const int old = s_nOverflow.exchange(0, std::memory_order_relaxed);
  s_nOldOverflow.store(old, std::memory_order_relaxed);
  return old;
}

int CXFormParserBase::setOverflow() {
  const int old = s_nOverflow.exchange(1, std::memory_order_relaxed);
  s_nOldOverflow.store(old, std::memory_order_relaxed);
  return old;
}

int CXFormParserBase::popOverflow() {
  // Returns the flag raised since the save, and puts the saved one back in its place.
  return s_nOverflow.exchange(s_nOldOverflow.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace PX
