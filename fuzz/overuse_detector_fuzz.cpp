// The over-use detector and the bandwidth estimator fed arbitrary sizes and times: every step of
// 13 input bytes is one packet (size, time stamp and arrival changes, signed), or, by its flag
// byte, a region, a flag change, a threshold or a periodic update. Nothing may crash, and the
// estimate stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "signalling/bwe/band_estimator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 13 * 4096) return 0;
  AVREST::OveruseDetector detector{AVREST::OverUseDetectorOptions()};
  CBandEstimator estimator(5000);
  int64_t tsMs = 1000;
  uint32_t ts90 = 0;
  int64_t arrival = 5000;
  uint32_t now = 5000;
  for (size_t i = 0; i + 13 <= size; i += 13) {
    const uint8_t* s = data + i;
    uint16_t bytes;
    int32_t dts;
    int32_t darr;
    memcpy(&bytes, s + 1, 2);
    memcpy(&dts, s + 3, 4);
    memcpy(&darr, s + 7, 4);
    switch (s[0] & 0x07) {
      case 0:
        detector.SetRateControlRegion(static_cast<AVREST::RateControlRegion>(s[1] % 5));
        break;
      case 1:
        detector.SetMedianAndTimeAndScaleAbility(s[1] & 1, s[1] & 2, s[1] & 4);
        estimator.SetMedianAndTimeAndScaleFlag(s[1] & 1, s[1] & 2, s[1] & 4);
        break;
      case 2:
        estimator.SetOverUseInitialThreshold(static_cast<double>(dts) / 100.0);
        estimator.UpdateRtt(static_cast<uint32_t>(darr));
        break;
      case 3:
        now += static_cast<uint32_t>(darr) & 0xFFFFF;
        estimator.Process(now);
        break;
      default:
        tsMs += dts;
        ts90 += static_cast<uint32_t>(dts) * 90u;
        arrival += darr;
        detector.Update(bytes, (s[0] & 0x08) ? -1 : tsMs, ts90, arrival);
        now += static_cast<uint32_t>(darr) & 0xFFFF;
        estimator.OnRecvPacket(bytes | (uint32_t{s[11]} << 16), static_cast<uint32_t>(tsMs), now);
        break;
    }
    const uint32_t estimate = estimator.LatestEstimateBW();
    if (estimate != 0 && (estimate < 5000 || estimate > AVREST::RemoteRateControl::kDefaultMaxBitRate)) {
      __builtin_trap();
    }
  }
  (void)detector.State();
  return 0;
}
