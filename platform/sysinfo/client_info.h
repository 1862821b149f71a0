// client_info.h: the description of this client that the library reports to the service: operating
// system type and version, device name, processor figures and network. The type, device, processor
// and network values are the fixed values the service expects of this platform; the version comes
// from the running kernel.
// Threads: any thread; the instance is made once and never changes.
#pragma once

#include <cstdint>
#include <string>

class ClientInfo {
 public:
  // The network the client reports: its type and access-point name.
  struct NetworkInfo {
    int type;
    std::string name;
  };

  static constexpr const char* kOSType = "Mac";
  static constexpr uint32_t kOSTypeCode = 4;
  static constexpr int kNetworkType = 1;
  static constexpr const char* kNetworkName = "AP_WIFI";
  static constexpr const char* kDeviceName = "Mac_Device";
  static constexpr int kChipArch = 4;
  static constexpr int kCpuNumber = 1;
  static constexpr int kCpuFreq = 0;

  static ClientInfo* GetInstance();

  uint32_t getOSType() const { return kOSTypeCode; }
  std::string getOSTypeString() const { return kOSType; }
  // "major.minor.patch" of the operating system release.
  std::string getOSVersion() const { return m_osVersion; }
  std::string getDeviceName() const { return kDeviceName; }
  int getChipArch() const { return kChipArch; }
  int getCpuNumber() const { return kCpuNumber; }
  int getCpuFreq() const { return kCpuFreq; }
  NetworkInfo getNetworkInfo() const { return NetworkInfo{kNetworkType, kNetworkName}; }

  // The first three dot-separated numbers of a release text ("6.1.0-18-amd64" gives "6.1.0"); missing
  // numbers are 0.
  static std::string VersionOfRelease(const char* release);

 private:
  ClientInfo();

  const std::string m_osVersion;
};
