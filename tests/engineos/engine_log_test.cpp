/*
 * Checks the text, level filter and routing of engine log lines, which go to a host function, the
 * console or a file. Transports, level and file output outlive a single test: the fixture resets
 * the first two, and a test that opens the engine's log file turns file output off again by
 * opening a path that cannot exist.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engineos/pyxo_log.h"
#include "support/command_output.h"
#include "support/engine_log_capture.h"
#include "support/file_mode.h"

namespace {

using kyz_test::EngineLogCapture;

// The plain transport is a bare function pointer with no context argument, so its lines land in a
// global that SetUp empties before each test.
std::vector<std::string> g_plain;
void PlainSink(const char* text) { g_plain.push_back(text); }

class EngineLogTest : public ::testing::Test {
 protected:
  void SetUp() override { g_plain.clear(); }
  // Runs after a failed ASSERT as well, so a transport or a changed level does not reach the next
  // test.
  void TearDown() override {
    PYXO_SetLogTransport(nullptr);
    PYXO_SetLogTransportEx(nullptr);
    PyxoLogSetLevel(PX::kPyxoDefaultLogLevel);
  }
};

TEST_F(EngineLogTest, LineCarriesTagLevelNameAndTheFileLastComponent) {
  EngineLogCapture log;
  // The file column covers the edges of the name cut: a trailing slash is skipped, so "dir/sub/"
  // gives sub, and a null file leaves the name empty but keeps the line number.
  struct Case {
    int level;
    const char* file;
    const char* expected;
  } cases[] = {
      {PYXO_LOG_ERROR, "/src/engineos/a.cpp", "[PYXO] [ERROR] [a.cpp:7] $ x=5\n"},
      {PYXO_LOG_WARNING, "b.cpp", "[PYXO] [WARNING] [b.cpp:7] $ x=5\n"},
      {PYXO_LOG_INFO, "dir/sub/", "[PYXO] [INFO] [sub:7] $ x=5\n"},
      {PYXO_LOG_INFO, nullptr, "[PYXO] [INFO] [:7] $ x=5\n"},
  };
  for (const Case& c : cases) {
    log.Clear();
    PyxoLogPrintf(c.level, c.file, 7, "x=%d\n", 5);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.expected;
    EXPECT_EQ(lines[0].text, c.expected);
    EXPECT_EQ(lines[0].level, c.level);
    EXPECT_EQ(lines[0].tag, "PYXO");
  }
}

TEST_F(EngineLogTest, DebugLinesWaitForLevelThree) {
  EngineLogCapture log;
  PyxoLogPrintf(PYXO_LOG_DEBUG, "f.cpp", 1, "hidden\n");
  EXPECT_TRUE(log.Lines().empty());
  // The level is an inclusive bound: DEBUG lines pass once it is DEBUG, and WARNING lines are
  // dropped once it is ERROR.
  PyxoLogSetLevel(PYXO_LOG_DEBUG);
  PyxoLogPrintf(PYXO_LOG_DEBUG, "f.cpp", 1, "shown\n");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, "[PYXO] [DEBUG] [f.cpp:1] $ shown\n");
  PyxoLogSetLevel(PYXO_LOG_ERROR);
  PyxoLogPrintf(PYXO_LOG_WARNING, "f.cpp", 1, "dropped\n");
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(EngineLogTest, LongLineIsCutAt511Characters) {
  EngineLogCapture log;
  const std::string longMessage(2000, 'm');
  PyxoLogPrintf(PYXO_LOG_INFO, "f.cpp", 1, "%s", longMessage.c_str());
  ASSERT_EQ(log.Lines().size(), 1u);
  const std::string text = log.Lines()[0].text;
  // The limit counts the prefix too: 24 characters up to the bracket and space, then 2 for "$ ",
  // leave 485 of the 2000 m's. The last character is still an m, so a cut line gets no newline.
  EXPECT_EQ(text.size(), 511u);
  EXPECT_EQ(text.substr(0, 24), "[PYXO] [INFO] [f.cpp:1] ");
  EXPECT_EQ(text.back(), 'm');
}

TEST_F(EngineLogTest, PlainHostFunctionServesBothOutputsUntilTheExtendedOneIsSet) {
  PYXO_SetLogTransport(&PlainSink);
  PyxoLogPrintf(PYXO_LOG_INFO, "f.cpp", 2, "one\n");
  ASSERT_EQ(g_plain.size(), 1u);
  EXPECT_EQ(g_plain[0], "[PYXO] [INFO] [f.cpp:2] $ one\n");

  // Built only now because the first line has to find the plain function alone; from here on the
  // extended one takes the lines.
  EngineLogCapture ext;  // sets the extended function
  PyxoLogPrintf(PYXO_LOG_INFO, "f.cpp", 3, "two\n");
  EXPECT_EQ(g_plain.size(), 1u) << "with both set only the extended function hears the line";
  ASSERT_EQ(ext.Lines().size(), 1u);
  EXPECT_EQ(ext.Lines()[0].text, "[PYXO] [INFO] [f.cpp:3] $ two\n");

  // The plain output path itself still reaches the plain function.
  PX::CPYXOExtLog::Instance().Output("direct\n");
  ASSERT_EQ(g_plain.size(), 2u);
  EXPECT_EQ(g_plain[1], "direct\n");
}

TEST_F(EngineLogTest, WithoutHostFunctionsLinesGoToTheConsole) {
  ::testing::internal::CaptureStderr();
  // Depends on both transports being null, the state TearDown leaves behind.
  PyxoLogPrintf(PYXO_LOG_ERROR, "c.cpp", 9, "to console\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[PYXO] [ERROR] [c.cpp:9] $ to console\n"), std::string::npos) << err;
}

TEST_F(EngineLogTest, FileRecordsAreSeparatedByOneZeroByte) {
  const std::string path = kyz_test::TempPath("engine_log.txt");
  ASSERT_EQ(PYXO_SetFileLogPath(path.c_str()), 0);
  PyxoLogPrintf(PYXO_LOG_INFO, "f.cpp", 1, "first\n");
  PyxoLogPrintf(PYXO_LOG_ERROR, "g.cpp", 2, "second\n");
  // A failed open turns file output off again (and tells the console).
  ::testing::internal::CaptureStderr();
  // The call answers 0 even though the open fails, so the console message is what shows the
  // failure.
  ASSERT_EQ(PYXO_SetFileLogPath("/nonexistent-dir/x/log.txt"), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error, Create log file failed, /nonexistent-dir/x/log.txt\n"), std::string::npos);

  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The zero bytes are added as characters because a std::string made from a literal ends at the
  // first zero.
  const std::string expected =
      std::string("[PYXO] [INFO] [f.cpp:1] $ first\n") + '\0' + "[PYXO] [ERROR] [g.cpp:2] $ second\n" + '\0';
  EXPECT_EQ(bytes, expected);
  std::remove(path.c_str());
}

TEST_F(EngineLogTest, FileLogNamesItsFileFromBaseIndexAndExtension) {
  const std::string base = kyz_test::TempPath("pyxolog");
  {
    // The inner scope destroys the log object before the file is read back. Index 7 is padded to
    // four digits, hence _0007 in the path below.
    PX::CPYXOFileLog file(base.c_str(), 7, "log");
    ASSERT_TRUE(file.IsOpen());
    file.Output("a\n");
  }
  const std::string path = base + "_0007.log";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, std::string("a\n") + '\0');
  std::remove(path.c_str());
}

// The engine's log names users: its file is the owner's alone, whatever the umask.
TEST_F(EngineLogTest, TheLogFileIsCreatedForTheOwnerOnly) {
  const std::string path = kyz_test::TempPath("engine_private_log.txt");
  {
    // With a umask of 0 no permission bits are masked away, so the 0600 found below must come from
    // the mode the log itself asks for. The umask matters only while the file is created, so the
    // scope can end before the first line is written.
    kyz_test::ScopedUmask scoped(0);
    ASSERT_EQ(PYXO_SetFileLogPath(path.c_str()), 0);
  }
  PyxoLogPrintf(PYXO_LOG_INFO, "f.cpp", 1, "uin 10001\n");
  EXPECT_EQ(kyz_test::PermissionsOf(path), 0600);
  ::testing::internal::CaptureStderr();  // a failed open turns file output off again
  PYXO_SetFileLogPath("/nonexistent-dir/x/log.txt");
  ::testing::internal::GetCapturedStderr();
  std::remove(path.c_str());
}

}  // namespace
