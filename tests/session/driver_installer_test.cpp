// The system-sound driver installer, started by the engine holder's system-audio hook while the
// engine has no system-sound device, against the loopback HTTPS service serving the archive: each
// outcome once as room event 2001, the bundle checked against the publisher's key (openssl signs the
// test bundles), nothing written outside the private folder, no shell, and the audio server's
// restart asked for by its exact name only after the installed copy checked out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/mainthread/main_thread_help.h"
#include "platform/http/url_settings.h"
#include "platform/privileged/privileged_launcher.h"
#include "session/holder/pyxo_singleton_helper.h"
#include "session/installer/bundle_signature.h"
#include "session/installer/kyz_privileged_helper.h"
#include "session/support/holder_fixture.h"
#include "session/support/recording_engine.h"
#include "support/command_output.h"
#include "support/log_file_capture.h"
#include "support/sched_test_support.h"
#include "tools/testservice/app/https_server.h"

namespace {

using kyzplat::PrivilegedLauncher;
using nskyz::av::KYZDriverInstallSettings;
using nskyz::av::KYZPrivilegedHelper;
using nskyz::testservice::HttpAnswer;
using nskyz::testservice::HttpsServer;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class DriverInstaller : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nskyz::av::MainThreadHelp::GetInstance()->Init();
    char tmpl[] = "/tmp/kyz_driver_keys_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    s_keys = tmpl;
    for (const char* name : {"publisher", "foreign"}) {
      const std::string key = s_keys + "/" + name + ".pem";
      ASSERT_EQ(0, kyz_test::RunCommand(
                       "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + key +
                       " 2>/dev/null && openssl pkey -in " + key + " -pubout -out " + key + ".pub")
                       .exitCode);
    }
  }
  static void TearDownTestSuite() { kyz_test::RunCommand("rm -rf '" + s_keys + "'"); }

  DriverInstaller() {
    kyz_test::RecordingEngine::Install(&engine);
    PrivilegedLauncher::SetAuthoriser(PrivilegedLauncher::Authoriser());
    PrivilegedLauncher::ClearRestartRequests();
    server.AddListener(HttpsServer::kTrusted);
    server.Start();
    nskyz::platform::UrlSettings::SetTrustedRootsPem(server.RootPem());
    work = log.Root() + "/work/";
    mkdir(work.c_str(), 0700);
    settings.downloadUrl = "https://" + server.HostPort() + "/driver/VIMBAudioPlugin_1_0.zip";
    settings.installFolder = log.Root() + "/Library/Audio/Plug-Ins/HAL/";
    settings.publisherKeyPem = ReadAll(s_keys + "/publisher.pem.pub");
    settings.workFolder = work;
    holder->AsynInitPyxo();
    kyz_test::DrainHolder(holder.get());
  }
  ~DriverInstaller() override {
    holder->SetDriverInstaller(nullptr);
    holder.reset();
    delete installer;
    installer = nullptr;
    kyz_test::SettleMainAndWorker();
    server.Stop();
    nskyz::platform::UrlSettings::SetTrustedRootsPem("");
    PrivilegedLauncher::SetAuthoriser(PrivilegedLauncher::Authoriser());
    kyz_test::RecordingEngine::Install(nullptr);
  }

  // Serves an archive of that kind (make_driver.py), signed with the named key.
  void Serve(const std::string& kind, const std::string& key = "publisher") {
    const std::string zip = log.Root() + "/served.zip";
    ASSERT_EQ(0, kyz_test::RunCommand(std::string(KYZ_PYTHON3) + " " KYZ_TEST_DATA_DIR "/make_driver.py " +
                                      zip + " " + s_keys + "/" + key + ".pem " + kind)
                     .exitCode);
    server.SetAnswer("/driver/VIMBAudioPlugin_1_0.zip", HttpAnswer::Respond(200, ReadAll(zip)));
  }
  // Switches system-sound capture on while the engine lacks the device; the event it ends in.
  std::pair<int, int> Run() {
    if (!installer) installer = new KYZPrivilegedHelper(settings);
    holder->SetDriverInstaller(installer);
    engine.Answer("CPYXOEngieStatInterface.CheckAudioHookIsEnable", 0);
    const size_t before = context.Events().size();
    holder->EnableSystemAudioHook(true);
    EXPECT_TRUE(context.WaitEvents(before + 1));
    installer->WaitForInstall();
    const std::vector<std::pair<int, int>> events = context.Events();
    EXPECT_EQ(before + 1, events.size());
    return events.empty() ? std::make_pair(0, 0) : events.back();
  }
  std::string Installed() { return settings.installFolder + "VIMBAudioPlugin.driver/Contents/Info.plist"; }

  static std::string s_keys;
  kyz_test::LogFileCapture log{"session_driver"};
  kyz_test::ContextRecorder context;
  kyz_test::RecordingEngine engine;
  kyz_test::HolderPtr holder = kyz_test::MakeHolder(kyz_test::RecordingEngine::Entries());
  HttpsServer server;
  KYZDriverInstallSettings settings;
  KYZPrivilegedHelper* installer = nullptr;
  std::string work;
};

