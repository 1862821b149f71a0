// im_quality_report.h: wraps a serialised quality or node report into the request body that the
// application server takes.
// Threads: holds no state; the HTTP channel creates one per request on its own thread.
#pragma once

#include <string>

namespace nskyz {
namespace av {

class IMQualityReport {
 public:
  static constexpr int kDeviceTypeValue = 2;   // DeviceType written in every request
  static constexpr int kSystemTypeValue = 2;   // SystemType written in every request
  static constexpr int kNetworkTypeValue = 5;  // NetworkType written in every request

  IMQualityReport();
  virtual ~IMQualityReport();

  // Builds the request body around `data` (reportType 1 quality report, 2 node report) and
  // serialises it into a new array of exactly its size. *out receives the array in every case and
  // the caller frees it with delete[]; outLen receives its length, or 0 when serialising failed.
  void convertToIMQualityReportData(std::string data, int reportType, unsigned int sdkAppId,
                                    unsigned long long tinyId, int reportTime, unsigned char** out,
                                    int& outLen);
};

}  // namespace av
}  // namespace nskyz
