/*
 * Stores stream types and recycles their memory. The class's operator new claims a slot from a
 * static array and falls back to the heap; operator delete tells the two apart by address, so an
 * owner need not know where an object came from. A type owns its codec data: copying, clearing and
 * reallocating free the old blob and keep pointer and size in step. Copies between existing types
 * go through the virtual CopyFrom, so a derived class can refresh its own state.
 */
#include "engine/stream/par_strm_type.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/stream/pcm_strm_type.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

namespace {

const char* CategoryName(int cat) {
  switch (cat) {
    case CAT_NONE:
      return "CAT_NONE";
    case CAT_AUDIO:
      return "CAT_AUDIO";
    case CAT_VIDEO:
      return "CAT_VIDEO";
    case CAT_MUX:
      return "CAT_MUX";
    case CAT_SUB:
      return "CAT_SUB";
    default:
      return "CAT_UNKNOWN";
  }
}

const char* TypeName(int type) {
  switch (type) {
    case TYPE_NONE:
      return "TYPE_NONE";
    case TYPE_PCM:
      return "TYPE_PCM";
    case TYPE_SPEEX:
      return "TYPE_SPEEX";
    case TYPE_CELT:
      return "TYPE_CELT";
    case TYPE_SPEEX_ST:
      return "TYPE_SPEEX_ST";
    case TYPE_SPEEX_IS:
      return "TYPE_SPEEX_IS";
    case TYPE_SILK:
      return "TYPE_SILK";
    case TYPE_ECELT:
      return "TYPE_ECELT";
    case TYPE_OPUS:
      return "TYPE_OPUS";
    case TYPE_FW:
      return "TYPE_FW";
    case TYPE_RR:
      return "TYPE_RR";
    default:
      return "TYPE_UNKNOWN";
  }
}

}  // namespace

namespace {

// Enough for every type a running engine holds at once (each pin, node and buffer keeps a few).
constexpr size_t kPoolSlots = 1024;
constexpr size_t kSlotBytes = 128;

struct alignas(std::max_align_t) TypeSlot {
  unsigned char bytes[kSlotBytes];
};

TypeSlot g_typeSlots[kPoolSlots];
std::atomic<bool> g_typeSlotTaken[kPoolSlots];  // zero (free) before any code runs
// Where the next search starts. It is only a hint: a stale value costs extra probes, since the
// search visits every index whatever its start.
std::atomic<size_t> g_typeSlotHint{0};

void* TakeTypeSlot(size_t size) {
  if (size > kSlotBytes) return nullptr;
  const size_t start = g_typeSlotHint.load(std::memory_order_relaxed);
  for (size_t i = 0; i < kPoolSlots; ++i) {
    const size_t k = (start + i) % kPoolSlots;
    // The plain load skips taken slots cheaply; the exchange decides who wins when two threads see
    // the same free slot, and the loser moves on. Acquire pairs with the release in GiveTypeSlot,
    // so the previous object's last writes are finished before the memory is reused.
    if (!g_typeSlotTaken[k].load(std::memory_order_relaxed) &&
        !g_typeSlotTaken[k].exchange(true, std::memory_order_acquire)) {
      // k + 1 can be 1024, one past the end; the modulo above turns that into index 0.
      g_typeSlotHint.store(k + 1, std::memory_order_relaxed);
      return &g_typeSlots[k];
    }
  }
  return nullptr;
}

bool GiveTypeSlot(void* p) {
  const TypeSlot* slot = static_cast<const TypeSlot*>(p);
  // A pointer outside the array came from the heap; false tells operator delete to free it there.
  if (slot < g_typeSlots || slot >= g_typeSlots + kPoolSlots) return false;
  g_typeSlotTaken[static_cast<size_t>(slot - g_typeSlots)].store(false, std::memory_order_release);
  return true;
}

}  // namespace

static_assert(sizeof(CPCMStrmType) <= kSlotBytes, "a PCM stream type must fit a pool slot");

// Derived classes inherit this, so a CPCMStrmType takes a slot too; the size test in TakeTypeSlot
// sends larger objects to the heap.
void* CParStrmType::operator new(std::size_t size) {
  void* p = TakeTypeSlot(size);
  return p ? p : ::operator new(size);
}

void* CParStrmType::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = TakeTypeSlot(size);
  return p ? p : ::operator new(size, std::nothrow);
}

void CParStrmType::operator delete(void* p) noexcept {
  if (p && !GiveTypeSlot(p)) ::operator delete(p);
}

// The language calls this form when a constructor throws inside a nothrow new expression.
void CParStrmType::operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

CParStrmType::CParStrmType() = default;

CParStrmType::~CParStrmType() { delete[] m_pCodecData; }

int CParStrmType::Create(CParStrmType** out) {
  if (!out) return kFWErrNullPointer;
  *out = new (std::nothrow) CParStrmType();
  if (!*out) return kFWErrNullPointer;
  (*out)->AddRef();
  return 0;
}

int CParStrmType::CreateAudio(CParStrmType** out, int type, int sampleRate, int channels, int bits,
                              int duration, int bitRate) {
  const int r = Create(out);
  if (r != 0) return r;
  CParStrmType* t = *out;
  t->m_nCat = CAT_AUDIO;
  t->m_nType = type;
  t->m_nDuration = duration;
  t->m_nBitRate = bitRate;
  t->m_oDetails.nSampleRate = sampleRate;
  t->m_oDetails.nBitsPerSample = bits;
  t->m_oDetails.nChannels = channels;
  return 0;
}

int CParStrmType::Clone(CParStrmType** out) {
  const int r = Create(out);
  if (r != 0) return r;
  return (*out)->CopyFrom(this);
}

