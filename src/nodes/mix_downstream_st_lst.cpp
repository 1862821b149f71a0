/*
 * Reads the stream types offered downstream into a fixed list and picks from it the output format
 * for a given mix. UpdateList rebuilds the list and holds one reference per entry until Clear;
 * FindBestMatch reduces it to the PCM entries and tries its choices in turn, each one only when
 * those before it found nothing.
 */
#include "nodes/mix_downstream_st_lst.h"

#include <cstdlib>

namespace PX {

namespace {

bool PcmFormat(CParStrmType* t, int* rate, int* channels) {
  if (!t || t->GetCat() != CAT_AUDIO || t->GetType() != TYPE_PCM) return false;
  *rate = t->GetDetails()->nSampleRate;
  *channels = t->GetDetails()->nChannels;
  return *rate > 0 && *channels > 0;
}

}  // namespace

void CMixDownstreamSTLst::Clear() {
  for (int i = 0; i < m_nCount; ++i) m_aTypes[i].Reset();
  m_nCount = 0;
}

void CMixDownstreamSTLst::UpdateList(CParserNotify* notify) {
  Clear();
  if (!notify) return;
  while (m_nCount < kMaxTypes) {
    CParStrmType* type = nullptr;
    if (notify->GetDownstreamParserStreamType(0, m_nCount, &type) != 0 || !type) {
      // A type handed over together with an error still carries a reference, which is dropped
      // here.
      if (type) type->Release();
      return;
    }
    m_aTypes[m_nCount++].Attach(type);
  }
}

void CMixDownstreamSTLst::FindBestMatch(int R, int C, int* outRate, int* outChannels) const {
  int rates[kMaxTypes], chans[kMaxTypes];
  int n = 0;
  for (int i = 0; i < m_nCount; ++i) {
    // n moves on only for a usable type, so the next one overwrites whatever a rejected type left
    // in the slot.
    if (PcmFormat(m_aTypes[i].get(), &rates[n], &chans[n])) ++n;
  }
  *outRate = R;
  *outChannels = C;
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    if (rates[i] == R && chans[i] == C) return;
  }
  int best = -1;
  // The smallest format that covers both.
  for (int i = 0; i < n; ++i) {
    if (rates[i] < R || chans[i] < C) continue;
    if (best < 0 || rates[i] < rates[best] || (rates[i] == rates[best] && chans[i] < chans[best])) best = i;
  }
  // Else the most channels among those that cover the rate.
  for (int i = 0; best < 0 && i < n; ++i) {
    if (rates[i] < R) continue;
    int pick = i;
    for (int k = i + 1; k < n; ++k) {
      if (rates[k] < R) continue;
      if (chans[k] > chans[pick] || (chans[k] == chans[pick] && rates[k] < rates[pick])) pick = k;
    }
    best = pick;
  }
  // Else the highest rate, with the channel count closest to the one wanted.
  if (best < 0) {
    best = 0;
    for (int i = 1; i < n; ++i) {
      if (rates[i] > rates[best]) {
        best = i;
      } else if (rates[i] == rates[best]) {
        // At equal rates the count moves towards C from its own side: for C = 2, 1 gives way to 2,
        // and 8 to 6.
        const bool closerBelow = chans[i] <= C && chans[i] > chans[best];
        const bool closerAbove = chans[i] >= C && chans[i] < chans[best];
        if (closerBelow || closerAbove) best = i;
      }
    }
  }
  *outRate = rates[best];
  *outChannels = chans[best];
}

}  // namespace PX
