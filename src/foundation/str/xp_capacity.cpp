#include "foundation/str/xp_capacity.h"

#include "foundation/sys/xp_syslog.h"

namespace nskyz {
namespace av {
namespace xp {
namespace detail {

void ReportRefusedRequest(uint64_t units, uint64_t limit) {
  xpsyslog(esyslog_error, "xpstr", __LINE__, "string request of %llu units refused (limit %llu)",
           static_cast<unsigned long long>(units), static_cast<unsigned long long>(limit));
}

void ReportFailedAllocation(uint64_t units) {
  xpsyslog(esyslog_error, "xpstr", __LINE__, "string buffer of %llu units could not be allocated",
           static_cast<unsigned long long>(units));
}

}  // namespace detail
}  // namespace xp
}  // namespace av
}  // namespace nskyz
