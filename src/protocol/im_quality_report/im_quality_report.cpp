/*
 * Builds one report request and hands it back as raw bytes. The method fills the request's
 * identifiers, then the device, system and network description, then the content with the caller's
 * payload, and at last measures and serialises the whole. Nothing is kept between calls; the
 * result leaves through the two output parameters.
 */
#include "protocol/im_quality_report/im_quality_report.h"

#include <cstdlib>

#include "foundation/log/log_writer.h"
#include "protocol/im_quality_report/im_quality_report_messages.h"

namespace nskyz {
namespace av {

namespace wrapper = ::nskyz::av::im::quality::report;

IMQualityReport::IMQualityReport() = default;
IMQualityReport::~IMQualityReport() = default;

void IMQualityReport::convertToIMQualityReportData(std::string data, int reportType, unsigned int sdkAppId,
                                                   unsigned long long tinyId, int reportTime,
                                                   unsigned char** out, int& outLen) {
  // Cleared before the first check, so an early return leaves 0 here and not the caller's old
  // value.
  outLen = 0;
  if (out == nullptr) {
    KYZ_LOGE("convertToIMQualityReportData: no output pointer");
    return;
  }
  wrapper::ReqBody body;
  body.set_sdk_app_id(sdkAppId);
  body.set_tiny_id(tinyId);
  body.set_report_time(static_cast<uint32_t>(reportTime));
  body.set_seq(static_cast<uint32_t>(std::rand()));

  wrapper::DeviceInfo* device = body.mutable_common_info()->mutable_device();
  // The constant is a plain int, so it is checked against the enum's known values first; a value
  // outside them leaves the field unset. The system and network types below follow the same rule.
  if (wrapper::DeviceType_IsValid(kDeviceTypeValue)) device->set_device_type(kDeviceTypeValue);
  device->set_field_2(std::string());
  device->set_field_3(std::string());
  device->set_field_4(std::string());
  device->set_field_5(std::string());
  wrapper::SystemInfo* system = body.mutable_common_info()->mutable_system();
  if (wrapper::SystemType_IsValid(kSystemTypeValue)) system->set_system_type(kSystemTypeValue);
  system->set_field_2(std::string());
  wrapper::NetworkInfo* network = body.mutable_common_info()->mutable_network();
  if (wrapper::NetworkType_IsValid(kNetworkTypeValue)) network->set_network_type(kNetworkTypeValue);

  wrapper::ReportContent* content = body.mutable_content();
  content->set_report_type(static_cast<uint32_t>(reportType));
  content->set_data(data);

  // This size fixes both the allocation and the bound given to the serialiser, so the message must
  // not change from here on.
  const int size = body.ByteSize();
  *out = new unsigned char[static_cast<size_t>(size)];
  if (body.SerializeToArray(*out, size)) {
    outLen = size;
  } else {
    KYZ_LOGE("convertToIMQualityReportData: serialising %d bytes failed", size);
  }
}

}  // namespace av
}  // namespace nskyz
