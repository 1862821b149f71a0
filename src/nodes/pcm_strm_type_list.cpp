/*
 * Holds the constant format tables and turns their rows into stream types while links are
 * negotiated. Entry resolves an index to a rate and channel pair, asking FindBestMatch for the
 * extra first place that a hint adds. GetType and GetBestMatch then build a temporary PCM type
 * from the pair, hand the caller a clone and release their own reference. The wrapper keeps no
 * state between calls, so results depend on the table, the index and the hint alone.
 */
#include "nodes/pcm_strm_type_list.h"

#include "engine/stream/par_strm_type.h"
#include "foundation/result/av_result_codes.h"

namespace PX {

// The array bound comes from the header, so rows and count must change together: a row too many
// does not compile, while a row too few leaves a zero-filled {0, 0} entry that would be enumerated
// like the others.
const PCMStrmTypeList_t CAP_TYPES[kCapTypesCount] = {
    {8000, 1},  {8000, 2},  {16000, 1}, {16000, 2}, {32000, 1},
    {32000, 2}, {44100, 1}, {44100, 2}, {48000, 1}, {48000, 2},
};

const PCMStrmTypeList_t MIX_IN_TYPES[kMixInTypesCount] = {
    {16000, 1}, {48000, 1}, {8000, 1}, {16000, 2}, {48000, 2}, {8000, 2},
};

const PCMStrmTypeList_t MIX_OUT_TYPES[kMixOutTypesCount] = {
    {48000, 2}, {16000, 1}, {48000, 1}, {8000, 1},  {16000, 2},  {8000, 2},
    {44100, 2}, {44100, 1}, {96000, 2}, {96000, 1}, {192000, 2}, {192000, 1},
    {22050, 2}, {22050, 1}, {32000, 2}, {32000, 1}, {11025, 2},  {11025, 1},
};

const AudRndType_t AUDR_TYPES[kAudrTypesCount] = {
    {8000, 1, 16, 200000},  {8000, 2, 16, 200000},  {16000, 1, 16, 200000}, {16000, 2, 16, 200000},
    {32000, 1, 16, 200000}, {32000, 2, 16, 200000}, {44100, 1, 16, 200000}, {44100, 2, 16, 200000},
    {48000, 1, 16, 200000}, {48000, 2, 16, 200000},
};

const PCMConvType_t CONV_TYPES[kConvTypesCount] = {
    {48000, 2, 200000}, {48000, 1, 200000}, {16000, 2, 200000},
    {16000, 1, 200000}, {8000, 2, 200000},  {8000, 1, 200000},
};

namespace {

bool ReadRateAndChannels(CParStrmType* type, int* rate, int* channels) {
  if (!HasRateAndChannels(type)) return false;
  *rate = type->GetDetails()->nSampleRate;
  *channels = type->GetDetails()->nChannels;
  return true;
}

// A new PCM type of the pair; null when it cannot be made.
CPCMStrmType* MakeType(int rate, int channels) {
  CPCMStrmType* t = nullptr;
  if (CPCMStrmType::Create(&t, rate, channels, 16, CPCMStrmType::kDefaultDuration) != 0) {
    // A failed Create may still have left an object behind; it is released here so that callers
    // see either a usable type or null.
    if (t) t->Release();
    return nullptr;
  }
  return t;
}

}  // namespace

int CPCMStrmTypeList::Entry(int index, CParStrmType* hint, int* rate, int* channels) {
  if (hint) {
    // A hint adds one place at the front, so index m_nCount is still valid here. With MIX_IN_TYPES
    // and a hint of {44100, 2}, index 0 gives {48000, 2}, index 1 gives row 0 and index 6 gives
    // row 5. The best match therefore turns up a second time at its own row.
    if (index < 0 || index > m_nCount) return kParNoMoreEntries;
    if (index == 0) {
      *rate = m_pList[0].nSampleRate;
      *channels = m_pList[0].nChannels;
      int r = 0, c = 0;
      // A hint without details leaves row 0 in place as the answer for index 0.
      if (ReadRateAndChannels(hint, &r, &c)) FindBestMatch(r, c, rate, channels, nullptr);
      return 0;
    }
    --index;
  } else if (index < 0 || index >= m_nCount) {
    return kParNoMoreEntries;
  }
  *rate = m_pList[index].nSampleRate;
  *channels = m_pList[index].nChannels;
  return 0;
}

int CPCMStrmTypeList::GetType(int index, CParStrmType** type, CParStrmType* hint) {
  if (!type) return kFWErrNullPointer;
  *type = nullptr;
  int rate = 0, channels = 0;
  const int r = Entry(index, hint, &rate, &channels);
  if (r != 0) return r;
  CPCMStrmType* made = MakeType(rate, channels);
  if (!made) return kFWErrOutOfMemory;
  const int cloned = made->Clone(type);
  made->Release();
  return cloned;
}

int CPCMStrmTypeList::GetType(int index, CPCMStrmType** type, CParStrmType* hint) {
  if (!type) return kFWErrNullPointer;
  *type = nullptr;
  CParStrmType* chosen = nullptr;
  int r = GetType(index, &chosen, hint);
  if (r != 0) {
    if (chosen) chosen->Release();
    return r;
  }
  r = CPCMStrmType::Create(type, chosen);
  chosen->Release();
  // On failure the caller must not be left holding a half-made type, so it is released and the
  // pointer cleared.
  if (r != 0 && *type) {
    (*type)->Release();
    *type = nullptr;
  }
  return r != 0 ? kFWErrOutOfMemory : 0;
}

int CPCMStrmTypeList::GetBestMatch(CParStrmType** type, CParStrmType* hint, bool* exact) {
  if (!type) return kFWErrNullPointer;
  *type = nullptr;
  // Row 0 and exact = false are set first, and they stand when the hint is null or has no details.
  int rate = m_pList[0].nSampleRate, channels = m_pList[0].nChannels;
  if (exact) *exact = false;
  int r = 0, c = 0;
  if (ReadRateAndChannels(hint, &r, &c)) FindBestMatch(r, c, &rate, &channels, exact);
  CPCMStrmType* made = MakeType(rate, channels);
  if (!made) return kFWErrOutOfMemory;
  const int cloned = made->Clone(type);
  made->Release();
  return cloned;
}

int CPCMStrmTypeList::FindBestMatch(int rate, int channels, int* bestRate, int* bestChannels, bool* exact) {
  const PCMStrmTypeList_t* a = nullptr;  // covers rate and channels: smallest rate, then fewest channels
  const PCMStrmTypeList_t* b = nullptr;  // covers the rate: most channels, then smallest rate
  PCMStrmTypeList_t d = {0, 0};          // highest rate, channels moving toward the wanted ones
  for (int i = 0; i < m_nCount; ++i) {
    const PCMStrmTypeList_t& e = m_pList[i];
    if (e.nSampleRate == rate && e.nChannels == channels) {
      *bestRate = e.nSampleRate;
      *bestChannels = e.nChannels;
      if (exact) *exact = true;
      return 0;
    }
    if (e.nSampleRate >= rate && e.nChannels >= channels &&
        (!a || e.nSampleRate < a->nSampleRate ||
         (e.nSampleRate == a->nSampleRate && e.nChannels < a->nChannels)))
      a = &e;
    if (e.nSampleRate >= rate &&
        (!b || e.nChannels > b->nChannels || (e.nChannels == b->nChannels && e.nSampleRate < b->nSampleRate)))
      b = &e;
    // A higher rate replaces d whatever its channels; at an equal rate the channel count may only
    // move toward the wanted one. For {96000, 2} in MIX_IN_TYPES, d goes from {16000, 1} to
    // {48000, 1} to {48000, 2}.
    if (e.nSampleRate > d.nSampleRate) {
      d = e;
    } else if (e.nSampleRate == d.nSampleRate && d.nSampleRate != 0) {
      const int c = e.nChannels;
      if ((c <= channels && c > d.nChannels) || (c >= channels && c < d.nChannels)) d = e;
    }
  }
  if (exact) *exact = false;
  // The order is a, b, d. In MIX_IN_TYPES, {44100, 1} finds a = {48000, 1}; {16000, 6} has no a,
  // and b gives {16000, 2}; {96000, 2} has neither, so d gives {48000, 2}.
  const PCMStrmTypeList_t chosen = a ? *a : b ? *b : d.nSampleRate != 0 ? d : m_pList[0];
  *bestRate = chosen.nSampleRate;
  *bestChannels = chosen.nChannels;
  return 0;
}

bool CPCMStrmTypeList::IsInListOrNull(CParStrmType* type) {
  int rate = 0, channels = 0;
  if (!ReadRateAndChannels(type, &rate, &channels)) return true;
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pList[i].nSampleRate == rate && m_pList[i].nChannels == channels) return true;
  }
  return false;
}

int CPCMStrmTypeList::GetMaxFrameSize() {
  int largest = 0;
  for (int i = 0; i < m_nCount; ++i) {
    CPCMStrmType* t = MakeType(m_pList[i].nSampleRate, m_pList[i].nChannels);
    // An entry whose type cannot be made is skipped, so the result may then be smaller than the
    // table's true maximum.
    if (!t) continue;
    if (t->GetFrameSize() > largest) largest = t->GetFrameSize();
    t->Release();
  }
  return largest != 0 ? largest : kDefaultMaxFrameSize;
}

}  // namespace PX