std::string DriverInstaller::s_keys;

TEST_F(DriverInstaller, InstallsAVerifiedBundleAndRestartsTheAudioServerByName) {
  Serve("good");
  EXPECT_EQ(std::make_pair(2001, 6004), Run());
  EXPECT_TRUE(Exists(Installed()));
  EXPECT_EQ(std::vector<std::string>{"com.apple.audio.coreaudiod"}, PrivilegedLauncher::RestartRequests());
  EXPECT_TRUE(
      engine.Matching("CPYXOEngieStatInterface.EnableSystemAudioHook").empty());  // not enabled meanwhile
  EXPECT_NE(std::string::npos, log.Text().find("start DownloadDriver"));
}

TEST_F(DriverInstaller, FailuresBeforeTheLauncherInstallNothing) {
  struct Case {
    const char* kind;  // null: the server answers 404
    const char* key;
    int code;
  } cases[] = {{nullptr, "publisher", 7001},     {"notzip", "publisher", 10001},
               {"nobundle", "publisher", 10001}, {"tampered", "publisher", 10001},
               {"good", "foreign", 10001},       {"unsigned", "publisher", 10001},
               {"slip", "publisher", 10001}};
  for (const Case& c : cases) {
    if (!c.kind) {
      server.SetAnswer("/driver/VIMBAudioPlugin_1_0.zip", HttpAnswer::Respond(404, "gone"));
    } else if (std::string(c.kind) == "notzip") {
      server.SetAnswer("/driver/VIMBAudioPlugin_1_0.zip", HttpAnswer::Respond(200, "not a zip archive"));
    } else {
      Serve(c.kind, c.key);
    }
    EXPECT_EQ(std::make_pair(2001, c.code), Run()) << (c.kind ? c.kind : "404") << " " << c.key;
    EXPECT_FALSE(Exists(settings.installFolder)) << (c.kind ? c.kind : "404");
  }
  EXPECT_TRUE(PrivilegedLauncher::RestartRequests().empty());
  EXPECT_FALSE(Exists(log.Root() + "/escaped.txt"));
  EXPECT_FALSE(Exists(work + "../escaped.txt"));
  EXPECT_NE(std::string::npos, log.Text().find("VIMBAudioPlugin.driver file not exit"));
}

TEST_F(DriverInstaller, LauncherOutcomes) {
  Serve("good");
  struct Case {
    bool available;
    bool grant;
    const char* missing;
    int code;
  } cases[] = {{false, true, nullptr, 6003},
               {true, true, PrivilegedLauncher::kOpSetSteps, 6003},
               {true, true, PrivilegedLauncher::kOpSetPrompt, 6003},
               {true, true, PrivilegedLauncher::kOpLaunch, 6003},
               {true, true, PrivilegedLauncher::kOpWaitForExit, 6003},
               {true, true, PrivilegedLauncher::kOpReadOutput, 6003},
               {true, false, nullptr, 6005}};
  installer = new KYZPrivilegedHelper(settings);  // made while the launcher is available
  for (const Case& c : cases) {
    PrivilegedLauncher::Authoriser a;
    a.available = c.available;
    a.grant = c.grant;
    if (c.missing) a.missing.insert(c.missing);
    PrivilegedLauncher::SetAuthoriser(a);
    EXPECT_EQ(std::make_pair(2001, c.code), Run()) << (c.missing ? c.missing : "") << c.available << c.grant;
  }
  // A refused or broken launch never asks for the restart; WaitForExit and ReadOutput come after the
  // launch, so those two cases ran the steps.
  EXPECT_EQ(2u, PrivilegedLauncher::RestartRequests().size());
}

TEST_F(DriverInstaller, ABundleGoneDuringThePromptIsReported6006) {
  Serve("good");
  PrivilegedLauncher::Authoriser a;
  installer = new KYZPrivilegedHelper(settings);
  a.onPrompt = [this] {
    kyz_test::RunCommand("rm -rf '" + installer->StagingFolder() + "/VIMBAudioPlugin.driver'");
  };
  PrivilegedLauncher::SetAuthoriser(a);
  EXPECT_EQ(std::make_pair(2001, 6006), Run());
  EXPECT_FALSE(Exists(Installed()));
  EXPECT_TRUE(PrivilegedLauncher::RestartRequests().empty());
  EXPECT_NE(std::string::npos, log.Text().find("driver install: "));
}

