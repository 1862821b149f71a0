/*
 * Drives the process's one log writer through real files and reads them back, either as plain text
 * or through the decoder that undoes the scrambling. The fixture gives each test its own folder
 * and replaces the wall and steady clocks with two atomics, so a test moves time by assigning to
 * them. The writer keeps its settings from test to test, so SetUp sets them again with writing
 * switched off, and a test opens the file only when its own settings are in place. Most checks
 * compare the message, which starts at column 80 of a line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file/file.h"
#include "foundation/file/file_util.h"
#include "foundation/log/log_decoder.h"
#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"
#include "foundation/str/strutf8.h"
#include "foundation/sys/xp_syslog.h"
#include "support/disk_faults.h"
#include "support/file_mode.h"
#include "support/fresh_process.h"
#include "support/log_file_capture.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;

// Keeps the writer's default directory out of the user's home for the whole test program, and
// removes it when the program ends: ctest runs the program once per test. A fresh process the
// program starts for one check inherits its folder and leaves it to the program.
std::string& DocsInTemp() {
  // The string is allocated and never destroyed, so it is still valid when the exit handler reads
  // it.
  static std::string* dir = new std::string();
  return *dir;
}
constexpr char kDocsPrefix[] = "/tmp/kyz_docs_";
// Being a namespace-scope constant, this is initialised before main runs the tests, so the
// environment is changed before a test first asks for the writer.
const bool g_docsInTemp = [] {
  const char* inherited = std::getenv("XDG_DOCUMENTS_DIR");
  // The length leaves out the literal's terminator, so this matches any folder name that begins
  // with the prefix. An inherited folder returns here, before the exit handler is registered, and
  // so is not deleted by the process that inherited it.
  if (inherited && std::strncmp(inherited, kDocsPrefix, sizeof kDocsPrefix - 1) == 0) return true;
  char tmpl[] = "/tmp/kyz_docs_XXXXXX";
  if (mkdtemp(tmpl)) {
    DocsInTemp() = tmpl;
    setenv("XDG_DOCUMENTS_DIR", tmpl, 1);
    setenv("XDG_STATE_HOME", tmpl, 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(DocsInTemp(), ignored);
    });
  }
  return true;
}();

// The writer's default directory: the library's folder in the state home.
std::string DefaultLogDir() { return std::string(std::getenv("XDG_STATE_HOME")) + "/kyz"; }

// Atomics, because logging threads may read the clocks while a test sets them. The wall clock
// counts microseconds, the steady one milliseconds.
std::atomic<int64_t> g_wallMicros{0};
std::atomic<int64_t> g_steadyMs{0};
int64_t TestWall() { return g_wallMicros.load(); }
int64_t TestSteady() { return g_steadyMs.load(); }

// Wall-clock microseconds of a local date and time.
int64_t LocalMicros(int year, int month, int day, int hour, int minute, int second, int millis = 0) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applies on that date, so the local hour
  // comes out as given.
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t)) * 1000000 + millis * 1000;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Builds a record as the writer stores it: the marker bytes 0x7A 0x7B, then the text XORed with a
// 12-byte key that starts at its first byte again for each record. Five bytes of text thus become
// seven.
std::string Scramble(const std::string& text) {
  std::string r = "\x7A\x7B";
  const char* key = LogWriter::ScrambleKey();
  for (size_t i = 0; i < text.size(); ++i) r.push_back(static_cast<char>(text[i] ^ key[i % 12]));
  return r;
}

// The banner as plain text, with the id of the calling process; it matches a file only in the
// process that opened it. The blank line, the asterisks and their line end make up the first 146
// characters.
std::string Banner() {
  return "\n" + std::string(144, '*') + "\nStart to print log. Process ID[" + std::to_string(getpid()) +
         "]\n";
}

// Splits at line ends and drops them. A last line without an end still counts, and an empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// Gives each test an empty folder and the shared writer in a known state: writing off, scrambling
// on, 50 MB per file, three files, lines of level info and above to the file and none to the
// console.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kyz_log_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    g_wallMicros = LocalMicros(2026, 3, 14, 10, 20, 30, 456);
    g_steadyMs = 1000;
    // The clocks must be replaced before SetLogPath, because the file name holds the date.
    LogWriter::SetTimeSource(TestWall, TestSteady);
    w_ = LogWriter::GetInstance();
    // Writing goes off first because the setters below log a note of their own into an open file.
    w_->EnableWriteLog(false);
    ASSERT_EQ(w_->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_NONE), 0);
    w_->SetMaxFileSize(50);
    w_->SetMaxFileNum(3);
    w_->DisableEncryptLog(false);
    ASSERT_EQ(w_->SetLogPath(dir_), 0);
    file_ = dir_ + "/DIRUDE_20260314.log";
  }
  void TearDown() override {
    // Closes the file before its folder is deleted below.
    w_->EnableWriteLog(false);
    w_->DisableEncryptLog(false);
    w_->SetMaxFileNum(3);
    w_->SetMaxFileSize(50);
    w_->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_ERROR);
    LogWriter::SetTimeSource(nullptr, nullptr);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Opens the file in plain mode, so that the test reads the text as written.
  void StartPlain() {
    // Scrambling goes off before the file is opened, so the banner is plain too and the setter's
    // own note is not written. In the opposite order Body would meet a scrambled banner and not
    // recognise it.
    w_->DisableEncryptLog(true);
    w_->EnableWriteLog(true);
  }
  // Returns the file's text without its leading banner, or all of it if no banner of this process
  // stands there, as after a rotation.
  std::string Body(const std::string& path) {
    std::string all = ReadAll(path);
    return all.size() >= Banner().size() && all.compare(0, Banner().size(), Banner()) == 0
               ? all.substr(Banner().size())
               : all;
  }

  LogWriter* w_ = nullptr;
  std::string dir_;
  std::string file_;
};

TEST_F(LogFileTest, FileIsNamedByLocalDateAndStartsWithScrambledBanner) {
  EXPECT_EQ(w_->GetLogFilePath(), file_);
  EXPECT_EQ(w_->GetLogFileDir(), dir_);
  EXPECT_FALSE(Exists(file_));  // nothing is opened before writing is enabled
  EXPECT_EQ(w_->EnableWriteLog(true), 1);
  // The banner is written as two records, each with its own marker and key start, so scrambling
  // Banner() as one piece would not match.
  std::string expected = Scramble("\n" + std::string(144, '*') + "\n") +
                         Scramble("Start to print log. Process ID[" + std::to_string(getpid()) + "]\n");
  EXPECT_EQ(ReadAll(file_), expected);
}

TEST_F(LogFileTest, FiveByteTextBecomesSevenByteRecord) {
  w_->EnableWriteLog(true);
  size_t before = ReadAll(file_).size();
  w_->WriteLogToFile("abcd\n", LOG_LEVEL_ERROR);
  std::string all = ReadAll(file_);
  ASSERT_EQ(all.size(), before + 7);
  const char* key = LogWriter::ScrambleKey();
  const std::string rec = all.substr(before);
  EXPECT_EQ(static_cast<unsigned char>(rec[0]), 0x7A);
  EXPECT_EQ(static_cast<unsigned char>(rec[1]), 0x7B);
  const char text[] = "abcd\n";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rec[2 + i], static_cast<char>(text[i] ^ key[i])) << i;
  // The key index starts afresh with every record.
  w_->WriteLogToFile("abcd\n", LOG_LEVEL_ERROR);
  EXPECT_EQ(ReadAll(file_).substr(before + 7), rec);
}

TEST_F(LogFileTest, TextsOverOneKilobyteOrEmptyAreNotWritten) {
  w_->EnableWriteLog(true);
  size_t before = ReadAll(file_).size();
  w_->WriteLogToFile("", LOG_LEVEL_ERROR);
  w_->WriteLogToFile(std::string(1025, 'x').c_str(), LOG_LEVEL_ERROR);
  EXPECT_EQ(ReadAll(file_).size(), before);
  // 1,024 bytes is the longest text accepted, and the marker adds two bytes.
  w_->WriteLogToFile(std::string(1024, 'x').c_str(), LOG_LEVEL_ERROR);
  EXPECT_EQ(ReadAll(file_).size(), before + 1026);
}

TEST_F(LogFileTest, DefaultLevelsRouteLinesToFileAndConsole) {
  ASSERT_EQ(w_->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_ERROR), 0);
  StartPlain();
  testing::internal::CaptureStdout();
  // Lower numbers are more serious. The file takes levels 1 and 2, the console only level 1, and
  // level 3 reaches neither.
  w_->WriteLog(2, "KYZ", "a.cpp", 1, "f", "info line");
  w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "error line");
  w_->WriteLog(3, "KYZ", "a.cpp", 3, "f", "debug line");
  std::string console = testing::internal::GetCapturedStdout();
  std::vector<std::string> file = Lines(Body(file_));
  ASSERT_EQ(file.size(), 2u);
  // The fixed prefix is 80 characters: the time up to column 19, the level letter there, the tag
  // from 27 and the location from 35.
  EXPECT_EQ(file[0].substr(80), "info line");
  EXPECT_EQ(file[0][19], 'I');
  EXPECT_EQ(file[0].substr(0, 19), "03/14 10:20:30.456|");  // from the clock handed in
  EXPECT_EQ(file[1].substr(80), "error line");
  std::vector<std::string> out = Lines(console);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], file[1]);
}

TEST_F(LogFileTest, FileLevelNoneClosesTheFileAndWritesNothing) {
  StartPlain();
  ASSERT_EQ(w_->SetLogLevel(LOG_LEVEL_NONE, LOG_LEVEL_NONE), 0);
  // With the file gone from its folder, a line that opened it again would bring it back, which the
  // next check would notice.
  std::remove(file_.c_str());
  w_->WriteLog(-1, "KYZ", "a.cpp", 1, "f", "still none");
  EXPECT_FALSE(Exists(file_));
  ASSERT_EQ(w_->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_NONE), 0);  // reopens, with banner
  w_->WriteLog(2, "KYZ", "a.cpp", 1, "f", "back");
  std::vector<std::string> lines = Lines(Body(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(80), "back");
}

TEST_F(LogFileTest, CutLineHasNoLineEndAndNextRecordFollowsDirectly) {
  w_->EnableWriteLog(true);
  size_t before = ReadAll(file_).size();
  // The prefix and this message far exceed one record, so the line is cut at 1,022 bytes and loses
  // its line end with the rest.
  std::string msg(2000, 'm');
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "%s", msg.c_str());
  w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "next");
  std::string raw = ReadAll(file_).substr(before);
  ASSERT_GT(raw.size(), 1024u + 2);
  EXPECT_EQ(raw.substr(1024, 2), "\x7A\x7B");  // 2 + 1,022 bytes, then the next marker
  std::string text;
  ASSERT_TRUE(nskyz::av::util::DecodeLogFile(file_, LogWriter::ScrambleKey(), &text));
  std::vector<std::string> lines = Lines(text.substr(Banner().size()));
  ASSERT_EQ(lines.size(), 1u);  // the cut line and the next share one text line
  // The cut line's 1,022 bytes, then the second line's 80-byte prefix and the 4 letters of "next".
  // The decoder adds no line end after a full-length record, unlike after a torn one.
  EXPECT_EQ(lines[0].size(), 1022u + 80 + 4);
  EXPECT_EQ(lines[0].substr(1022, 80).find("a.cpp(2):f"), 35u);
  EXPECT_EQ(lines[0].substr(1022 + 80), "next");
}

TEST_F(LogFileTest, MaxFileSizeAndCountFallBackToDefaults) {
  StartPlain();
  // 5 to 50 megabytes are taken as given, and 50 is 52428800 bytes. 3 is raised to 5, while 0,
  // negative numbers and 51 fall back to 50.
  struct Case {
    int megabytes;
    const char* text;
  } sizes[] = {
      {0, "too large to support or illegal input, m_maxLogFileSize has been set to 52428800."},
      {51, "too large to support or illegal input, m_maxLogFileSize has been set to 52428800."},
      {-3, "too large to support or illegal input, m_maxLogFileSize has been set to 52428800."},
      {3, "too small to support, m_maxLogFileSize has been set to 5242880."},
      {5, "m_maxLogFileSize has been set to 5242880."},
      {10, "m_maxLogFileSize has been set to 10485760."},
      {50, "m_maxLogFileSize has been set to 52428800."},
  };
  // Counts 1 to 3 are taken as given; 0 and 4 fall back to 3.
  struct CountCase {
    int count;
    const char* text;
    int kept;
  } counts[] = {
      {0, "too large to support or illegal input, m_maxLogFileCount has been set to 3.", 3},
      {4, "too large to support or illegal input, m_maxLogFileCount has been set to 3.", 3},
      {2, "m_maxLogFileCount has been set to 2.", 2},
      {1, "m_maxLogFileCount has been set to 1.", 1},
  };
  for (const Case& c : sizes) w_->SetMaxFileSize(c.megabytes);
  for (const CountCase& c : counts) {
    w_->SetMaxFileNum(c.count);
    EXPECT_EQ(LogWriter::m_maxLogFileCount.load(), c.kept) << c.count;
  }
  // The file is open this time, so the call leaves a note of its own, the one extra line counted
  // below.
  w_->DisableEncryptLog(true);
  std::vector<std::string> lines = Lines(Body(file_));
  ASSERT_EQ(lines.size(), std::size(sizes) + std::size(counts) + 1);
  // The setters logged in the order they were called, so one index walks through both tables and
  // ends at the note.
  size_t i = 0;
  for (const Case& c : sizes) EXPECT_EQ(lines[i++].substr(80), c.text) << c.megabytes;
  for (const CountCase& c : counts) EXPECT_EQ(lines[i++].substr(80), c.text) << c.count;
  EXPECT_EQ(lines[i].substr(80), "DisableEncryptLog:1");
}

TEST_F(LogFileTest, RotationShiftsNumberedFilesAndDropsTheLast) {
  StartPlain();
  std::ofstream(file_ + ".1") << "old one";
  // Three files are kept, the current one and two numbered ones. Rotation moves ".1" to ".2" and
  // the current file to ".1", so the former ".2" is lost.
  std::ofstream(file_ + ".2") << "old two";
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "current");
  std::string current = ReadAll(file_);
  w_->RenameFileName();
  EXPECT_EQ(ReadAll(file_ + ".1"), current);
  EXPECT_EQ(ReadAll(file_ + ".2"), "old one");
  EXPECT_FALSE(Exists(file_ + ".3"));
  EXPECT_EQ(ReadAll(file_), "");  // started afresh, no banner
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "after");
  std::vector<std::string> lines = Lines(ReadAll(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(80), "after");
}

TEST_F(LogFileTest, RotationWithOneFileKeptStartsTheFileAnew) {
  // With a count of 1 there is no numbered file to move to, so rotation drops the current text.
  w_->SetMaxFileNum(1);
  StartPlain();
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "gone");
  w_->RenameFileName();
  EXPECT_EQ(ReadAll(file_), "");
  EXPECT_FALSE(Exists(file_ + ".1"));
}

TEST_F(LogFileTest, FileRotatesOnceItExceedsTheSizeLimit) {
  w_->SetMaxFileSize(5);  // 5,242,880 bytes, the smallest limit
  StartPlain();
  std::string msg(900, 'r');
  size_t written = Banner().size();
  int lines = 0;
  while (!Exists(file_ + ".1")) {
    w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "%s", msg.c_str());
    // 80 bytes of prefix, 900 of message and the line end; plain mode adds no marker.
    written += 981;
    ++lines;
    // About 5,345 lines reach the limit, so this bound only ends a loop in which no rotation takes
    // place.
    ASSERT_LT(lines, 10000);
  }
  EXPECT_GT(written, 5242880u);
  // The size is checked after a line is written: the line that passes the limit stays in the old
  // file, which can exceed it by at most one line.
  EXPECT_LE(written, 5242880u + 981);
  EXPECT_EQ(ReadAll(file_ + ".1").size(), written);
  EXPECT_EQ(ReadAll(file_).size(), 0u);
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "%s", msg.c_str());
  EXPECT_EQ(ReadAll(file_).size(), 981u);
}

TEST_F(LogFileTest, OpeningRemovesOldestDatesFirstAndHigherNumbersFirst) {
  // Three log files may remain, and today's is one of them. So both files of 1 January go, then
  // number 2 of 2 January before the plain file of that date. notes.txt neither counts nor is
  // removed.
  for (const char* name : {"DIRUDE_20260101.log", "DIRUDE_20260101.log.1", "DIRUDE_20260102.log",
                           "DIRUDE_20260102.log.2", "DIRUDE_20260103.log", "notes.txt"}) {
    std::ofstream(dir_ + "/" + name) << name;
  }
  w_->EnableWriteLog(true);
  std::vector<std::string> left;
  nskyz::av::util::FindFiles(left, dir_, "*");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"DIRUDE_20260102.log", "DIRUDE_20260103.log",
                                            "DIRUDE_20260314.log", "notes.txt"}));
}

TEST(LogNames, CompareLogNameOrdersOldestFirst) {
  std::vector<std::string> names = {"DIRUDE_20260102.log", "DIRUDE_20260101.log.1", "DIRUDE_20260102.log.2",
                                    "DIRUDE_20251231.log", "DIRUDE_20260101.log",   "DIRUDE_20260102.log.1"};
  // Dates come first; within one date the higher number is older and the file without a number is
  // the newest.
  std::sort(names.begin(), names.end(), LogWriter::CompareLogName);
  EXPECT_EQ(names, (std::vector<std::string>{"DIRUDE_20251231.log", "DIRUDE_20260101.log.1",
                                             "DIRUDE_20260101.log", "DIRUDE_20260102.log.2",
                                             "DIRUDE_20260102.log.1", "DIRUDE_20260102.log"}));
  // This test has no fixture, so it sets the static limit itself. Only numbers below the limit get
  // a suffix, hence the empty result for 3.
  LogWriter::m_maxLogFileCount = 3;
  EXPECT_EQ(LogWriter::GenLogFileSuffix(0), "");
  EXPECT_EQ(LogWriter::GenLogFileSuffix(1), ".1");
  EXPECT_EQ(LogWriter::GenLogFileSuffix(2), ".2");
  EXPECT_EQ(LogWriter::GenLogFileSuffix(3), "");
  time_t t = static_cast<time_t>(LocalMicros(2027, 1, 9, 23, 59, 59) / 1000000);
  EXPECT_EQ(LogWriter::GenLogFileName(t, "DIRUDE", "log"), "DIRUDE_20270109.log");
}

TEST_F(LogFileTest, FirstLineAfterMidnightGoesToNewDatedFileWithBanner) {
  g_wallMicros = LocalMicros(2026, 3, 14, 23, 59, 59, 900);
  StartPlain();
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "before midnight");
  // Nothing announces the new day; the writer notices the changed date when the next line is
  // written.
  g_wallMicros = LocalMicros(2026, 3, 15, 0, 0, 0, 100);
  w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "after midnight");
  std::string next = dir_ + "/DIRUDE_20260315.log";
  EXPECT_EQ(w_->GetLogFilePath(), next);
  std::string all = ReadAll(next);
  ASSERT_EQ(all.compare(0, Banner().size(), Banner()), 0);
  std::vector<std::string> lines = Lines(all.substr(Banner().size()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 18), "03/15 00:00:00.100");
  EXPECT_EQ(lines[0].substr(80), "after midnight");
  std::vector<std::string> old = Lines(Body(file_));
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].substr(80), "before midnight");
}

TEST_F(LogFileTest, ATestsCaptureKeepsTheLinesWrittenBeforeMidnight) {
  g_wallMicros = LocalMicros(2026, 3, 14, 23, 59, 59, 900);
  kyz_test::LogFileCapture capture("midnight");
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "before midnight");
  g_wallMicros = LocalMicros(2026, 3, 15, 0, 0, 0, 100);
  w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "after midnight");
  // The lines carry two dates and so lie in two files, yet the capture returns both in the order
  // written.
  const std::vector<kyz_test::LogLine> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "before midnight");
  EXPECT_EQ(lines[1].message, "after midnight");
}

// The writer is one per process and remembers every rate-limited site: each run of a test uses
// sites of its own.
int64_t FreshSiteKeys(int64_t count) {
  static int64_t next = 1000;
  const int64_t first = next;
  next += count;
  return first;
}

TEST_F(LogFileTest, CalledTimesWritesEveryLimitPlusOnethCallPerSite) {
  StartPlain();
  // Both calls name the same file, line and function and differ only in the key, so the result
  // shows that the key alone tells sites apart.
  const int64_t key = FreshSiteKeys(2);
  for (int i = 1; i <= 8; ++i) {
    // With a limit of 3, three calls are skipped and the fourth is written, then the count starts
    // again: 8 calls give 4 and 8.
    w_->WriteLogByCalledTimes(1, 3, key, "KYZ", "poll.cpp", 10, "Poll", "call %d", i);
    w_->WriteLogByCalledTimes(1, 3, key + 1, "KYZ", "poll.cpp", 10, "Poll", "other %d", i);
  }
  std::vector<std::string> lines = Lines(Body(file_));
  std::vector<std::string> msgs;
  for (const std::string& l : lines) msgs.push_back(l.substr(80));
  EXPECT_EQ(msgs, (std::vector<std::string>{"call 4", "other 4", "call 8", "other 8"}));
}

TEST_F(LogFileTest, PeriodWritesOnlyAfterMoreThanThePeriod) {
  StartPlain();
  const int64_t key = FreshSiteKeys(1);
  // The first call only starts the period. At 1100 exactly 100 ms have passed, which is not
  // enough; 1101 writes and starts a new period, so 1150 is too early and 1202, 101 ms later,
  // writes again.
  auto call = [&](int n) { w_->WriteLogByPeriod(1, 100, key, "KYZ", "t.cpp", 5, "Tick", "tick %d", n); };
  g_steadyMs = 1000;
  call(1);  // starts the period
  g_steadyMs = 1100;
  call(2);  // exactly the period: not more
  g_steadyMs = 1101;
  call(3);
  g_steadyMs = 1150;
  call(4);
  g_steadyMs = 1202;
  call(5);
  std::vector<std::string> msgs;
  for (const std::string& l : Lines(Body(file_))) msgs.push_back(l.substr(80));
  EXPECT_EQ(msgs, (std::vector<std::string>{"tick 3", "tick 5"}));
}

TEST_F(LogFileTest, SetLogPathRefusesEmptyAndFallsBackToDefault) {
  // An empty path is refused outright and the current folder stays, unlike a folder that cannot be
  // made, which sends the writer to its default one.
  EXPECT_EQ(w_->SetLogPath(""), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(w_->GetLogFileDir(), dir_);
  std::string nested = dir_ + "/game/voice/logs";
  // With the umask at 0 the modes checked below are exactly those the writer asked for, for the
  // parent folder as well as the last one.
  mode_t old = umask(0);
  EXPECT_EQ(w_->SetLogPath(nested), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/game").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(w_->GetLogFilePath(), nested + "/DIRUDE_20260314.log");

  // No folder can be made beneath a plain file, so creating the path fails.
  std::ofstream(dir_ + "/plainfile") << "x";
  EXPECT_EQ(w_->SetLogPath(dir_ + "/plainfile/sub"), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(w_->GetLogFileDir(), DefaultLogDir());
  EXPECT_EQ(w_->SetLogPath(std::string(600, 'd')),
            AV_ERR_INVALID_ARGUMENT);  // longer than a directory may be
}

TEST_F(LogFileTest, DeleteFilesRemovesNamedFilesAndKeepsWriting) {
  StartPlain();
  std::ofstream(dir_ + "/DIRUDE_20260313.log") << "y";
  // This file lies beside the test's folder. Its name holds the process id so that test programs
  // running at the same time do not share it.
  std::ofstream(dir_ + "/../kyz_outside_" + std::to_string(getpid())) << "z";
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "one");
  // Covers an older file, the file being written, a name that does not exist and a name that leads
  // out of the folder; the last must be left alone.
  w_->DeleteFiles({"DIRUDE_20260313.log", "DIRUDE_20260314.log", "missing.log",
                   "../kyz_outside_" + std::to_string(getpid())});
  EXPECT_FALSE(Exists(dir_ + "/DIRUDE_20260313.log"));
  std::string outside = dir_ + "/../kyz_outside_" + std::to_string(getpid());
  EXPECT_TRUE(Exists(outside));
  // TearDown deletes only the test's folder, so this file is removed here.
  std::remove(outside.c_str());
  // The file being written was deleted too, so the writer must open a new one; going on with the
  // old handle would put this line into a file without a name.
  w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "two");
  std::vector<std::string> lines = Lines(ReadAll(file_));
  ASSERT_EQ(lines.size(), 1u);  // reopened without banner
  EXPECT_EQ(lines[0].substr(80), "two");
}

// Logs hold user ids: the files are the owner's alone, like their folder, whatever the umask.
TEST_F(LogFileTest, LogFilesAreCreatedForTheOwnerOnlyWhateverTheUmask) {
  // Umask 0 removes no permission bits, so a result of 0600 comes from the writer itself.
  kyz_test::ScopedUmask scoped(0);
  StartPlain();
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "uin 10001 entered");
  EXPECT_EQ(kyz_test::PermissionsOf(file_), 0600);
  // The file made again after its deletion, and the next day's file.
  w_->DeleteFiles({"DIRUDE_20260314.log"});
  // No line has been written since the deletion, so DeleteFiles itself has created the file again.
  EXPECT_EQ(kyz_test::PermissionsOf(file_), 0600);
  g_wallMicros = LocalMicros(2026, 3, 15, 0, 0, 1);
  w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "next day");
  EXPECT_EQ(kyz_test::PermissionsOf(dir_ + "/DIRUDE_20260315.log"), 0600);
}

TEST_F(LogFileTest, ScrambledLinesRoundTripThroughTheDecoder) {
  w_->EnableWriteLog(true);
  // The messages are passed through "%s", so "%d" stays as it is. "z{" is the marker as text:
  // inside a record it is scrambled like the rest and must not be taken for a new one.
  std::vector<std::string> msgs = {"enter room %d", "z{ looks like a marker", "", "tab\there", "x"};
  for (size_t i = 0; i < msgs.size(); ++i)
    w_->WriteLog(1, "KYZ", "room.cpp", static_cast<int>(i), "Enter", "%s", msgs[i].c_str());
  w_->DisableEncryptLog(true);  // the rest of the file is plain
  w_->WriteLog(1, "KYZ", "room.cpp", 99, "Enter", "plain now");
  std::string text;
  ASSERT_TRUE(nskyz::av::util::DecodeLogFile(file_, LogWriter::ScrambleKey(), &text));
  ASSERT_EQ(text.compare(0, Banner().size(), Banner()), 0);
  std::vector<std::string> lines = Lines(text.substr(Banner().size()));
  // The five messages, the note of the switch to plain text and the plain line: one file may mix
  // both forms.
  ASSERT_EQ(lines.size(), msgs.size() + 2);
  for (size_t i = 0; i < msgs.size(); ++i) {
    EXPECT_EQ(lines[i].substr(80), msgs[i]);
    EXPECT_EQ(lines[i].substr(35, 11), "room.cpp(" + std::to_string(i) + ")");
  }
  EXPECT_EQ(lines[msgs.size()].substr(80), "DisableEncryptLog:1");
  EXPECT_EQ(lines[msgs.size() + 1].substr(80), "plain now");
  EXPECT_EQ(nskyz::av::util::DecodeLogBytes(nullptr, 0, "short"), "");
}

TEST_F(LogFileTest, DecoderToolPrintsTheFileAsText) {
  std::string tool = std::string(KYZ_BINARY_DIR) + "/tools/logdecode/kyz_logdecode";
  if (!Exists(tool)) GTEST_SKIP() << "tools not built";
  w_->EnableWriteLog(true);
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "through the tool");
  std::string out = dir_ + "/decoded.txt";
  ASSERT_EQ(std::system(("'" + tool + "' -o '" + out + "' '" + file_ + "'").c_str()), 0);
  std::string text = ReadAll(out);
  ASSERT_EQ(text.compare(0, Banner().size(), Banner()), 0);
  std::vector<std::string> lines = Lines(text.substr(Banner().size()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(80), "through the tool");
  // The tool must report a key of the wrong length through its exit code.
  EXPECT_NE(std::system(("'" + tool + "' -k short '" + file_ + "' >/dev/null 2>&1").c_str()), 0);
  // A file with a record torn mid-way: the tool goes on at the next record.
  const std::string torn = dir_ + "/torn.log";
  {
    std::ofstream f(torn, std::ios::binary);
    f << Scramble("03/14 10:20:30.456|E|1|KYZ|a.cpp(1):f|first\n")
      << Scramble("03/14 10:20:30.457|E|1|KYZ|a.cp")
      << Scramble("03/14 10:20:30.458|E|1|KYZ|a.cpp(3):f|after the tear\n");
  }
  ASSERT_EQ(std::system(("'" + tool + "' -o '" + out + "' '" + torn + "'").c_str()), 0);
  EXPECT_EQ(ReadAll(out),
            "03/14 10:20:30.456|E|1|KYZ|a.cpp(1):f|first\n03/14 10:20:30.457|E|1|KYZ|a.cp\n"
            "03/14 10:20:30.458|E|1|KYZ|a.cpp(3):f|after the tear\n");
}

// A full disk cuts a record mid-way: the writer takes the cut part back, loses only the lines that
// did not fit, and writes on once there is room again.
TEST_F(LogFileTest, FullDiskLosesLinesButLeavesNoTornRecord) {
  ASSERT_EQ(w_->SetLogLevel(LOG_LEVEL_INFO, LOG_LEVEL_ERROR), 0);
  w_->EnableWriteLog(true);
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "before the disk filled");
  testing::internal::CaptureStdout();
  {
    w_->EnableWriteLog(false);  // the fault covers files opened while it is set
    // The banner of the reopened file fits; the next record is cut after 30 bytes.
    kyz_test::ScopedWriteFault full(file_, static_cast<long long>(Banner().size()) + 4 + 30);
    w_->EnableWriteLog(true);
    // Measured after the reopening has added its banner. An equal size afterwards shows that the
    // 30 bytes that did fit were taken back.
    const size_t before = ReadAll(file_).size();
    w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "cut by the full disk");
    w_->WriteLog(1, "KYZ", "a.cpp", 3, "f", "no room at all");
    EXPECT_EQ(ReadAll(file_).size(), before);
  }
  w_->WriteLog(1, "KYZ", "a.cpp", 4, "f", "room again");
  const std::vector<std::string> console = Lines(testing::internal::GetCapturedStdout());
  std::string text;
  ASSERT_TRUE(nskyz::av::util::DecodeLogFile(file_, LogWriter::ScrambleKey(), &text));
  // Every line whole (the reopened file's banner among them), none of those that did not fit.
  std::vector<std::string> texts;
  for (const std::string& l : Lines(text)) {
    // Leaves out the lines of both banners: the blank line, the asterisks and the process id.
    if (l.empty() || l[0] == '*' || l.compare(0, 5, "Start") == 0) continue;
    // A remnant of a cut record would show up as a line that does not begin with the date.
    ASSERT_EQ(l.substr(0, 6), "03/14 ") << l;
    texts.push_back(l.substr(80));
  }
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "before the disk filled"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "room again"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "cut by the full disk"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "no room at all"), 0);
  // Besides the lines themselves on the console: one note when writing fails, one when it works
  // again; none per lost line.
  auto count = [&console](const char* note) {
    return std::count_if(console.begin(), console.end(),
                         [note](const std::string& l) { return l.find(note) != std::string::npos; });
  };
  EXPECT_EQ(count("LogWriter|write error!"), 1);
  EXPECT_EQ(count("LogWriter|writing again"), 1);
}

// The same on a real file system that fills up, where the machine lets the test mount one.
TEST_F(LogFileTest, FullTmpfsLosesLinesButLeavesNoTornRecord) {
  kyz_test::SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  ASSERT_EQ(w_->SetLogPath(disk.path()), 0);
  const std::string file = disk.path() + "/DIRUDE_20260314.log";
  w_->EnableWriteLog(true);
  w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "before the disk filled");
  ASSERT_TRUE(disk.Fill());
  testing::internal::CaptureStdout();
  // 200 records of about 395 bytes come to some 79,000, more than the whole 65,536-byte disk, so
  // lines are lost even if a few still fit.
  for (int i = 0; i < 200; ++i)
    w_->WriteLog(1, "KYZ", "a.cpp", 2, "f", "lost line %d %s", i, std::string(300, 'x').c_str());
  disk.Free();
  w_->WriteLog(1, "KYZ", "a.cpp", 3, "f", "room again");
  testing::internal::GetCapturedStdout();
  std::string text;
  ASSERT_TRUE(nskyz::av::util::DecodeLogFile(file, LogWriter::ScrambleKey(), &text));
  const std::vector<std::string> lines = Lines(text.substr(Banner().size()));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().substr(80), "before the disk filled");
  EXPECT_EQ(lines.back().substr(80), "room again");
  // A tmpfs hands out whole pages, so some lines may still fit into the file's last page. Those
  // that did must be complete from their prefix on.
  for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].substr(80, 9), "lost line") << i;
  // The disk object ends with this function, before TearDown runs, and an open file would keep the
  // mount busy.
  w_->EnableWriteLog(false);
}

// A FIFO where the log file would be: enabling the writer returns at once and writes nothing.
TEST_F(LogFileTest, AFifoAtTheLogFileIsNotOpened) {
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits until somebody reads from it, so the calls run under
  // a time limit instead of hanging the test.
  EXPECT_TRUE(kyz_test::ReturnsWithin([this] { w_->EnableWriteLog(true); }, file_));
  EXPECT_TRUE(kyz_test::ReturnsWithin([this] { w_->WriteLog(1, "KYZ", "a.cpp", 1, "f", "nowhere"); }, file_));
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  // The FIFO must still be there, neither deleted nor replaced by a regular file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Files that an older writer left with a torn record (a plain or scrambled line cut without its
// line end): the decoder starts again at the next record.
TEST(LogDecoderTest, TornRecordEndsAtTheNextRecord) {
  const std::string a = "03/14 10:20:30.456|E|1|KYZ|a.cpp(1):f|first line\n";
  const std::string b = "03/14 10:20:30.457|E|1|KYZ|a.cpp(2):f|torn line that the disk cut\n";
  const std::string c = "03/14 10:20:30.458|E|1|KYZ|a.cpp(3):f|after the tear\n";
  const std::string d = "03/14 10:20:30.459|E|1|KYZ|a.cpp(4):f|and on\n";
  // 25 bytes are the marker and 23 characters of text, so the line end is missing.
  const std::string torn = Scramble(b).substr(0, 25);
  std::string bytes = Scramble(a) + torn + Scramble(c) + Scramble(d);
  const char* key = LogWriter::ScrambleKey();
  auto decode = [key](const std::string& raw) {
    return nskyz::av::util::DecodeLogBytes(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                                           key);
  };
  // The decoder ends the torn text with a line end of its own, so the next record starts a new
  // line.
  EXPECT_EQ(decode(bytes), a + b.substr(0, 23) + "\n" + c + d);
  // A plain line cut before a record, and a record cut right after its marker.
  EXPECT_EQ(decode(a.substr(0, 30) + Scramble(c)), a.substr(0, 30) + "\n" + c);
  // A marker with nothing behind it holds no text and leaves no empty line either.
  EXPECT_EQ(decode(Scramble(a) + "\x7A\x7B" + Scramble(c)), a + c);
  // A banner after a torn record (the writer restarted) is found too.
  EXPECT_EQ(decode(torn + Scramble(Banner().substr(0, 146)) + Scramble(c)),
            b.substr(0, 23) + "\n" + Banner().substr(0, 146) + c);
}

TEST_F(LogFileTest, ThreadsLoggingTogetherKeepEveryRecordWhole) {
  w_->EnableWriteLog(true);
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLinesEach; ++i)
        w_->WriteLog(1, "KYZ", "t.cpp", t, "Run", "thread %d line %d", t, i);
    });
  }
  for (std::thread& th : threads) th.join();
  std::string text;
  ASSERT_TRUE(nskyz::av::util::DecodeLogFile(file_, LogWriter::ScrambleKey(), &text));
  // Each of the 1,200 messages is different, so a lost line makes the set too small and a mixed-up
  // one adds a text that does not belong; the size alone tells.
  std::set<std::string> seen;
  for (const std::string& l : Lines(text.substr(Banner().size()))) seen.insert(l.substr(80));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
  EXPECT_TRUE(seen.count("thread 3 line 299"));
}

TEST_F(LogFileTest, SyslogHookWritesLayerLinesAsXplogErrors) {
  StartPlain();
  // The layer's level 4 comes out as an error, "E". The tag fills the tag column and also the
  // function's place in the location, where XPLOG stands for the source file and 42 for the line.
  log_writer_syslog_hook(4, "xpfile", 42, "[layer header]: open failed", 16);
  std::vector<std::string> lines = Lines(Body(file_));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][19], 'E');
  EXPECT_EQ(lines[0].substr(27, 7), "xpfile ");
  EXPECT_EQ(lines[0].substr(35, 16), "XPLOG(42):xpfile");
  EXPECT_EQ(lines[0].substr(80), "[layer header]: open failed");
}

// The layer takes one route per process, so the routing runs in a child process and leaves the
// layer of this test program untouched.
TEST_F(LogFileTest, PortabilityLayerLinesReachTheFileOnceRouted) {
  StartPlain();
  // The child skips the banner by its size, because Banner() called there would contain the
  // child's id and not match.
  const size_t bannerBytes = ReadAll(file_).size();  // written with this process's id
  // The layer takes its first route for good, so this runs where nothing has routed it yet.
  kyz_test::ExpectNoFaultInFreshProcess([this, bannerBytes](kyz_test::Faults& f) {
    f.Check(w_->EnableWriteXpLog(true) == 1, "enable result");
    xpsyslog(esyslog_debug, "xpnet", 77, "resolved %d addresses", 3);
    // The file was never opened, so asking for its position fails, and the message the file layer
    // logs about it is the second of the three lines.
    nskyz::av::xp::io::CFile closed;
    f.Check(closed.GetPos() == -1, "closed file position");  // the file layer reports the misuse
    f.Check(w_->EnableWriteXpLog(false) == 1, "disable result");
    xpsyslog(esyslog_error, "xpnet", 78, "still routed");  // the layer keeps its first route
    std::vector<std::string> lines = Lines(ReadAll(file_).substr(bannerBytes));
    f.Check(lines.size() == 3, "three lines");
    // Guards the indexing below when fewer lines have arrived.
    if (lines.size() == 3) {
      // A debug line is written as an error like the others; its own level survives only as text
      // within the message.
      f.Check(lines[0][19] == 'E', "level letter");
      // Tags are filled up with spaces to 7 characters, which keeps the later columns in place.
      f.Check(lines[0].substr(27, 7) == "xpnet  ", "tag column");
      f.Check(lines[0].substr(35, 15) == "XPLOG(77):xpnet", "location column");
      f.Check(lines[0].find("[debug   ]") != std::string::npos, "layer level text");
      f.Check(lines[0].size() > 100 && lines[0].substr(lines[0].size() - 20) == "resolved 3 addresses",
              "message");
      f.Check(lines[1].substr(27, 7) == "xpfile ", "file layer tag");
      f.Check(lines[1].size() > 100 && lines[1].substr(lines[1].size() - 18) == "illegal operating!",
              "file message");
      f.Check(lines[2].size() > 100 && lines[2].substr(lines[2].size() - 12) == "still routed", "kept route");
    }
  });
}

TEST(LogTrimUin, GivesDecimalOrCutTextPerCall) {
  EXPECT_EQ(LogWriter::LogTrimUin(static_cast<uint64_t>(18446744073709551615ull)), "18446744073709551615");
  using nskyz::av::xp::strutf8;
  // Text is cut to 20 characters, the length of the largest 64-bit number above; shorter text
  // stays whole.
  EXPECT_STREQ(LogWriter::LogTrimUin(strutf8("123456789012345678901234")).c_str(), "12345678901234567890");
  EXPECT_STREQ(LogWriter::LogTrimUin(strutf8("short")).c_str(), "short");
  EXPECT_STREQ(LogWriter::LogTrimUin(strutf8()).c_str(), "");
  const char* p = "as is";
  // Compares the pointers, not the text: a plain C string is handed back without a copy.
  EXPECT_EQ(LogWriter::LogTrimUin(p), p);
  // Two results used in one line do not share a buffer.
  std::string a = LogWriter::LogTrimUin(static_cast<uint64_t>(1)),
              b = LogWriter::LogTrimUin(static_cast<uint64_t>(2));
  EXPECT_NE(a, b);
}

}  // namespace
