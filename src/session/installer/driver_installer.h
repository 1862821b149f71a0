// driver_installer.h: what the engine holder asks of the system-sound driver installer when the host
// switches system-sound capture on and the virtual device is missing.
// Threads: called on the engine holder's task.
#pragma once

namespace nskyz {
namespace av {

class IDriverInstaller {
 public:
  // Whether a privileged launcher is available to install the driver.
  virtual bool CanInstallDriver() = 0;
  // Starts the download and installation; the outcome reaches the host as room event 2001. 0.
  virtual int DownloadDriver() = 0;

 protected:
  virtual ~IDriverInstaller() = default;
};

}  // namespace av
}  // namespace nskyz
