/*
 * Logs one error line when the shared string buffer refuses an oversized request or its realloc
 * fails; both functions only report, and the buffer code then returns false with its content kept.
 */
#include "foundation/str/xp_capacity.h"

#include <cinttypes>

#include "foundation/sys/xp_syslog.h"

namespace nskyz {
namespace av {
namespace xp {
namespace detail {

void ReportRefusedRequest(uint64_t units, uint64_t limit) {
  XP_SYSLOG(esyslog_error, "xpstr", "string request of %" PRIu64 " units refused (limit %" PRIu64 ")", units,
            limit);
}

void ReportFailedAllocation(uint64_t units) {
  XP_SYSLOG(esyslog_error, "xpstr", "string buffer of %" PRIu64 " units could not be allocated", units);
}

}  // namespace detail
}  // namespace xp
}  // namespace av
}  // namespace nskyz
