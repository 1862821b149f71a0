/*
 * Looks up the registered two-second report through the shared slot helper, reference included.
 */
#include "signalling/report/two_second_report.h"

#include "signalling/report/report_slot.h"

namespace nskyz {
namespace av {

bool TwoSecondReport::GetInstance(TwoSecondReport** out) {
  return GetReportResident(SingletonObjectManager::kTwoSecondReport, out);
}

}  // namespace av
}  // namespace nskyz
