// av_basic_info_record.h: the basic-info record of the node timing records: who this client is.
// Threads: a plain record, copied by value.
#pragma once

#include <cstdint>
#include <string>

namespace nskyz {
namespace av {

class AVBasicInfoRecord {
 public:
  struct tagBasicInfo {
    std::string sdkVersionText;
    uint32_t sdkVersion = 0;
    std::string deviceName;
    std::string osVersion;
    int32_t cpuCount = 0;
    uint32_t sdkAppId = 0;
    int32_t app_id_at3rd = 0;
    int32_t accountType = 0;
    std::string identifier;
    uint64_t tinyId = 0;
    std::string osType;
    std::string deviceIdentifier;
    std::string packageName;
  };
};

}  // namespace av
}  // namespace nskyz
