/*
 * Compares two packed records by byte ranges, so != is not the negation of ==.
 */
#include "session/records/me_aud_param.h"

bool tagMEAudParam::operator!=(const tagMEAudParam& o) const {
  const char* a = reinterpret_cast<const char*>(this);
  const char* b = reinterpret_cast<const char*>(&o);
  const size_t dsp = offsetof(tagMEAudParam, uDspParam);
  const size_t thresholds = offsetof(tagMEAudParam, uJitterMaxDelayThreshold);
  const size_t kalman = offsetof(tagMEAudParam, uKalmanThreshold);
  // Covers bytes 0 to 46 and 51 to 71, skipping the preset word.
  return std::memcmp(a, b, dsp) != 0 || std::memcmp(a + thresholds, b + thresholds, kalman - thresholds) != 0;
}
