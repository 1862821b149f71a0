#include "transport/reporthook/dwk_session_report_content.h"

namespace DWKReportContent {

namespace {

template <int N>
void AddToBuckets(const uint32_t (&bounds)[N], uint32_t (&counters)[N + 1], uint32_t& total, uint32_t v) {
  int i = 0;
  while (i < N && bounds[i] < v) ++i;
  ++counters[i];
  ++total;
}

}  // namespace

tagJVCPUUsagRate::tagJVCPUUsagRate(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t b4,
                                   uint32_t b5, uint32_t b6)
    : bounds{b0, b1, b2, b3, b4, b5, b6} {}

void tagJVCPUUsagRate::AddValue(uint32_t v) { AddToBuckets(bounds, counters, total, v); }

tagAudioJitter::tagAudioJitter(uint32_t b0, uint32_t b1, uint32_t b2) : bounds{b0, b1, b2} {}

void tagAudioJitter::AddValue(uint32_t v) { AddToBuckets(bounds, counters, total, v); }

void tagDWKAudioQualityRate::SetAAudioQuality(uint64_t first, uint64_t second) {
  for (int i = 0; i < kValues; ++i) {
    const int shift = 8 * (6 - i);
    values[i] = static_cast<uint32_t>(((first >> shift) & 0xFFu) << 8 | ((second >> shift) & 0xFFu));
  }
}

}  // namespace DWKReportContent
