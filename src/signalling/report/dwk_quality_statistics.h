// dwk_quality_statistics.h: where the room signalling writes into the quality statistics of the
// room session: values of the connection section (`ConnectInfo` field numbers). The reporting
// subsystem implements the statistics and registers its factory for their slot of the singleton
// registry; until it does, GetInstance fails and the writes are skipped.
// Threads: GetInstance and the writes may be made from any thread; an implementation guards its
// record with its own lock.
#pragma once

#include <cstdint>

#include "foundation/obj/av_object.h"

namespace nskyz {
namespace av {

class DWKQualityStatistics : public AVObject {
 public:
  // Connection-section fields the room signalling writes.
  static constexpr uint32_t kConnectClientIp = 5;
  static constexpr uint32_t kConnectClientPort = 6;
  static constexpr uint32_t kConnectServerIp = 7;
  static constexpr uint32_t kConnectServerPort = 8;
  static constexpr uint32_t kConnectLinkType = 21;  // 1 request channel only, 3 with the reliable-UDP sender
  static constexpr uint32_t kConnectLastCmdResult = 24;

  // The statistics with one reference for the caller; false when none are registered.
  static bool GetInstance(DWKQualityStatistics** out);

  virtual void SetConnectInfo(uint32_t field, uint64_t value) = 0;

  // Obtain the statistics, write one value and release them; nothing without statistics.
  static void SetConnectValue(uint32_t field, uint64_t value);

 protected:
  ~DWKQualityStatistics() override = default;
};

}  // namespace av
}  // namespace nskyz