TEST_F(DriverInstaller, ACopySwappedAfterTheCheckIsCaughtBeforeTheRestart) {
  Serve("good");
  installer = new KYZPrivilegedHelper(settings);
  PrivilegedLauncher::Authoriser a;
  // While the user reads the prompt, another process changes the checked bundle.
  a.onPrompt = [this] {
    std::ofstream(installer->StagingFolder() + "/VIMBAudioPlugin.driver/Contents/Info.plist") << "swapped";
  };
  PrivilegedLauncher::SetAuthoriser(a);
  EXPECT_EQ(std::make_pair(2001, 10001), Run());
  EXPECT_FALSE(Exists(settings.installFolder + "VIMBAudioPlugin.driver"));
  EXPECT_TRUE(PrivilegedLauncher::RestartRequests().empty());
}

TEST_F(DriverInstaller, AWorkFolderWithQuoteAndSemicolonCopiesExactlyThatBundle) {
  Serve("good");
  settings.workFolder = log.Root() + "/it's; touch kyz_pwned; '/";
  mkdir(settings.workFolder.c_str(), 0700);
  settings.installFolder = log.Root() + "/dest 'x'; y/";
  EXPECT_EQ(std::make_pair(2001, 6004), Run());
  EXPECT_TRUE(Exists(Installed()));
  EXPECT_FALSE(Exists(log.Root() + "/kyz_pwned"));
  EXPECT_FALSE(Exists("kyz_pwned"));
}

TEST_F(DriverInstaller, ASecondDownloadWhileOneRunsIsRefused) {
  Serve("good");
  const std::string body = ReadAll(log.Root() + "/served.zip");
  HttpAnswer slow = HttpAnswer::Respond(200, body);
  slow.delayMs = 300;
  server.SetAnswer("/driver/VIMBAudioPlugin_1_0.zip", slow);
  installer = new KYZPrivilegedHelper(settings);
  EXPECT_EQ(0, installer->DownloadDriver());
  EXPECT_EQ(0, installer->DownloadDriver());
  ASSERT_TRUE(context.WaitEvents(1));
  installer->WaitForInstall();
  EXPECT_EQ(1u, server.RequestCount());
  EXPECT_EQ(1u, context.Events().size());
  EXPECT_NE(std::string::npos, log.Text().find("DownloadDriver refused: a download is running"));
  // Once it ended, the next download deletes the previous archive and unpacked bundle first.
  const std::string staging = installer->StagingFolder();
  ASSERT_TRUE(Exists(staging));
  EXPECT_EQ(std::make_pair(2001, 6004), Run());
  EXPECT_FALSE(Exists(staging));
}

TEST_F(DriverInstaller, WithoutALauncherTheHookIsSwitchedOnInstead) {
  PrivilegedLauncher::Authoriser a;
  a.available = false;
  PrivilegedLauncher::SetAuthoriser(a);
  installer = new KYZPrivilegedHelper(settings);
  EXPECT_FALSE(installer->CanInstallDriver());
  holder->SetDriverInstaller(installer);
  engine.Answer("CPYXOEngieStatInterface.EnableSystemAudioHook", 0);
  holder->EnableSystemAudioHook(true);
  ASSERT_TRUE(context.WaitEvents(1));
  EXPECT_EQ(std::make_pair(2001, 0), context.Events()[0]);
  EXPECT_EQ(0u, server.RequestCount());
}

TEST(BundleSignature, ManifestMatchesSha256sum) {
  kyz_test::LogFileCapture log("session_manifest");
  const std::string b = log.Root() + "/b";
  ASSERT_EQ(0,
            kyz_test::RunCommand("mkdir -p " + b + "/Contents/_CodeSignature " + b +
                                 "/Contents/z && echo one > " + b + "/Contents/a.txt && echo two > " + b +
                                 "/Contents/z/B.txt && echo s > " + b + "/Contents/_CodeSignature/signature")
                .exitCode);
  std::string manifest;
  ASSERT_TRUE(nskyz::av::BuildBundleManifest(b, &manifest));
  const kyz_test::CommandResult sums = kyz_test::RunCommand(
      "cd " + b +
      " && find . -type f ! -path ./Contents/_CodeSignature/signature | sed 's|^\\./||' | LC_ALL=C sort | "
      "xargs sha256sum");
  EXPECT_EQ(sums.out, manifest);
  ASSERT_EQ(0, symlink("/etc/passwd", (b + "/Contents/link").c_str()));
  EXPECT_FALSE(nskyz::av::BuildBundleManifest(b, &manifest));
}

}  // namespace
