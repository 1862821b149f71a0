/*
 * Checks the text that LogWriter::FormatLine builds and the pair of levels that the shared writer
 * keeps. Format wraps the va_list call and returns the written bytes as a string, so the line
 * tests can compare fixed columns by index. The level test works on the process-wide instance
 * instead, and ends by setting the levels to 2 and 1.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "foundation/log/log_writer.h"
#include "foundation/result/av_result_codes.h"

namespace {

using nskyz::av::AV_ERR_INVALID_ARGUMENT;

std::string Format(int level, const char* tag, const char* file, int line, const char* func, const char* fmt,
                   ...) {
  char buf[LogWriter::kLineBufferBytes];
  va_list args;
  va_start(args, fmt);
  int n = LogWriter::FormatLine(buf, level, tag, file, line, func, fmt, args);
  va_end(args);
  return std::string(buf, n);
}

TEST(LogLine, PrefixHasFixedColumnsAndMessageStartsAt81) {
  std::string s = Format(2, "KYZ", "/a/b/room.cpp", 42, "nskyz::av::CRoom::Enter", "hello %d", 7);
  ASSERT_GT(s.size(), 80u);
  EXPECT_EQ(s[18], '|');
  EXPECT_EQ(s[19], 'I');
  EXPECT_EQ(s[20], '|');
  EXPECT_EQ(s[26], '|');
  EXPECT_EQ(s.substr(27, 7), "KYZ    ");
  EXPECT_EQ(s[34], '|');
  // The location is the file's base name, the line number and the last part of the qualified
  // function name. It has 18 characters here, so 26 spaces fill the 44 columns.
  EXPECT_EQ(s.substr(35, 44), std::string("room.cpp(42):Enter") + std::string(44 - 18, ' '));
  EXPECT_EQ(s[79], '|');
  EXPECT_EQ(s.substr(80), "hello 7\n");
}

TEST(LogLine, LevelLettersFollowTheLevelTable) {
  const char expected[] = {'F', 'U', 'E', 'I', 'D', 'V'};
  for (int level = -1; level <= 4; ++level) {
    EXPECT_EQ(Format(level, "KYZ", "f.cpp", 1, "f", "x")[19], expected[level + 1]) << level;
  }
}

TEST(LogLine, LongMessageIsCutAt1022CharactersWithoutLineEnd) {
  std::string msg(2000, 'm');
  std::string s = Format(1, "KYZ", "f.cpp", 1, "f", "%s", msg.c_str());
  // The 80-character prefix counts toward the limit, so 942 of the 2000 message characters are
  // kept.
  EXPECT_EQ(s.size(), 1022u);
  EXPECT_NE(s.back(), '\n');
}

TEST(LogLine, LongTagAndLocationAreCut) {
  std::string longName(100, 'n');
  std::string s = Format(1, "ABCDEFGHIJ", longName.c_str(), 1, "f", "x");
  EXPECT_EQ(s.substr(27, 7), "ABCDEFG");
  EXPECT_EQ(s.substr(35, 44), std::string(44, 'n'));
  EXPECT_EQ(s[79], '|');
}

TEST(LogWriterLevels, OutOfRangeLevelsAreRefusedAndKept) {
  LogWriter* w = LogWriter::GetInstance();
  EXPECT_EQ(LogWriter::s_logWriter.load(), w);
  int f = 0, c = 0;
  w->GetLogLevel(&f, &c);
  // One bad value refuses the whole pair, including the valid value beside it.
  EXPECT_EQ(w->SetLogLevel(5, 1), AV_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(w->SetLogLevel(2, -2), AV_ERR_INVALID_ARGUMENT);
  int f2 = 0, c2 = 0;
  w->GetLogLevel(&f2, &c2);
  EXPECT_EQ(f, f2);
  EXPECT_EQ(c, c2);
  EXPECT_EQ(w->SetLogLevel(3, 0), 0);
  w->GetLogLevel(&f2, &c2);
  EXPECT_EQ(f2, 3);
  EXPECT_EQ(c2, 0);
  EXPECT_EQ(w->SetLogLevel(2, 1), 0);
}

}  // namespace
