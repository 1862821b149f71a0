// mix_downstream_st_lst.h: the stream types the node linked to the mixer's output accepts, read
// through the mixer's vertex, and the choice of the output format among them for a mix format: the
// same format, else the smallest one that covers both rate and channels, else the one with the most
// channels among those that cover the rate, else the highest rate with the closest channel count.
// Threads: the mixer's (the render pull thread, or the control thread while the graph is stopped).
#pragma once

#include "engine/parser/parser.h"
#include "engine/stream/par_strm_type.h"

namespace PX {

class CMixDownstreamSTLst {
 public:
  static constexpr int kMaxTypes = 21;

  CMixDownstreamSTLst() = default;
  ~CMixDownstreamSTLst() { Clear(); }
  CMixDownstreamSTLst(const CMixDownstreamSTLst&) = delete;
  CMixDownstreamSTLst& operator=(const CMixDownstreamSTLst&) = delete;

  // Forgets the list and reads it again from output pin 0 of the vertex (nothing without one).
  void UpdateList(CParserNotify* notify);
  // The output format for a mix of rate and channels; (rate, channels) itself when no listed type has
  // a PCM format.
  void FindBestMatch(int rate, int channels, int* outRate, int* outChannels) const;
  int GetCount() const { return m_nCount; }
  void Clear();

 private:
  CRefPtr<CParStrmType> m_aTypes[kMaxTypes];
  int m_nCount = 0;
};

}  // namespace PX
