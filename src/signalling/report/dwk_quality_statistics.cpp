#include "signalling/report/dwk_quality_statistics.h"

#include "foundation/obj/av_scope_ptr.h"
#include "foundation/singleton/singleton_object_manager.h"

namespace nskyz {
namespace av {

bool DWKQualityStatistics::GetInstance(DWKQualityStatistics** out) {
  if (out == nullptr || !SingletonObjectManager::IsValid()) return false;
  AVObject* obj = nullptr;
  if (!SingletonObjectManager::instance()->GetObject(SingletonObjectManager::kDWKQualityStatistics, &obj)) {
    return false;
  }
  *out = static_cast<DWKQualityStatistics*>(obj);
  return true;
}

void DWKQualityStatistics::SetConnectValue(uint32_t field, uint64_t value) {
  DWKQualityStatistics* raw = nullptr;
  if (!GetInstance(&raw)) return;
  AVScopePtr<DWKQualityStatistics> stats;
  stats.Attach(raw);
  stats->SetConnectInfo(field, value);
}

}  // namespace av
}  // namespace nskyz
