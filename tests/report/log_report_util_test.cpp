// The log uploaders' shared pieces: level names, the zone text and the window-time conversion in
// zones with half hours and summer time, the collection of a window's log files (days, the
// eight-day cap, each name once, refused name components) read back by Python's zipfile, and the
// https check of upload URLs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/log/log_writer.h"
#include "pttutil/ptt_util.h"
#include "report/log_report_util.h"
#include "report/support/log_upload_support.h"
#include "support/disk_faults.h"

namespace {

using nskyz::testservice::LogService;
using nskyz::testservice::ZipEntry;
using reporttest::kJan31;

using LogReportUtilTest = reporttest::LogUploadTest;

TEST(LogReportLevels, NamesAndNumbers) {
  const std::pair<int, const char*> toName[] = {
      {-1, "LOG_LEVEL_NONE"}, {0, "LOG_LEVEL_NONE"},    {1, "LOG_LEVEL_ERROR"}, {2, "LOG_LEVEL_INFO"},
      {3, "LOG_LEVEL_DEBUG"}, {4, "LOG_LEVEL_VERBOSE"}, {5, "LOG_LEVEL_NONE"},  {-7, "LOG_LEVEL_NONE"}};
  for (const auto& c : toName) EXPECT_EQ(c.second, logreport::logLevelConvertToStr(c.first)) << c.first;
  const std::pair<const char*, int> toLevel[] = {
      {"LOG_LEVEL_NONE", -1},   {"LOG_LEVEL_ERROR", 1}, {"LOG_LEVEL_INFO", 2},         {"LOG_LEVEL_DEBUG", 3},
      {"LOG_LEVEL_VERBOSE", 4}, {"log_level_info", -1}, {"LOG_LEVEL_NON-STANING", -1}, {"", -1}};
  for (const auto& c : toLevel) EXPECT_EQ(c.second, logreport::logLevelConvertToInt(c.first)) << c.first;
}

TEST(LogReportText, UrlTrimAndHttpsCheck) {
  EXPECT_EQ("1.2.3beta", nskyz::av::url_trim("1.2.3 beta"));
  EXPECT_EQ("a-b.c_d~e", nskyz::av::url_trim("a-b.c_d~e+/%&=\xc3\xa9"));
  const std::pair<const char*, bool> urls[] = {
      {"https://log.example/blb", true},
      {"HTTPS://log.example", true},
      {"https://127.0.0.1:443/x?y", true},
      {"http://log.example/blb", false},
      {"https:///path", false},
      {"https://user@evil/x", false},
      {"ftp://log.example", false},
      {"https://log.example/a b", false},
      {"", false},
      {"//log.example/x", false},
  };
  for (const auto& c : urls) EXPECT_EQ(c.second, logreport::IsHttpsUrl(c.first)) << c.first;
}

TEST_F(LogReportUtilTest, ZoneTextAndWindowTimesFollowTheRealOffset) {
  struct Case {
    const char* tz;
    uint64_t at;
    const char* text;
    int64_t shift;
  };
  const uint64_t july = 1719835200;  // 2024-07-01 12:00 UTC
  const Case cases[] = {
      {"UTC0", kJan31, "UTC0", 0},
      {"CST-8", kJan31 + 20 * 3600, "UTC8", 8 * 3600},  // 04:00 local the next day: still +8
      {"IST-5:30", kJan31, "UTC5.5", 19800},
      {"NST+3:30", kJan31, "UTC-3.5", -12600},
      {"NPT-5:45", kJan31, "UTC5.75", 20700},
      {"CET-1CEST,M3.5.0,M10.5.0/3", kJan31, "UTC1", 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", july, "UTC2", 7200},
  };
  for (const Case& c : cases) {
    SetZone(c.tz);
    EXPECT_EQ(c.text, logreport::LocalTimeZoneText(static_cast<time_t>(c.at))) << c.tz;
    EXPECT_EQ(static_cast<int64_t>(c.at) + c.shift, static_cast<int64_t>(logreport::gmtTimeToLocalTime(c.at)))
        << c.tz;
  }
  // A window in summer is shifted by the summer offset even when the request is made in winter.
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(july + 7200, logreport::gmtTimeToLocalTime(july));
}

TEST_F(LogReportUtilTest, SignedQueryMatchesTheServicesCheck) {
  logreport::QueryValues v{"1.2.3 beta", "user 1", "1400", "mac", "14.1.0"};
  const std::string q = logreport::BuildSignedQuery(v, 1706700000, reporttest::kTestSigningKey);
  const size_t sign = q.find("&sign=");
  ASSERT_NE(std::string::npos, sign);
  EXPECT_EQ(
      "kyzVersion=1.2.3beta&localTime=1706700000&localTimeZone=UTC0&openId=user1&sdkAppId=1400&systemType=mac"
      "&systemVersion=14.1.0&time=1706700000",
      q.substr(0, sign));
  EXPECT_EQ(LogService::Sign(q.substr(0, sign), reporttest::kTestSigningKey), q.substr(sign + 6));
  EXPECT_EQ(32u, q.size() - sign - 6);
}

class DealLogFileTest : public reporttest::LogUploadTest {
 protected:
  std::vector<std::string> Zip(uint64_t start, uint64_t end, const std::string& seq = "s") {
    names_.clear();
    path_ = logreport::DealLogFile(LogDir(), "1400", "1234567", seq, static_cast<uint32_t>(start),
                                   static_cast<uint32_t>(end), &names_);
    if (path_.empty()) return {};
    std::ifstream in(path_, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ZipEntry> entries;
    std::string error;
    EXPECT_TRUE(LogService::Unpack(bytes, &entries, &error)) << error;
    std::vector<std::string> out;
    for (const ZipEntry& e : entries) out.push_back(e.name);
    EXPECT_EQ(names_, out) << "the gathered names are the archive's entries";
    return out;
  }
  std::vector<std::string> names_;
  std::string path_;
};

TEST_F(DealLogFileTest, DaysOfTheWindowAndTheEightDayCap) {
  // 2024-01-31 .. 2024-02-11, one log a day.
  std::vector<std::string> all;
  for (int d = 0; d < 12; ++d) {
    const std::string name =
        LogWriter::GenLogFileName(static_cast<time_t>(kJan31 + d * 86400ull), "DIRUDE", "log");
    WriteLogFile(name, "day " + std::to_string(d));
    all.push_back(name);
  }
  WriteLogFile("rovkt_20240131.trelk", "side");
  EXPECT_EQ((std::vector<std::string>{"DIRUDE_20240131.log", "rovkt_20240131.trelk"}),
            Zip(kJan31 + 10 * 3600, kJan31 + 14 * 3600));
  EXPECT_EQ(path_, Path("1400_1234567_s.zip"));
  // Ten days: the start day and seven more.
  const std::vector<std::string> ten = Zip(kJan31 + 3600, kJan31 + 10 * 86400, "ten");
  std::vector<std::string> eight(all.begin(), all.begin() + 8);
  eight.insert(eight.begin() + 1, "rovkt_20240131.trelk");
  EXPECT_EQ(eight, ten);
  // A window that ends before it starts makes nothing, also on the same day; one of no length
  // still collects its day.
  EXPECT_TRUE(Zip(kJan31 + 3600, kJan31 - 1).empty());
  EXPECT_TRUE(Zip(kJan31 + 7200, kJan31 + 3600).empty());
  EXPECT_EQ((std::vector<std::string>{"DIRUDE_20240131.log", "rovkt_20240131.trelk"}),
            Zip(kJan31 + 7200, kJan31 + 7200));
}

TEST_F(DealLogFileTest, EachNameOnceWhateverTheRotationCount) {
  WriteLogFile("DIRUDE_20240131.log", "day");
  WriteLogFile("DIRUDE_20240131.log.1", "older");
  const int kept = LogWriter::m_maxLogFileCount.load();
  LogWriter::m_maxLogFileCount = 1;  // every rotation suffix is empty
  EXPECT_EQ(std::vector<std::string>{"DIRUDE_20240131.log"}, Zip(kJan31, kJan31 + 60));
  LogWriter::m_maxLogFileCount = kept;
  EXPECT_EQ((std::vector<std::string>{"DIRUDE_20240131.log", "DIRUDE_20240131.log.1"}),
            Zip(kJan31, kJan31 + 60));
}

TEST_F(DealLogFileTest, NameComponentsFromOutsideAreChecked) {
  WriteLogFile("DIRUDE_20240131.log", "day");
  for (const char* seq : {"../up", "a/b", "a b", "x\xc3\xa9", "a\\b"}) {
    EXPECT_TRUE(Zip(kJan31, kJan31 + 60, seq).empty()) << seq;
    EXPECT_TRUE(names_.empty());
  }
  EXPECT_EQ(5, Count("log archive name refused"));
  std::vector<std::string> names;
  EXPECT_TRUE(logreport::DealLogFile(LogDir(), "14/00", "1", "s", static_cast<uint32_t>(kJan31),
                                     static_cast<uint32_t>(kJan31 + 60), &names)
                  .empty());
  EXPECT_FALSE(Zip(kJan31, kJan31 + 60, "ok-1.2_3").empty());
}

// An archive that does not reach the disk whole (a full disk while it is written or closed) is not
// handed on for upload: no path, no names, no partial archive left, one log line. An empty log file
// still takes its empty entry, as before.
TEST_F(DealLogFileTest, AnArchiveThatCannotBeWrittenWholeIsNotUploaded) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += std::to_string(i * 7919 % 10007) + " ";
  WriteLogFile("DIRUDE_20240131.log", big);
  WriteLogFile("DIRUDE_20240131.log.1", "");
  const std::string archive = Path("1400_1234567_s.zip");
  ASSERT_EQ(2u, Zip(kJan31, kJan31 + 60).size());
  struct stat st;
  ASSERT_EQ(0, stat(archive.c_str(), &st));
  const long long size = st.st_size;
  unlink(archive.c_str());
  // Cut in its first entry's header, in the deflated data, and one byte before its end.
  for (long long budget : {0LL, 30LL, size / 2, size - 1}) {
    SCOPED_TRACE(budget);
    const int before = Count("could not be written");
    {
      kyz_test::ScopedWriteFault full(archive, budget);
      EXPECT_TRUE(Zip(kJan31, kJan31 + 60).empty());
    }
    EXPECT_TRUE(path_.empty());
    EXPECT_TRUE(names_.empty());
    EXPECT_NE(0, access(archive.c_str(), F_OK)) << "no partial archive is left";
    EXPECT_EQ(before + 1, Count("could not be written"));
  }
  // Room again: the whole archive, read back by an independent reader.
  EXPECT_EQ((std::vector<std::string>{"DIRUDE_20240131.log", "DIRUDE_20240131.log.1"}),
            Zip(kJan31, kJan31 + 60));
}

// The same on a real file system that fills, where the test may mount one.
TEST_F(DealLogFileTest, AnArchiveOnAFullTmpfsIsNotUploaded) {
  kyz_test::SmallTmpfs disk(1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  std::string noise;
  for (int i = 0; i < 60000; ++i) noise += std::to_string(static_cast<unsigned>(i) * 2654435761u);
  { std::ofstream(disk.path() + "/DIRUDE_20240131.log", std::ios::binary) << noise; }
  ASSERT_TRUE(disk.Fill());
  std::vector<std::string> names;
  EXPECT_TRUE(logreport::DealLogFile(disk.path(), "1400", "1234567", "s", static_cast<uint32_t>(kJan31),
                                     static_cast<uint32_t>(kJan31 + 60), &names)
                  .empty());
  EXPECT_TRUE(names.empty());
  EXPECT_NE(0, access((disk.path() + "/1400_1234567_s.zip").c_str(), F_OK));
}

// A FIFO where a log file or the archive would be: nothing blocks. The FIFO log file takes an
// empty entry, as an unreadable file does; a FIFO at the archive's path makes no archive.
TEST_F(DealLogFileTest, NonRegularPathsNeverBlock) {
  WriteLogFile("DIRUDE_20240131.log", "day");
  const std::string fifo = Path("DIRUDE_20240131.log.1");
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  std::vector<std::string> got;
  EXPECT_TRUE(kyz_test::ReturnsWithin([&] { got = Zip(kJan31, kJan31 + 60); }, fifo));
  EXPECT_EQ((std::vector<std::string>{"DIRUDE_20240131.log", "DIRUDE_20240131.log.1"}), got);
  unlink(fifo.c_str());
  unlink(Path("1400_1234567_s.zip").c_str());
  ASSERT_TRUE(kyz_test::MakeFifo(Path("1400_1234567_s.zip")));
  EXPECT_TRUE(kyz_test::ReturnsWithin([&] { got = Zip(kJan31, kJan31 + 60); }, Path("1400_1234567_s.zip")));
  EXPECT_TRUE(got.empty());
  unlink(Path("1400_1234567_s.zip").c_str());
}

TEST_F(LogReportUtilTest, RedactedReplies) {
  EXPECT_EQ(
      "{\"a\":{\"Authorization\":\"\",\"b\":[{\"accessToken\":\"\"}],\"url\":\"https://h/p\"},\"x\":1}",
      logreport::RedactedReply("{\"x\":1,\"a\":{\"Authorization\":\"s1\",\"url\":\"https://h/p?sig=s2\","
                               "\"b\":[{\"accessToken\":\"s3\"}]}}"));
  EXPECT_EQ("<15 bytes, not JSON>", logreport::RedactedReply("{\"signature\":\"s"));
  std::string deep(100000, '[');
  EXPECT_EQ("<100000 bytes, not JSON>", logreport::RedactedReply(deep));
}

}  // namespace
