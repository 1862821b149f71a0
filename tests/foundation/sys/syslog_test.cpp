// The layer's log channel: line layout, threshold, the once-only hooks and the cut of long messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

#include "foundation/sys/thread_local_storage_posix.h"
#include "foundation/sys/xp_result.h"
#include "foundation/sys/xp_thread.h"
#include "foundation/sys/xp_time.h"
#include "support/syslog_capture.h"

using kyztest::CapturedSyslog;
using kyztest::StartSyslogCapture;

namespace {
// Matches a bracketed date and time by shape only, such as [2001-02-03 04:05:06], since the clock
// value is not predictable.
const char kTimeField[] = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])";
}

TEST(XpSyslog, LineHasTimeTickLevelThreadTagAndLine) {
  StartSyslogCapture();
  // Ticks taken on both sides of the call bound the one printed in the line.
  uint64_t before = xp_gettickcount();
  EXPECT_EQ(xpsyslog(esyslog_debug, "layout", 42, "value=%d", 42), esyslog_debug);
  uint64_t after = xp_gettickcount();
  auto lines = CapturedSyslog();
  ASSERT_EQ(lines.size(), 1u);
  const auto& l = lines[0];
  EXPECT_EQ(l.level, 4);
  EXPECT_EQ(l.tag, "layout");
  EXPECT_EQ(l.line, 42);
  // The second time field is optional because the regular-time hook, once installed, stays for the
  // process; whether it is there depends on which tests ran before.
  std::regex layout(std::string("^") + kTimeField + "(?:" + kTimeField +
                    R"()?\[(\d+)\]\[debug   \]\[unnamed thread:(-?\d+)\]\[layout:42\]: value=42$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l.text, m, layout)) << l.text;
  uint64_t tick = std::stoull(m[1].str());
  EXPECT_GE(tick, before);
  EXPECT_LE(tick, after);
  // The id is logged as a signed 32-bit number, so it is narrowed the same way here and the
  // pattern allows a minus sign.
  EXPECT_EQ(std::stol(m[2].str()), static_cast<long>(static_cast<int32_t>(xpthread_selfid())));
  EXPECT_EQ(l.text.substr(static_cast<size_t>(l.header)), "value=42");
}

TEST(XpSyslog, LevelTextsAndThreadNameAppear) {
  StartSyslogCapture();
  static const char kName[] = "sdk_task_default";
  xpthread_setname(kName);
  // The index is the level, from 0 for important to 4 for debug. The padding inside the brackets
  // is part of the layout.
  const char* expected[] = {"[important   ]", "[error   ]", "[warning ]", "[notice  ]", "[debug   ]"};
  for (int level = 0; level <= 4; ++level) xpsyslog(level, "lv", level, "x");
  // Cleared before the checks, so that a failed ASSERT cannot leave the name on this thread; the
  // layout test expects an unnamed one.
  xpthread_setname(nullptr);
  auto lines = CapturedSyslog();
  ASSERT_EQ(lines.size(), 5u);
  for (int level = 0; level <= 4; ++level) {
    EXPECT_NE(lines[level].text.find(expected[level]), std::string::npos) << lines[level].text;
    EXPECT_NE(lines[level].text.find("[sdk_task_default:"), std::string::npos);
  }
}

TEST(XpSyslog, ThresholdFiltersAndASecondHookIsRefused) {
  StartSyslogCapture();
  xpsyslog(4, "t", 1, "passes at the default threshold");
  syslog_setlevel(2);
  xpsyslog(3, "t", 2, "filtered");
  xpsyslog(2, "t", 3, "passes");
  syslog_setlevel(kXpSyslogDefaultThreshold);
  errno = 0;
  EXPECT_EQ(syslog_hook([](int, const char*, int, const char*, int) {}), kXpErrExists);
  EXPECT_EQ(errno, kXpErrExists);
  EXPECT_EQ(syslog_hook(nullptr), kXpErrExists);  // an installed hook is never removed
  xpsyslog(1, "t", 4, "still reaches the first hook");
  auto lines = CapturedSyslog();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].line, 1);
  EXPECT_EQ(lines[1].line, 3);
  EXPECT_EQ(lines[2].line, 4);
}

TEST(XpSyslog, RegularTimeHookAddsASecondTimeAndIsInstalledOnce) {
  // The hook's 86400 seconds are printed as local time; in UTC they read 1970-01-02 00:00:00.
  setenv("TZ", "UTC", 1);
  tzset();
  StartSyslogCapture();
  // Returns 0 only for the first install in the process, so no other test may install this hook
  // earlier. Had the second hook won, the line would show 1970-01-01.
  EXPECT_EQ(sysregulartime_hook([]() -> int64_t { return 86400; }), 0);
  EXPECT_EQ(sysregulartime_hook([]() -> int64_t { return 0; }), kXpErrExists);
  xpsyslog(1, "rt", 7, "m");
  auto lines = CapturedSyslog();
  ASSERT_EQ(lines.size(), 1u);
  std::regex twoTimes(std::string("^") + kTimeField + R"(\[1970-01-02 00:00:00\]\[\d+\]\[error   \].*: m$)");
  EXPECT_TRUE(std::regex_match(lines[0].text, twoTimes)) << lines[0].text;
}

// Long messages end at 10,240 bytes with "..."; a multi-byte character split by the cut is dropped.
TEST(XpSyslog, LongMessageIsCutBeforeASplitCharacter) {
  struct Case {
    const char* unit;
    int width;
  } cases[] = {{"a", 1}, {"\xC3\xA9", 2}, {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x8E\xB5", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::string message;
    while (message.size() < 12000) message += c.unit;
    StartSyslogCapture();
    xpsyslog(1, "cut", 1, "%s", message.c_str());
    auto lines = CapturedSyslog();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& text = lines[0].text;
    const int header = lines[0].header;
    // Offset of the dots in the whole line, header included, because the limit counts the header
    // too. For a three-byte unit it must be 10,238 to 10,240: less than one character is given up.
    const int dots = static_cast<int>(text.size()) - 3;
    ASSERT_EQ(text.substr(static_cast<size_t>(dots)), "...");
    EXPECT_LE(dots, kXpSyslogTextLimitBytes);
    EXPECT_GT(dots, kXpSyslogTextLimitBytes - c.width);
    EXPECT_EQ((dots - header) % c.width, 0) << "the text before the dots ends on a whole character";
  }
}

TEST(XpSyslog, ShortMessageIsNotCut) {
  StartSyslogCapture();
  // The 200 bytes held back leave room for the header within the limit.
  std::string message(kXpSyslogTextLimitBytes - 200, 'q');
  xpsyslog(1, "short", 1, "%s", message.c_str());
  auto lines = CapturedSyslog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.substr(static_cast<size_t>(lines[0].header)), message);
}
