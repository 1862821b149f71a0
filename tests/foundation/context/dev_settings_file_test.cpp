/*
 * Checks that settings text is applied line by line to the shared settings store, with known keys
 * and well-formed values let in and the rest refused with a note. The second test goes through the
 * environment variable that names the file and shows which files are ignored. Clean brackets both
 * tests, because the store and the environment outlive them.
 */
#include "foundation/context/dev_settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/context/user_config_manager.h"

namespace {

using nskyz::av::ApplyDevSettings;
using nskyz::av::LoadDevSettingsFromEnvironment;
using nskyz::av::UserConfigManager;

// Every key that a test here sets or tries to set belongs in this list; one left out would keep
// its value for the tests that run later.
const char* const kTouched[] = {"Host.Default.App",       "Host.Default.Asr", "Host.SG.Speech",
                                "Asr.Port.DefaultRegion", "PttStream.Port",   "Made.Up"};

struct Clean {
  Clean() { Clear(); }
  ~Clean() {
    Clear();
    unsetenv(nskyz::av::kDevSettingsFileVariable);
  }
  static void Clear() {
    for (const char* key : kTouched) UserConfigManager::GetInstance()->ClearValue(key);
  }
};

// Each default stands for a missing key: "unset" for texts, -1 for numbers. The refused port -5
// differs from -1, so it would be noticed if it were stored.
std::string Text(const char* key) { return UserConfigManager::GetInstance()->GetValue(key, "unset"); }
int32_t Number(const char* key) { return UserConfigManager::GetInstance()->GetValue(std::string(key), -1); }

TEST(DevSettingsFile, KnownKeysAreAppliedAndEverythingElseIsLeftOutWithANote) {
  Clean clean;
  std::vector<std::string> notes;
  const std::string text =
      "# written by the loopback service\n"
      "Host.Default.App=127.0.0.1:4443\r\n"
      "  Host.Default.Asr = 127.0.0.1  \n"
      "\n"
      "Asr.Port.DefaultRegion=40001\n"
      "Made.Up=1\n"
      "no equals sign here\n"
      "Host.SG.Speech=evil.example/path?x=1\n"
      "PttStream.Port=70000\n"
      "PttStream.Port=-5\n";
  EXPECT_EQ(ApplyDevSettings(text, UserConfigManager::GetInstance(), &notes), 3u);
  EXPECT_EQ(Text("Host.Default.App"), "127.0.0.1:4443");
  EXPECT_EQ(Text("Host.Default.Asr"), "127.0.0.1");
  EXPECT_EQ(Number("Asr.Port.DefaultRegion"), 40001);
  // Nothing of the refused lines reached the store.
  EXPECT_EQ(Text("Made.Up"), "unset");
  EXPECT_EQ(Text("Host.SG.Speech"), "unset");
  EXPECT_EQ(Number("PttStream.Port"), -1);
  ASSERT_EQ(notes.size(), 5u);
  EXPECT_NE(notes[0].find("line 6: unknown key \"Made.Up\""), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("line 7: no '='"), std::string::npos) << notes[1];
  EXPECT_NE(notes[2].find("Host.SG.Speech is no host[:port]"), std::string::npos) << notes[2];
  EXPECT_NE(notes[3].find("PttStream.Port is no port"), std::string::npos) << notes[3];
}

TEST(DevSettingsFile, TheEnvironmentsFileIsReadOnlyWhenItIsASmallRegularFile) {
  Clean clean;
  char dir[] = "/tmp/kyz-devsettings.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string good = std::string(dir) + "/good.txt";
  const std::string big = std::string(dir) + "/big.txt";
  const std::string fifo = std::string(dir) + "/fifo";
  FILE* f = std::fopen(good.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("Host.Default.App=127.0.0.1:5000\nPttStream.Port=5001\n", f);
  std::fclose(f);
  f = std::fopen(big.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // A valid setting comes first, so reading even the start of this file would show. The padding is
  // comment lines up to at least the limit, and with the setting on top the file exceeds it; size
  // is thus the only reason to refuse it.
  std::fputs("Host.Default.Asr=127.0.0.1\n", f);
  for (size_t i = 0; i < nskyz::av::kMaxDevSettingsFileBytes; i += 10) std::fputs("#########\n", f);
  std::fclose(f);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // No variable: nothing.
  unsetenv(nskyz::av::kDevSettingsFileVariable);
  LoadDevSettingsFromEnvironment(UserConfigManager::GetInstance());
  EXPECT_EQ(Text("Host.Default.App"), "unset");
  // Too large, a FIFO without a writer (must not block), a missing file: ignored.
  for (const std::string& path : {big, fifo, std::string(dir) + "/missing"}) {
    setenv(nskyz::av::kDevSettingsFileVariable, path.c_str(), 1);
    LoadDevSettingsFromEnvironment(UserConfigManager::GetInstance());
    EXPECT_EQ(Text("Host.Default.Asr"), "unset") << path;
  }
  setenv(nskyz::av::kDevSettingsFileVariable, good.c_str(), 1);
  LoadDevSettingsFromEnvironment(UserConfigManager::GetInstance());
  EXPECT_EQ(Text("Host.Default.App"), "127.0.0.1:5000");
  EXPECT_EQ(Number("PttStream.Port"), 5001);
  // rmdir removes only an empty directory, so the files go first.
  for (const std::string& path : {good, big, fifo}) unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
