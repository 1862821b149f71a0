// av_sample_data.h: one sample slot of the quality value board. Its type, fixed at construction,
// says how samples add up and what the slot yields when the report is built: an average, a sum,
// the time it was switched on, a histogram of resolution indexes, an average of the non-zero
// samples, the latest value or a counted sum.
// Threads: none of its own; the board's value lock guards every slot.
#pragma once

#include <array>
#include <cstdint>

namespace nskyz {
namespace av {

class AVSampleData {
 public:
  enum emSampleType : int32_t {
    SAMPLE_AVERAGE = 0,
    SAMPLE_SUM = 1,
    SAMPLE_ON_TIME = 2,
    SAMPLE_HISTOGRAM = 3,
    SAMPLE_NONZERO_AVERAGE = 4,
    SAMPLE_LATEST = 5,
    SAMPLE_COUNTED_SUM = 6,
  };
  static constexpr int kHistogramBuckets = 8;

  explicit AVSampleData(emSampleType type) : m_type(type) {}

  void AddSampleUint32(unsigned v);
  // Switches an on-time slot on (b true) or off; `nowMs` is the monotonic tick count.
  void AddSampleBool(unsigned char b, uint64_t nowMs);
  // All arithmetic unsigned 64-bit; callers keep the low 32 bits. `nowMs` only counts for a
  // switched-on type-2 slot.
  uint64_t GetResult(unsigned divisor, unsigned factor, uint64_t nowMs) const;
  // Type 3 only: byte i = bucket i's share in percent (index 0 in the low byte); 0 otherwise.
  uint64_t GetResult64() const;
  // Type 4: the latest value is not 0; type 2: switched on.
  bool IsOpening() const;

  emSampleType type() const { return m_type; }
  uint64_t sum() const { return m_sum; }
  uint32_t count() const { return m_count; }
  uint32_t last() const { return m_last; }

 private:
  emSampleType m_type;
  uint64_t m_sum = 0;  // type 5: the latest value; type 2: milliseconds accumulated while on
  uint32_t m_count = 0;
  uint64_t m_onTick = 0;  // type 2: when switched on; 0 while off
  uint32_t m_last = 0;
  bool m_hasHistogram = false;  // set by the first type-3 sample
  std::array<uint32_t, kHistogramBuckets> m_histogram{};
};

}  // namespace av
}  // namespace nskyz
