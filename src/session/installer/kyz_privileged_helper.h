// kyz_privileged_helper.h: the installer of the virtual system-sound driver. It downloads a zip
// archive of the driver bundle over certificate-checked HTTPS, unpacks it into a fresh private
// folder, checks the bundle's signature against the publisher's key, and has the privileged
// launcher create the plug-in folder, copy the bundle there, check the installed copy and ask for
// the audio server's restart by its exact service name, each step an argument vector. The outcome
// reaches the host as room event 2001 with one of the kResult* codes.
// Threads: DownloadDriver on the engine holder's task; OnDownloadComplete on the worker task, which
// hands the installation to a thread of the installer's own. One download runs at a time.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "config/av_https_client.h"
#include "foundation/sys/xp_lock.h"
#include "session/installer/driver_installer.h"
#include "zip/kyz_unzip_archive.h"

namespace nskyz {
namespace av {

struct KYZDriverInstallSettings {
  std::string downloadUrl = "https://downloads.kyz-voice.example/driver/VIMBAudioPlugin_1_0.zip";
  std::string installFolder = "/Library/Audio/Plug-Ins/HAL/";
  // PEM public key of the bundle's publisher; empty refuses every bundle.
  std::string publisherKeyPem;
  std::string audioServiceName = "com.apple.audio.coreaudiod";
  // Where the archive and the unpacked bundle go; empty: the log writer's folder.
  std::string workFolder;
};

class KYZPrivilegedHelper : public IHttpClientSink, public IDriverInstaller {
 public:
  static constexpr int kResultDownloadFailed = 7001;
  // The archive is unreadable, or the bundle missing or its signature not valid.
  static constexpr int kResultBadBundle = 10001;
  static constexpr int kResultNoLauncher = 6003;           // no launcher, or one lacking an operation
  static constexpr int kResultLaunchRefused = 6005;        // the user cancelled the prompt
  static constexpr int kResultInstalledBundleKept = 6004;  // the unpacked bundle is still present
  static constexpr int kResultInstalledBundleGone = 6006;

  // The process's installer with the default settings, made on first use; never destroyed.
  static KYZPrivilegedHelper* GetInstance();
  explicit KYZPrivilegedHelper(const KYZDriverInstallSettings& settings);
  ~KYZPrivilegedHelper() override;

  bool CanInstallDriver() override { return m_bCanInstall; }
  // 0; a download already running is refused with a log line.
  int DownloadDriver() override;
  void OnDownloadComplete(IHttpClient* client, unsigned int error) override;

  // The folder the last archive was unpacked into (empty before one was).
  std::string StagingFolder();
  // Waits for an installation in progress to end.
  void WaitForInstall();

 private:
  void Report(int code);
  void Install(std::string bundle);
  void RemoveStaging();

  const KYZDriverInstallSettings m_oSettings;
  const bool m_bCanInstall;
  KyzUnZipArchive m_oUnzip;
  AVHttpsClient* m_pClient = nullptr;
  nskyz::av::CXPLock m_oLock;  // guards the folders and the install thread
  std::string m_sWorkFolder KYZ_GUARDED_BY(m_oLock);
  std::string m_sArchivePath KYZ_GUARDED_BY(m_oLock);
  std::string m_sStaging KYZ_GUARDED_BY(m_oLock);
  std::thread m_oInstall KYZ_GUARDED_BY(m_oLock);
  std::atomic<bool> m_bBusy{false};
};

}  // namespace av
}  // namespace nskyz
