/*
 * Writes single connection values into the registered statistics, looked up afresh for each write
 * and skipped when the lookup fails.
 */
#include "signalling/report/dwk_quality_statistics.h"

#include "foundation/obj/av_scope_ptr.h"
#include "signalling/report/report_slot.h"

namespace nskyz {
namespace av {

bool DWKQualityStatistics::GetInstance(DWKQualityStatistics** out) {
  return GetReportResident(SingletonObjectManager::kDWKQualityStatistics, out);
}

void DWKQualityStatistics::SetConnectValue(uint32_t field, uint64_t value) {
  DWKQualityStatistics* raw = nullptr;
  if (!GetInstance(&raw)) return;
  AVScopePtr<DWKQualityStatistics> stats;
  // Takes over the reference from GetInstance and releases it on return.
  stats.Attach(raw);
  stats->SetConnectInfo(field, value);
}

}  // namespace av
}  // namespace nskyz
