// pcm_strm_type_list.h: the fixed {sample rate, channels} lists that 16-bit PCM nodes offer while
// links are negotiated, and the list wrapper that enumerates one as stream types, tells whether a
// proposed type is in it and, for the type a neighbour proposes, offers the closest entry. Every
// type made from an entry is {rate, channels, 16 bits, 20 ms}. Row order matters: index 0 is the
// default and enumeration follows the rows.
// Threads: the tables are constant; a list wrapper keeps only the pointer and count, so any thread
// may use one.
#pragma once

#include <cstdint>

#include "engine/parser/parser.h"
#include "engine/stream/par_strm_type.h"
#include "engine/stream/pcm_strm_type.h"

namespace PX {

struct PCMStrmTypeList_t {
  int32_t nSampleRate;
  int32_t nChannels;
};

// Render formats: {rate, channels, bits, duration in 100 ns}.
struct AudRndType_t {
  int32_t nSampleRate;
  int32_t nChannels;
  int32_t nBits;
  int32_t nDuration;
};

// Conversion node formats: {rate, channels, duration in 100 ns}.
struct PCMConvType_t {
  int32_t nSampleRate;
  int32_t nChannels;
  int32_t nDuration;
};

constexpr int kCapTypesCount = 10;
constexpr int kMixInTypesCount = 6;
constexpr int kMixOutTypesCount = 18;
constexpr int kAudrTypesCount = 10;
constexpr int kConvTypesCount = 6;

extern const PCMStrmTypeList_t CAP_TYPES[kCapTypesCount];         // capture node base
extern const PCMStrmTypeList_t MIX_IN_TYPES[kMixInTypesCount];    // mixer inputs
extern const PCMStrmTypeList_t MIX_OUT_TYPES[kMixOutTypesCount];  // mixer output
extern const AudRndType_t AUDR_TYPES[kAudrTypesCount];            // render node base
extern const PCMConvType_t CONV_TYPES[kConvTypesCount];           // PCM conversion node

class CPCMStrmTypeList {
 public:
  static constexpr int kDefaultMaxFrameSize = 3840;  // {48000, 2}

  // Keeps list (at least one entry, not copied, never freed) and count.
  CPCMStrmTypeList(const PCMStrmTypeList_t* list, int count) : m_pList(list), m_nCount(count) {}

  // With a hint, index 0 is the best match for it and index k > 0 entry k - 1; without one, index
  // k is entry k. kParNoMoreEntries past the list (or for a negative index), kFWErrOutOfMemory when the type
  // cannot be made; otherwise the answer of handing a clone to the caller, who releases it.
  int GetType(int index, CParStrmType** type, CParStrmType* hint);
  // The same, delivering a new CPCMStrmType.
  int GetType(int index, CPCMStrmType** type, CParStrmType* hint);
  // Entry 0, or for a hint with details (rate and channels above 0) the best match for them.
  int GetBestMatch(CParStrmType** type, CParStrmType* hint, bool* exact);
  // The entry that covers both rate and channels most closely, else the one that covers the rate
  // with the most channels, else the highest rate with the channels closest to the wanted ones;
  // exact (may be null) tells an equal entry. Always 0.
  int FindBestMatch(int rate, int channels, int* bestRate, int* bestChannels, bool* exact);
  // True for null, a type without details, or rate and channels equal to an entry's.
  bool IsInListOrNull(CParStrmType* type);
  // The largest 20 ms frame in bytes over the entries; 3840 when none could be made.
  int GetMaxFrameSize();

 private:
  int Entry(int index, CParStrmType* hint, int* rate, int* channels);

  const PCMStrmTypeList_t* m_pList;
  int m_nCount;
};

}  // namespace PX
