/*
 * Pins how VersionHelp turns the fixed numbers 2, 9 and 13 and a build date into a packed number
 * and a text. The upper half of the number is 0x029D, with 13 as the digit D, and the lower half
 * is month * 100 + day. Fixed dates cover the arithmetic and the odd inputs, then the real build
 * date is checked against the same functions. The application version is process-wide state, so
 * its initial value is checked in a fresh process.
 */
#include "foundation/version/version_help.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/fresh_process.h"

namespace {

using nskyz::av::VersionHelp;

TEST(VersionHelp, FixedNumbersAreTwoNineThirteen) {
  EXPECT_EQ(VersionHelp::GetMajorVersion(), 2);
  EXPECT_EQ(VersionHelp::GetMinorVersion(), 9);
  EXPECT_EQ(VersionHelp::GetFixVersion(), 13);
}

TEST(VersionHelp, BuildDatesGiveTheirDayNumberAndText) {
  struct Case {
    const char* date;
    int day;
    uint32_t version;
    const char* text;
  };
  // Worked for the first row: September 9 gives 9 * 100 + 9 = 909, which is 0x038D in the low
  // half.
  const Case cases[] = {
      {"Sep  9 2024", 909, 0x029D038Du, "2.9.13.452618d5@909"},
      {"Jan  1 2025", 101, 0x029D0065u, "2.9.13.452618d5@101"},
      {"Dec 31 2030", 1231, 0x029D04CFu, "2.9.13.452618d5@1231"},
      {"Oct 10 2024", 1010, 0x029D03F2u, "2.9.13.452618d5@1010"},
      // No month name and no day: the number falls back to 1300, the text keeps 0.
      {"", 0, 0x029D0514u, "2.9.13.452618d5@0"},
      {"xxxxxxxxxxx", 0, 0x029D0514u, "2.9.13.452618d5@0"},
      // A day without a month name still counts; a month without a day too.
      {"abc 17 2024", 17, 0x029D0011u, "2.9.13.452618d5@17"},
      {"Mar", 300, 0x029D012Cu, "2.9.13.452618d5@300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(VersionHelp::BuildDayFromDate(c.date), c.day);
    EXPECT_EQ(VersionHelp::ComputeVersion(c.date), c.version);
    EXPECT_STREQ(VersionHelp::ComputeVersionText(c.date, "452618d5").c_str(), c.text);
  }
}

// The day is read apart from the month name: 12 counts with January as 1 * 100 + 12 = 112, where
// February would give 212.
TEST(VersionHelp, MonthNamesAreSearchedInCalendarOrder) {
  // Both "Feb" and "Jan" appear; January is tried first.
  EXPECT_EQ(VersionHelp::BuildDayFromDate("Feb 12 Jan"), 112);
}

TEST(VersionHelp, MalformedDayNeverReachesTheVersionFields) {
  // The mask keeps the fixed half only; the sign bits of a negative day would otherwise spread
  // into it.
  EXPECT_EQ(VersionHelp::ComputeVersion("xxx -5 2024") & 0xFFFF0000u, 0x029D0000u);
  EXPECT_EQ(VersionHelp::ComputeVersion(nullptr), 0x029D0514u);
}

TEST(VersionHelp, ThisBuildsNumberAndTextFollowItsBuildDate) {
  const char* date = VersionHelp::GetBuildDate();
  // Eleven characters is the "Mmm dd yyyy" form; the checks that follow depend on it.
  ASSERT_EQ(std::string(date).size(), 11u) << date;
  EXPECT_STREQ(VersionHelp::GetBuildTag(), "452618d5");
  EXPECT_EQ(VersionHelp::GetVersion(), VersionHelp::ComputeVersion(date));
  EXPECT_GE(VersionHelp::GetVersion() & 0xFFFFu, 101u);
  // A real date ends at 1231, so the fallback 1300 would be caught here.
  EXPECT_LE(VersionHelp::GetVersion() & 0xFFFFu, 1231u);
  char expected[64];
  std::snprintf(expected, sizeof expected, "2.9.13.452618d5@%d", VersionHelp::BuildDayFromDate(date));
  EXPECT_STREQ(VersionHelp::GetVersionText()->c_str(), expected);
  // Compares what is returned, not the characters: repeated calls hand out the same object.
  EXPECT_EQ(VersionHelp::GetVersionText(), VersionHelp::GetVersionText());
}

TEST(VersionHelp, AppVersionStartsUnknownAndNullClearsIt) {
  // The first value is seen only where nothing has set one yet.
  kyz_test::ExpectNoFaultInFreshProcess([](kyz_test::Faults& f) {
    f.Check(*VersionHelp::GetAppVersion() == "Unknown", "starts unknown");
    VersionHelp::SetAppVersion("1.4.2");
    f.Check(*VersionHelp::GetAppVersion() == "1.4.2", "set");
    VersionHelp::SetAppVersion(nullptr);
    f.Check(VersionHelp::GetAppVersion()->empty(), "null clears");
    f.Check(std::string(VersionHelp::GetAppVersion()->c_str()).empty(), "empty text");
  });
}

}  // namespace
