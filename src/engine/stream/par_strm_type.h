// par_strm_type.h: the stream type of a pin: category, codec type, bit rate, frame duration
// (100-ns units), an optional codec data blob and the audio details. Nodes offer and accept types
// while linking, attach them to buffers and compare them to spot a format change.
// Threads: a type is filled by one thread and then shared read-only through references. Types
// (plain and PCM) live in a fixed pool of slots taken and given back without locks, so the nodes
// that make or copy one at a format change on an audio thread touch no heap; the heap serves only
// when every slot is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "engine/stream/ref_obj.h"

namespace PX {

enum EStrmCategory : int32_t {
  CAT_NONE = 0,
  CAT_AUDIO = 1,
  CAT_VIDEO = 2,
  CAT_MUX = 3,
  CAT_SUB = 4,
};

enum EStrmType : int32_t {
  TYPE_NONE = 0,
  TYPE_PCM = 0x1001,
  TYPE_SPEEX = 0x1002,
  TYPE_CELT = 0x1003,
  TYPE_SPEEX_ST = 0x1004,
  TYPE_SPEEX_IS = 0x1005,
  TYPE_SILK = 0x1006,
  TYPE_ECELT = 0x1007,
  TYPE_OPUS = 0x1021,
  TYPE_FW = 0x3001,  // the packetised audio stream between packetiser and network
  TYPE_RR = 0x3002,  // receiver-report feedback stream
};

// Sample rate, bits per sample and channels, then four words carried along whole.
struct StrmTypeDetails_t {
  int32_t nSampleRate;
  int32_t nBitsPerSample;
  int32_t nChannels;
  int32_t nExtra[4];
};

constexpr int32_t kStrmTimeUnitsPerSecond = 10000000;  // stream time is in 100-ns units

class CParStrmType : public CRefObj {
 public:
  CParStrmType();
  ~CParStrmType() override;

  // A pool slot, or the heap when the pool is full (or the object is larger than a slot).
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;

  // A new zeroed type with one reference for the caller; kFWErrNullPointer for a null out (or no memory).
  static int Create(CParStrmType** out);
  // Create, then category audio with the type, duration, bit rate and details.
  static int CreateAudio(CParStrmType** out, int type, int sampleRate, int channels, int bits, int duration,
                         int bitRate);

  // A new plain CParStrmType (also from a PCM type) copied from this one.
  virtual int Clone(CParStrmType** out);
  // Category, type, bit rate, duration, codec data and details to 0; internal sample rate and
  // complexity stay. 0.
  virtual int Clear();
  // Copies everything but the internal sample rate and complexity (a fresh copy of the codec data);
  // null means Clear. 0.
  virtual int CopyFrom(CParStrmType* src);
  // dst->CopyFrom(this); a null dst clears this type instead. 0.
  virtual int CopyTo(CParStrmType* dst);
  virtual int GetCat() const { return m_nCat; }
  virtual int SetCat(int cat);
  virtual int GetType() const { return m_nType; }
  virtual int SetType(int type);
  virtual int GetBitRate() const { return m_nBitRate; }
  virtual int SetBitRate(int rate);
  virtual int SetInternalSampleRate(int rate);
  virtual int SetComplexity(int complexity);
  virtual int GetDuration() const { return m_nDuration; }
  virtual int SetDuration(int duration);
  // kFWErrNullPointer when either pointer is null; the data stays owned by the type.
  virtual int GetCodecData(int* size, uint8_t** data);
  // Frees the old blob and, for size above 0, allocates an uninitialised one for the caller to fill
  // (null for size 0); kFWErrNullPointer for a null data pointer or a negative size.
  virtual int ReallocCodecData(int size, uint8_t** data);
  // Copy the seven words out or in; kFWErrNullPointer for null.
  virtual int GetDetails(StrmTypeDetails_t* details);
  virtual int SetDetails(StrmTypeDetails_t* details);
  virtual StrmTypeDetails_t* GetDetails() { return &m_oDetails; }
  // "[CAT_AUDIO : TYPE_PCM : [sr=48000, ch=2, b=16] ]".
  virtual std::string ToString();
  // 1 when category or type differ (or other is null); 0 when they match outside audio; for audio
  // the first non-zero difference of sample rate, channels and bits, else 0.
  virtual int Compare(CParStrmType* other);

  int GetInternalSampleRate() const { return m_nInternalSampleRate; }
  int GetComplexity() const { return m_nComplexity; }

 protected:
  int32_t m_nCat = 0;
  int32_t m_nType = 0;
  int32_t m_nBitRate = 0;
  int32_t m_nInternalSampleRate = 0;
  int32_t m_nComplexity = 0;
  int32_t m_nDuration = 0;  // 100-ns units
  int32_t m_nCodecDataSize = 0;
  uint8_t* m_pCodecData = nullptr;
  StrmTypeDetails_t m_oDetails = {};
};

// What a type's details tell; each is false for null. A link offers a type without details
// before it knows its format.
bool HasAnyPcmDetail(CParStrmType* type);          // rate, channels or bits set
bool HasRateAndChannels(CParStrmType* type);       // enough to size a PCM buffer
bool IsAudioWithAnyPcmDetail(CParStrmType* type);  // CAT_AUDIO and HasAnyPcmDetail

}  // namespace PX
