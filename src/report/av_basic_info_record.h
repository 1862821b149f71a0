// av_basic_info_record.h: the basic-info record: the library and the device, as the node report sends
// them with every report. One process-wide record.
// Threads: any; m_lock guards the record.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sys/xp_lock.h"

namespace nskyz {
namespace av {

class AVBasicInfoRecord {
 public:
  struct tagBasicInfo {
    tagBasicInfo();
    std::string sdkversion;
    int sdkversionI = 0;  // the version number
    std::string devicename;
    int ostype;  // the operating-system type code
    std::string osversion;
    int cpuscore = 0;  // number of processors
    int sdkappid = 0;
    int appid3rd = 0;     // the external app id text as a number
    int accounttype = 0;  // the account type text as a number
    std::string identifierstr;
    unsigned long long tinyid = 0;
    std::string hardware;  // the operating-system type text
    std::string device_identifier;
    std::string package_name;
  };

  // Created on first use, never destroyed.
  static AVBasicInfoRecord* GetInstance();

  tagBasicInfo GetBasicInfo();
  void SetBasicInfo(tagBasicInfo info);
  void ResetBasicInfo();
  // Logs the given record (not the stored one).
  static void PrintBasicInfo(tagBasicInfo& info, std::string prefix);

 private:
  AVBasicInfoRecord() = default;

  CXPLock m_lock;  // guards m_info
  tagBasicInfo m_info;
};

}  // namespace av
}  // namespace nskyz