int CParStrmType::Clear() {
  m_nCat = 0;
  m_nType = 0;
  m_nBitRate = 0;
  m_nDuration = 0;
  m_nCodecDataSize = 0;
  delete[] m_pCodecData;
  m_pCodecData = nullptr;
  m_oDetails = StrmTypeDetails_t{};
  return 0;
}

int CParStrmType::CopyFrom(CParStrmType* src) {
  if (!src) return Clear();
  // Must come before the delete[] below, which would otherwise free the very blob to be copied.
  if (src == this) return 0;
  m_nCat = src->m_nCat;
  m_nType = src->m_nType;
  m_nBitRate = src->m_nBitRate;
  m_nDuration = src->m_nDuration;
  delete[] m_pCodecData;
  m_pCodecData = nullptr;
  m_nCodecDataSize = 0;
  // The size is set only once the bytes are copied. Without memory the type ends up with no codec
  // data, the other fields are still copied and the result is still 0.
  if (src->m_pCodecData && src->m_nCodecDataSize > 0) {
    m_pCodecData = new (std::nothrow) uint8_t[static_cast<size_t>(src->m_nCodecDataSize)];
    if (m_pCodecData) {
      memcpy(m_pCodecData, src->m_pCodecData, static_cast<size_t>(src->m_nCodecDataSize));
      m_nCodecDataSize = src->m_nCodecDataSize;
    }
  }
  m_oDetails = src->m_oDetails;
  return 0;
}

int CParStrmType::CopyTo(CParStrmType* dst) {
  if (!dst) return Clear();
  // Dispatches on dst, so a PCM destination recomputes its derived values.
  return dst->CopyFrom(this);
}

int CParStrmType::SetCat(int cat) {
  m_nCat = cat;
  return 0;
}

int CParStrmType::SetType(int type) {
  m_nType = type;
  return 0;
}

int CParStrmType::SetBitRate(int rate) {
  m_nBitRate = rate;
  return 0;
}

int CParStrmType::SetInternalSampleRate(int rate) {
  m_nInternalSampleRate = rate;
  return 0;
}

int CParStrmType::SetComplexity(int complexity) {
  m_nComplexity = complexity;
  return 0;
}

int CParStrmType::SetDuration(int duration) {
  m_nDuration = duration;
  return 0;
}

int CParStrmType::GetCodecData(int* size, uint8_t** data) {
  if (!size || !data) return kFWErrNullPointer;
  *size = m_nCodecDataSize;
  *data = m_pCodecData;
  return 0;
}

int CParStrmType::ReallocCodecData(int size, uint8_t** data) {
  if (!data || size < 0) return kFWErrNullPointer;
  delete[] m_pCodecData;
  m_pCodecData = nullptr;
  m_nCodecDataSize = 0;
  if (size > 0) {
    // The result stays 0 when memory runs out; the caller learns of it from the null data pointer.
    m_pCodecData = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (m_pCodecData) m_nCodecDataSize = size;
  }
  *data = m_pCodecData;
  return 0;
}

int CParStrmType::GetDetails(StrmTypeDetails_t* details) {
  if (!details) return kFWErrNullPointer;
  *details = m_oDetails;
  return 0;
}

int CParStrmType::SetDetails(StrmTypeDetails_t* details) {
  if (!details) return kFWErrNullPointer;
  m_oDetails = *details;
  return 0;
}

std::string CParStrmType::ToString() {
  // Three ints of at most 11 characters and 14 characters of fixed text need 47 plus the
  // terminator, so the text is not cut off.
  char format[96];
  if (m_nCat == CAT_AUDIO) {
    snprintf(format, sizeof format, "[sr=%d, ch=%d, b=%d]", m_oDetails.nSampleRate, m_oDetails.nChannels,
             m_oDetails.nBitsPerSample);
  } else {
    snprintf(format, sizeof format, "[]");
  }
  return std::string("[") + CategoryName(m_nCat) + " : " + TypeName(m_nType) + " : " + format + " ]";
}

int CParStrmType::Compare(CParStrmType* other) {
  if (!other || m_nCat != other->m_nCat || m_nType != other->m_nType) return 1;
  if (m_nCat != CAT_AUDIO) return 0;
  const int32_t mine[] = {m_oDetails.nSampleRate, m_oDetails.nChannels, m_oDetails.nBitsPerSample};
  const int32_t theirs[] = {other->m_oDetails.nSampleRate, other->m_oDetails.nChannels,
                            other->m_oDetails.nBitsPerSample};
  for (int i = 0; i < 3; ++i) {
    // The 64-bit subtraction cannot overflow, and clamping keeps the sign: 2147483647 against -1
    // gives INT32_MAX. Rate 48000 against 44100 returns 3900 without looking at the channels. Two
    // channels against one returns 1, the same value as a category mismatch, so the result does
    // not tell which field differed. Bit rate, duration and codec data play no part.
    const int64_t d = static_cast<int64_t>(mine[i]) - theirs[i];
    if (d != 0) return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int>(d);
  }
  return 0;
}

bool HasAnyPcmDetail(CParStrmType* type) {
  if (!type) return false;
  const StrmTypeDetails_t* d = type->GetDetails();
  // Zero and negative values both count as not set.
  return d->nSampleRate > 0 || d->nChannels > 0 || d->nBitsPerSample > 0;
}

bool HasRateAndChannels(CParStrmType* type) {
  if (!type) return false;
  const StrmTypeDetails_t* d = type->GetDetails();
  return d->nSampleRate > 0 && d->nChannels > 0;
}

bool IsAudioWithAnyPcmDetail(CParStrmType* type) {
  return type && type->GetCat() == CAT_AUDIO && HasAnyPcmDetail(type);
}

}  // namespace PX
