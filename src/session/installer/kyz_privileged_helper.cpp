#include "session/installer/kyz_privileged_helper.h"

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "foundation/log/log_writer.h"
#include "platform/privileged/privileged_launcher.h"
#include "session/base/av_context_services.h"
#include "session/installer/bundle_signature.h"

namespace nskyz {
namespace av {

namespace {

constexpr int kDriverEvent = 2001;
constexpr const char* kArchiveName = "VIMBAudioPlugin.zip";
constexpr const char* kBundleName = "VIMBAudioPlugin.driver";
constexpr const char* kPrompt =
    "If you need to share computer sound, please enter your computer password to install the audio driver, "
    "and "
    "restart the audio player software.";

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes a file or a folder with everything in it, without following links.
void RemoveTree(const std::string& path) {
  if (Exists(path)) nftw(path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

KYZPrivilegedHelper* KYZPrivilegedHelper::GetInstance() {
  static KYZPrivilegedHelper* instance = new KYZPrivilegedHelper(KYZDriverInstallSettings());
  return instance;
}

KYZPrivilegedHelper::KYZPrivilegedHelper(const KYZDriverInstallSettings& settings)
    : m_oSettings(settings), m_bCanInstall(kyzplat::PrivilegedLauncher::GetAuthoriser().available) {
  if (av_create_httpsclient(&m_pClient)) m_pClient->SetSink(this);
}

KYZPrivilegedHelper::~KYZPrivilegedHelper() {
  if (m_pClient) {
    m_pClient->CancelDownload();
    m_pClient->SetSink(nullptr);
    m_pClient->Release();
  }
  WaitForInstall();
}

void KYZPrivilegedHelper::Report(int code) {
  KYZ_LOGI("driver install result %d", code);
  m_bBusy.store(false);
  PostContextRoomEvent(kDriverEvent, code);
}

int KYZPrivilegedHelper::DownloadDriver() {
  if (m_bBusy.exchange(true)) {
    KYZ_LOGE("DownloadDriver refused: a download is running");
    return 0;
  }
  KYZ_LOGI("start DownloadDriver");
  WaitForInstall();
  std::string archive;
  {
    nskyz::av::CXPLockGuard hold(m_oLock);
    if (m_sWorkFolder.empty()) {
      m_sWorkFolder =
          m_oSettings.workFolder.empty() ? LogWriter::GetInstance()->GetLogFileDir() : m_oSettings.workFolder;
      m_sWorkFolder = WithSlash(m_sWorkFolder);
    }
    m_sArchivePath = m_sWorkFolder + kArchiveName;
    archive = m_sArchivePath;
  }
  ::remove(archive.c_str());
  RemoveStaging();
  if (!m_pClient || !m_pClient->DownloadToFile(xp::strutf8(m_oSettings.downloadUrl.c_str()),
                                               xp::strutf8(archive.c_str()), nullptr)) {
    Report(kResultDownloadFailed);
  }
  return 0;
}

void KYZPrivilegedHelper::RemoveStaging() {
  std::string staging;
  {
    nskyz::av::CXPLockGuard hold(m_oLock);
    staging.swap(m_sStaging);
  }
  if (!staging.empty()) RemoveTree(staging);
}

std::string KYZPrivilegedHelper::StagingFolder() {
  nskyz::av::CXPLockGuard hold(m_oLock);
  return m_sStaging;
}

void KYZPrivilegedHelper::WaitForInstall() {
  std::thread install;
  {
    nskyz::av::CXPLockGuard hold(m_oLock);
    install.swap(m_oInstall);
  }
  if (install.joinable()) install.join();
}

void KYZPrivilegedHelper::OnDownloadComplete(IHttpClient*, unsigned int error) {
  if (error != 0) {
    Report(kResultDownloadFailed);
    return;
  }
  std::string archive;
  std::string work;
  {
    nskyz::av::CXPLockGuard hold(m_oLock);
    archive = m_sArchivePath;
    work = m_sWorkFolder;
  }
  if (!m_oUnzip.OpenUnzipFile(archive)) {
    Report(kResultBadBundle);
    return;
  }
  // A fresh private folder, so that nothing already in the work folder is taken for the bundle.
  std::vector<char> tmpl(work.begin(), work.end());
  const std::string suffix = "VIMBAudioPlugin.XXXXXX";
  tmpl.insert(tmpl.end(), suffix.begin(), suffix.end());
  tmpl.push_back('\0');
  if (!mkdtemp(tmpl.data())) {
    m_oUnzip.CloseUnzipFile();
    Report(kResultBadBundle);
    return;
  }
  const std::string staging = tmpl.data();
  {
    nskyz::av::CXPLockGuard hold(m_oLock);
    m_sStaging = staging;
  }
  const bool unpacked = m_oUnzip.UpzipFileToFile(staging, true);
  m_oUnzip.CloseUnzipFile();
  const std::string bundle = staging + "/" + kBundleName;
  if (!unpacked || !Exists(bundle)) {
    KYZ_LOGE("driver_path_bundle :%s file not exit", bundle.c_str());
    Report(kResultBadBundle);
    return;
  }
  if (!VerifyBundleSignature(bundle, m_oSettings.publisherKeyPem)) {
    Report(kResultBadBundle);
    return;
  }
  nskyz::av::CXPLockGuard hold(m_oLock);
  m_oInstall = std::thread(&KYZPrivilegedHelper::Install, this, bundle);
}

void KYZPrivilegedHelper::Install(std::string bundle) {
  using kyzplat::PrivilegedLauncher;
  using kyzplat::PrivilegedStep;
  std::unique_ptr<PrivilegedLauncher> launcher = PrivilegedLauncher::Create();
  if (!launcher) {
    KYZ_LOGE("driver install: no privileged launcher");
    Report(kResultNoLauncher);
    return;
  }
  std::string dest = m_oSettings.installFolder;
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
  const std::string installed = dest + "/" + kBundleName;
  const std::string key = m_oSettings.publisherKeyPem;
  std::vector<PrivilegedStep> steps(4);
  steps[0].argv = {"/bin/mkdir", "-p", dest};
  steps[0].what = "create the plug-in folder";
  steps[1].argv = {"/bin/cp", "-R", bundle, dest + "/"};
  steps[1].what = "copy the bundle";
  // The copy is checked where it was installed, before the audio server loads it.
  steps[2].kind = PrivilegedStep::kCheck;
  steps[2].check = [installed, key] {
    if (VerifyBundleSignature(installed, key)) return true;
    RemoveTree(installed);
    return false;
  };
  steps[2].what = "check the installed bundle";
  steps[3].kind = PrivilegedStep::kRestartService;
  steps[3].service = m_oSettings.audioServiceName;
  steps[3].what = "restart the audio server";
  if (!launcher->SetSteps(steps)) {
    KYZ_LOGE("driver install: the launcher cannot take the steps");
    Report(kResultNoLauncher);
    return;
  }
  if (!launcher->SetPrompt(kPrompt)) {
    KYZ_LOGE("driver install: the launcher cannot set the prompt");
    Report(kResultNoLauncher);
    return;
  }
  bool launched = false;
  const int status = launcher->Launch(&launched);
  if (!launched) {
    KYZ_LOGE("driver install: the launcher cannot launch");
    Report(kResultNoLauncher);
    return;
  }
  if (status != PrivilegedLauncher::kLaunchOk) {
    KYZ_LOGE("driver install: launch status %d", status);
    Report(kResultLaunchRefused);
    return;
  }
  int exitStatus = -1;
  if (!launcher->WaitForExit(&exitStatus)) {
    KYZ_LOGE("driver install: the launcher cannot wait for the command");
    Report(kResultNoLauncher);
    return;
  }
  std::string output;
  if (!launcher->ReadOutput(&output)) {
    KYZ_LOGE("driver install: the command's output cannot be read");
    Report(kResultNoLauncher);
    return;
  }
  if (!output.empty()) KYZ_LOGI("driver install: %s", output.c_str());
  if (exitStatus == 3) {
    Report(kResultBadBundle);  // the installed copy did not verify and was removed
    return;
  }
  Report(Exists(bundle) ? kResultInstalledBundleKept : kResultInstalledBundleGone);
}

}  // namespace av
}  // namespace nskyz
