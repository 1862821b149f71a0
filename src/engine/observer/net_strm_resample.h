// net_strm_resample.h: the process-wide table of per-user converters of the data observer's network
// stream: 20 entries, each with a converter into the source format and one back, taken by a remote
// user on their first frame and kept while they are heard; a 21st user takes over the entry of the
// user not heard from for the longest time.
// Threads: no lock of its own; the observer uses it under the "eNetStream" lock (and from Stop,
// once the tick has ended). Entries are created by Clear(true) on a control thread; Find never
// allocates.
#pragma once

#include <cstdint>
#include <memory>

#include "pcm/pcm_format_convert.h"

namespace PX {

struct sNetStrmResample {
  std::unique_ptr<CPCMFormatConvert> pConvertIn;   // caller format to source format
  std::unique_ptr<CPCMFormatConvert> pConvertOut;  // back
  uint32_t uidHigh = 0;
  uint32_t uidLow = 0;
  uint64_t lastUseMs = 0;
  bool IsFree() const { return uidHigh == 0 && uidLow == 0; }
};

class CNetStrmResampleTable {
 public:
  static constexpr int kEntries = 20;

  // With entries missing and create false: -1. Otherwise creates the missing entries and frees
  // every entry in use (its in-converter reset); 0.
  int Clear(bool create);
  // The user's entry (its last use becomes nowMs), else the first free one, else the least recently
  // used one (lowest index among equals, in-converter reset); -1 while the entries are missing.
  int Find(uint32_t uidHigh, uint32_t uidLow, uint64_t nowMs);
  sNetStrmResample& operator[](int index) { return m_aEntries[index]; }
  bool IsCreated() const { return m_bCreated; }

 private:
  sNetStrmResample m_aEntries[kEntries];
  bool m_bCreated = false;
};

// The observer's table (PX::sNetStrmResampleArray).
extern CNetStrmResampleTable sNetStrmResampleArray;

}  // namespace PX
