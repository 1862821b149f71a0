/*
 * Writes small XML files into the settings folder, lets fresh log and report readers load them,
 * and compares the level text, number and flags that come back. Later tests set levels from code,
 * measure the directory text against its buffer, and make the settings folder unusable.
 * ConfigTestEnv supplies the folders and the captured log messages that the tests share. Files
 * have to be in place before Read() runs, and env.Mark() precedes an action whose messages are
 * counted.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "config/av_log_config.h"
#include "config/av_report_config.h"
#include "config/local_config_directory.h"
#include "config/support/config_test_env.h"
#include "foundation/result/av_result_codes.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;
using nskyz::av::AVConfigValue;
using nskyz::av::AVLogConfig;
using nskyz::av::AVReportConfig;
using nskyz::av::GetLocalConfigDirectory;

class LocalXmlConfig : public ::testing::Test {
 protected:
  void WriteLogFile(const std::string& xml) { env.WriteFile(env.SettingsDir() + "/av_config.xml", xml); }
  void WriteReportFile(const std::string& xml) {
    env.WriteFile(env.SettingsDir() + "/av_report_config.xml", xml);
  }
  kyz_test::ConfigTestEnv env;
};

// Both readers answer level 1 without a file, but from different words: "error" for the log and
// "release" for the report.
TEST_F(LocalXmlConfig, WithoutAFileTheDefaultsHold) {
  AVLogConfig log;
  EXPECT_FALSE(log.Read());
  EXPECT_EQ(log.GetLevelString(), "error");
  EXPECT_EQ(log.GetLevel(), 1);
  EXPECT_FALSE(log.IsLevelStringExits());
  EXPECT_FALSE(log.GetUdtDetail());
  EXPECT_FALSE(log.GetXplatformDetail());
  AVConfigValue content;
  // The content stays Null after a failed read, so the "error" default comes from the getters and
  // not from a stored value.
  log.GetValue(content);
  EXPECT_EQ(content.type, nskyz::av::AVConfigValueType_Null);

  AVReportConfig report;
  EXPECT_FALSE(report.Read());
  EXPECT_EQ(report.GetLevelString(), "release");
  EXPECT_EQ(report.GetLevel(), 1);
}

// Read() answers true when "log" holds a child element, whatever the root is called and whether or
// not the level is usable. A text level that is no known name gives 0, while a missing or numeric
// one gives the default 1. So "loud" reads as true, true, 0, but "3" reads as true, false, 1.
// Names match by exact case: "Verbose" gives 0.
TEST_F(LocalXmlConfig, LogLevelFiles) {
  struct Case {
    const char* xml;
    bool taken;
    bool isString;
    int level;
    // Expected for both the Udt and the Xplatform flag; only the row at level 4, "verbose", turns
    // them on.
    bool detail;
  } cases[] = {
      {"<config><log><Level>verbose</Level></log></config>", true, true, 4, true},
      {"<x><log><Level>debug</Level></log></x>", true, true, 3, false},
      {"<?xml version=\"1.0\"?><anything><log><Level>info</Level></log></anything>", true, true, 2, false},
      {"<c><log><Level>error</Level></log></c>", true, true, 1, false},
      {"<c><log><Level>3</Level></log></c>", true, false, 1, false},  // a number, not a level name
      {"<c><log><Level>loud</Level></log></c>", true, true, 0, false},
      {"<c><log><Level>Verbose</Level></log></c>", true, true, 0, false},
      {"<c><log><Other>x</Other></log></c>", true, false, 1, false},
      {"<c><log Level=\"verbose\"/></c>", false, false, 1, false},  // attributes are ignored
      {"<c><log>verbose</log></c>", false, false, 1, false},
      {"<c><report><Level>debug</Level></report></c>", false, false, 1, false},
      {"not xml at all", false, false, 1, false},
      {"<!-- only a comment -->", false, false, 1, false},
      {"", false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    WriteLogFile(c.xml);
    AVLogConfig log;
    EXPECT_EQ(log.Read(), c.taken);
    EXPECT_EQ(log.IsLevelStringExits(), c.isString);
    EXPECT_EQ(log.GetLevel(), c.level);
    EXPECT_EQ(log.GetUdtDetail(), c.detail);
    EXPECT_EQ(log.GetXplatformDetail(), c.detail);
  }
}

// An unknown word gives 0, while a numeric level or a file without "report" falls back to 1.
// "<Level>2</Level>" therefore gives 1, not the 2 that "debug" stands for.
TEST_F(LocalXmlConfig, ReportLevelFiles) {
  const std::pair<const char*, int> cases[] = {
      {"<r><report><Level>debug</Level></report></r>", 2},
      {"<r><report><Level>release</Level></report></r>", 1},
      {"<r><report><Level>other</Level></report></r>", 0},
      {"<r><report><Level>2</Level></report></r>", 1},
      {"<r><log><Level>debug</Level></log></r>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    WriteReportFile(c.first);
    AVReportConfig report;
    report.Read();
    EXPECT_EQ(report.GetLevel(), c.second);
  }
}

TEST_F(LocalXmlConfig, SetLevelUsesTheNumbersGetLevelReads) {
  AVLogConfig log;
  EXPECT_EQ(log.SetLevel(0), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(log.SetLevel(5), AV_ERR_INVALID_ARGUMENT);
  EXPECT_FALSE(log.IsLevelStringExits());
  // The null at index 0 lines the names up with levels 1 to 4, the range SetLevel accepts; 0 and 5
  // were refused above.
  const char* names[] = {nullptr, "error", "info", "debug", "verbose"};
  for (int level = 1; level <= 4; ++level) {
    EXPECT_EQ(log.SetLevel(level), 0);
    EXPECT_EQ(log.GetLevelString(), names[level]);
    EXPECT_EQ(log.GetLevel(), level);
  }
  // A content without a "log" object is replaced by the default first.
  AVConfigValue other;
  other["report"]["Level"] = AVConfigValue("debug");
  // The value set here has "report" but no "log". After SetLevel(2) the only member is "log" with
  // level "info", so the old content is gone rather than merged.
  log.SetValue(other);
  EXPECT_EQ(log.SetLevel(2), 0);
  AVConfigValue content;
  log.GetValue(content);
  EXPECT_EQ(content.GetMembers(), std::vector<std::string>{"log"});
  EXPECT_EQ(content["log"]["Level"].AsString(), "info");
}

TEST_F(LocalXmlConfig, DirectoryEndsInASlashAndNeverOverflowsTheBuffer) {
  char buffer[nskyz::av::kLocalConfigDirectoryBytes] = {0};
  GetLocalConfigDirectory(buffer, sizeof buffer, true);
  EXPECT_EQ(std::string(buffer), env.SettingsDir() + "/") << "the settings folder, not the documents";
  std::memset(buffer, 0, sizeof buffer);
  GetLocalConfigDirectory(buffer, sizeof buffer, false);
  EXPECT_EQ(std::string(buffer), env.LogDir() + "/");

  // Exactly the room for the directory, its "/" and the zero; one byte less is refused.
  const size_t fits = env.SettingsDir().size() + 2;
  // Prefilled with 'x' so that untouched bytes can be told from written ones. For a directory of
  // 20 characters fits is 22: the text, the slash and the ending zero. With 21 the call writes a
  // zero at index 0 and leaves index 1 as it was.
  char small[512];
  std::memset(small, 'x', sizeof small);
  GetLocalConfigDirectory(small, fits, true);
  EXPECT_EQ(std::string(small), env.SettingsDir() + "/");
  std::memset(small, 'x', sizeof small);
  env.Mark();
  GetLocalConfigDirectory(small, fits - 1, true);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], 'x') << "nothing written past the refusal";
  EXPECT_EQ(env.CountContaining("does not fit"), 1);
}

// Runs the readers from a working directory that holds both files, which must never be read.
class NoDirectory : public LocalXmlConfig {
 protected:
  // mkdtemp fills in the pattern in place, so it must be a writable array. The old directory is
  // saved before chdir, because TearDown needs it to get back.
  void SetUp() override {
    char pattern[] = "/tmp/kyz_cwd_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    cwd_ = pattern;
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    oldCwd_ = old;
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    // The planted levels, verbose and debug, differ from the default 1, so reading either file by
    // its bare name would show up.
    env.WriteFile("av_config.xml", "<c><log><Level>verbose</Level></log></c>");
    env.WriteFile("av_report_config.xml", "<c><report><Level>debug</Level></report></c>");
  }
  void TearDown() override {
    // Leaves the temporary folder before deleting it, so that later tests in the process don't run
    // from a removed directory.
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    std::system(("rm -rf '" + cwd_ + "'").c_str());
  }
  void ExpectNothingRead(size_t directoryRefusals) {
    env.Mark();
    AVLogConfig log;
    EXPECT_FALSE(log.Read());
    EXPECT_EQ(log.GetLevel(), 1);
    AVReportConfig report;
    EXPECT_FALSE(report.Read());
    EXPECT_EQ(report.GetLevel(), 1);
    // Counts refusals logged by the directory lookup itself, which separates a path that did not
    // fit from a path that has no file.
    EXPECT_EQ(env.MessagesStartingWith("GetLocalConfigDirectory").size(), directoryRefusals);
  }
  std::string cwd_;
  std::string oldCwd_;
};

TEST_F(NoDirectory, AMissingSettingsFolderMeansNoFile) {
  // Nothing can be created under /proc, so the folder stays missing. The path is short enough for
  // the buffer, hence no refusals.
  setenv("XDG_CONFIG_HOME", "/proc/kyz_no_such_dir/config", 1);
  ExpectNothingRead(0);
}

TEST_F(NoDirectory, ADirectoryTooLongForTheBufferMeansNoFile) {
  const std::string part(100, 'd');
  // Three parts of 100 characters and their slashes add 303 characters to the documents folder.
  const std::string longDir = env.DocsDir() + "/" + part + "/" + part + "/" + part;
  setenv("XDG_CONFIG_HOME", longDir.c_str(), 1);
  ASSERT_EQ(std::system(("mkdir -p '" + longDir + "/kyz'").c_str()), 0);
  // The log file does exist at the long path, so level 1 shows that the reader gave up on the
  // directory. One refusal comes from the log reader and one from the report reader.
  env.WriteFile(longDir + "/kyz/av_config.xml", "<c><log><Level>verbose</Level></log></c>");
  ExpectNothingRead(2);
}

}  // namespace
