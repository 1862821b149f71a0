// client_info.h: the description of this client that the library reports to the service: operating
// system type and version, device name, processor figures and network, the device identifier and the
// host's package name. The type, device, processor and network values are the fixed values the
// service expects of this platform; the version comes from the running kernel, the device identifier
// from the machine id (hashed: the raw id never leaves the host) and the package name from the host
// executable.
// Threads: any thread; the instance is made once and never changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // 64 lower-case hexadecimal digits derived from the machine id; empty when the machine has none.
  std::string getDeviceIdentifier() const { return m_deviceIdentifier; }
  // The file name of the host's executable; empty when it cannot be read.
  std::string getPackageName() const { return m_packageName; }

  // The first three dot-separated numbers of a release text ("6.1.0-18-amd64" gives "6.1.0"); missing
  // numbers are 0.
  static std::string VersionOfRelease(const char* release);
  // The machine-id files, in the order they are tried.
  static std::vector<std::string> MachineIdFiles() { return {"/etc/machine-id", "/var/lib/dbus/machine-id"}; }
  // The device identifier of the first file holding a machine id (32 hexadecimal digits and an
  // optional line feed); empty when none does.
  static std::string DeviceIdentifierFrom(const std::vector<std::string>& idFiles);
  // HMAC-SHA256 keyed by the machine id over a text of this library, in hexadecimal: the same for
  // every run on a machine, unlike any other program's, and not to be turned back into the id.
  static std::string DeviceIdentifierOf(const std::string& machineId);
  // The last part of a path ("/usr/bin/game" gives "game").
  static std::string BaseName(const std::string& path);

 private:
  ClientInfo();

  const std::string m_osVersion;
  const std::string m_deviceIdentifier;
  const std::string m_packageName;
};
