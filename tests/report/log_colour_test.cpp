// Colouring windows of the default uploader: the file "divuva_push.config" (a compact JSON array
// and a line feed read back by Python's json, owner-only whatever the umask, also when rewritten),
// the file level raised while a window is open and restored after it, across a restart, and the
// ended window's logs uploaded and then deleted with the window leaving the file; a window sent
// again stored once, the file capped, and the windows of one tick ended in one rewrite.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "foundation/log/log_writer.h"
#include "report/log_reporter.h"
#include "report/support/log_upload_support.h"
#include "support/command_output.h"
#include "support/disk_faults.h"

namespace {

using nskyz::testservice::kLogReportPath;
using reporttest::kAppId;
using reporttest::kJan31;
using reporttest::kOpenId;

constexpr const char* kColourFile = "divuva_push.config";

// How often one file of a folder is opened for reading and for writing, as the kernel saw it
// (inotify on the folder). Opens are watched too, so that two closes in a row never merge into one
// event.
class FileOpens {
 public:
  FileOpens(const std::string& dir, std::string name) : m_name(std::move(name)) {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) inotify_add_watch(m_fd, dir.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
  }
  ~FileOpens() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Ok() const { return m_fd >= 0; }
  // Counts since the last call.
  std::pair<int, int> ReadsAndWrites() {
    int reads = 0, writes = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0 && m_name == e->name) {
          if (e->mask & IN_CLOSE_NOWRITE) ++reads;
          if (e->mask & IN_CLOSE_WRITE) ++writes;
        }
        p += sizeof(inotify_event) + e->len;
      }
    }
    return {reads, writes};
  }

 private:
  int m_fd = -1;
  std::string m_name;
};

class LogColourTest : public reporttest::LogUploadTest {
 protected:
  void SetUp() override {
    reporttest::LogUploadTest::SetUp();
    oldUmask_ = umask(0);  // the file must be owner-only all the same
    SetFileLevel(LOG_LEVEL_INFO);
    NewReporter();
  }
  void TearDown() override {
    Drop();
    umask(oldUmask_);
    reporttest::LogUploadTest::TearDown();
  }
  void NewReporter() {
    reporter_ = std::make_unique<LogReporter>();
    reporter_->SetClock(&Now);
    reporter_->SetAppInfo(kAppId, kOpenId, "1.2.3");
  }
  void Drop() {
    if (reporter_) kyz_test::FlushTask(reporter_->Task());
    reporter_.reset();
  }
  void Tick() {
    reporter_->OnTimer(0);
    ASSERT_TRUE(WaitIdle(reporter_.get()));
  }
  static int FileLevel() {
    int file = 0, console = 0;
    LogWriter::GetInstance()->GetLogLevel(&file, &console);
    return file;
  }
  static int ConsoleLevel() {
    int file = 0, console = 0;
    LogWriter::GetInstance()->GetLogLevel(&file, &console);
    return console;
  }
  static void SetFileLevel(int level) { LogWriter::GetInstance()->SetLogLevel(level, ConsoleLevel()); }
  int Mode(const std::string& name) const {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }
  // The file read by Python: each window as "seq start end level default keys".
  std::string PythonView() const {
    const std::string py =
        std::string(KYZ_PYTHON3) +
        " -c 'import json,sys; t=open(sys.argv[1]).read(); assert t.endswith(\"]\\n\"), t; "
        "assert t.count(\"\\n\")==1 and \": \" not in t, t; "
        "[print(w[\"seq\"], w[\"logStartTime\"], w[\"logEndTime\"], w[\"logLevel\"], "
        "w[\"defaultLogLevel\"], len(w)) for w in json.loads(t)]' " +
        Path(kColourFile) + " 2>&1";
    return kyz_test::RunCommand(py).out;
  }

  std::unique_ptr<LogReporter> reporter_;
  mode_t oldUmask_ = 0;
};

TEST_F(LogColourTest, OpenWindowRaisesTheLevelUploadsWhenEndedAndLeavesTheFile) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  WriteLogFile("rovkt_20240131.trelk", "side");
  const uint64_t start = Now() - 60, end = Now() + 600;
  service->CueReply(kLogReportPath,
                    Reply("\"logLevel\":[" + ColourWindow("c1", start, end, "LOG_LEVEL_DEBUG") + "]"));
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(LOG_LEVEL_DEBUG, FileLevel()) << "applied as it arrives";
  EXPECT_EQ(LOG_LEVEL_NONE, ConsoleLevel());
  EXPECT_EQ(0600, Mode(kColourFile));
  EXPECT_EQ("c1 " + std::to_string(start) + " " + std::to_string(end) + " LOG_LEVEL_DEBUG LOG_LEVEL_INFO 8\n",
            PythonView());
  EXPECT_TRUE(service->Uploads().empty());

  // A restart: the level is back to the host's, the file brings the window back.
  Drop();
  SetFileLevel(LOG_LEVEL_INFO);
  NewReporter();
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(LOG_LEVEL_DEBUG, FileLevel());
  EXPECT_EQ(1, Count("start loglevel:2"));

  // The window ends: its logs go up, the level comes back, the window and the logs go.
  SetNow(end);
  Tick();
  ASSERT_EQ(1u, service->Uploads().size());
  EXPECT_EQ("colour-auth-secret", service->Uploads()[0].headers.at("authorization"));
  std::vector<nskyz::testservice::ZipEntry> entries;
  std::string error;
  ASSERT_TRUE(nskyz::testservice::LogService::Unpack(service->Uploads()[0].archive, &entries, &error))
      << error;
  EXPECT_EQ(2u, entries.size());
  EXPECT_EQ(LOG_LEVEL_INFO, FileLevel());
  EXPECT_EQ(1, Count("reset loglevel:2"));
  EXPECT_EQ(1, Count("onUploadLogColourFile :sucess"));
  EXPECT_EQ("", ReadFile(kColourFile)) << "zero bytes once the last window is gone";
  EXPECT_FALSE(Exists("DIRUDE_20240131.log"));
  EXPECT_FALSE(Exists("rovkt_20240131.trelk"));
  EXPECT_FALSE(Exists("1400_1234567_c1.zip"));
  EXPECT_EQ(std::string::npos, LogText().find("colour-auth-secret"));
}

TEST_F(LogColourTest, FailedUploadKeepsTheWindowForTheNextCheck) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->CueUploadStatus(503);
  service->CueReply(
      kLogReportPath,
      Reply("\"logLevel\":[" + ColourWindow("c2", Now() - 100, Now() - 10, "LOG_LEVEL_VERBOSE") + "]"));
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_TRUE(service->Uploads().empty()) << "ended on arrival, uploaded at the next check";
  Tick();
  ASSERT_EQ(1u, service->Uploads().size());
  EXPECT_NE(std::string::npos, PythonView().find("c2 ")) << "still in the file";
  EXPECT_TRUE(Exists("DIRUDE_20240131.log"));
  chmod(Path(kColourFile).c_str(), 0644);
  Tick();
  ASSERT_EQ(2u, service->Uploads().size());
  EXPECT_EQ("", ReadFile(kColourFile));
  EXPECT_EQ(0600, Mode(kColourFile)) << "kept owner-only when rewritten";
  EXPECT_FALSE(Exists("DIRUDE_20240131.log"));
}

// A full disk that cuts the archive short is no "nothing to send": the window and its logs stay for
// a later check, as after a failed upload.
TEST_F(LogColourTest, AnArchiveTheDiskCannotHoldKeepsTheWindowAndItsLogs) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  service->CueReply(
      kLogReportPath,
      Reply("\"logLevel\":[" + ColourWindow("c3", Now() - 100, Now() - 10, "LOG_LEVEL_VERBOSE") + "]"));
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  {
    kyz_test::ScopedWriteFault full(Path("1400_1234567_c3.zip"), 0);
    Tick();
    Tick();
  }
  EXPECT_TRUE(service->Uploads().empty());
  EXPECT_EQ(2, Count("log colour window c3 kept: its archive could not be made"));
  EXPECT_EQ(0, Count("onUploadLogColourFile"));
  EXPECT_NE(std::string::npos, PythonView().find("c3 ")) << "still in the file";
  EXPECT_TRUE(Exists("DIRUDE_20240131.log"));
  EXPECT_FALSE(Exists("1400_1234567_c3.zip"));
  // Room again: the next check sends it, and the window and its logs go.
  Tick();
  ASSERT_EQ(1u, service->Uploads().size());
  EXPECT_EQ("", ReadFile(kColourFile));
  EXPECT_FALSE(Exists("DIRUDE_20240131.log"));
}

TEST_F(LogColourTest, OrderOfOpenAndEndedWindows) {
  // Two open windows: the later in the file decides at a check; on arrival the first one applies.
  const uint64_t now = Now();
  service->CueReply(kLogReportPath,
                    Reply("\"logLevel\":[" + ColourWindow("a", now - 5, now + 100, "LOG_LEVEL_ERROR") + "," +
                          ColourWindow("b", now - 5, now + 100, "LOG_LEVEL_VERBOSE") + "," +
                          ColourWindow("c", now + 50, now + 50, "LOG_LEVEL_DEBUG") + "]"));
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  EXPECT_EQ(LOG_LEVEL_ERROR, FileLevel());
  Tick();
  EXPECT_EQ(LOG_LEVEL_VERBOSE, FileLevel());
  // "c" ends at now + 50 (never open) and, without logs, counts as uploaded; the fetch after the
  // colour uploads brings "d", whose default is the level "b" raised.
  service->CueReply(kLogReportPath,
                    Reply("\"logLevel\":[" + ColourWindow("d", now + 50, now + 60, "LOG_LEVEL_DEBUG") + "]"));
  SetNow(now + 50);
  Tick();
  EXPECT_EQ(LOG_LEVEL_DEBUG, FileLevel()) << "\"d\" applied as it arrived";
  EXPECT_EQ(0, Count("reset loglevel")) << "no reset while windows are open";
  EXPECT_NE(std::string::npos,
            PythonView().find("d " + std::to_string(now + 50) + " " + std::to_string(now + 60) +
                              " LOG_LEVEL_DEBUG LOG_LEVEL_VERBOSE 8"));
  // All ended: "d" is the last ended window in the file, so the raised level comes back.
  SetNow(now + 100);
  Tick();
  EXPECT_EQ(LOG_LEVEL_VERBOSE, FileLevel());
  EXPECT_EQ(1, Count("reset loglevel:4"));
}

TEST_F(LogColourTest, PlainHttpWindowIsDroppedWithItsLogsKept) {
  WriteLogFile("DIRUDE_20240131.log", "day log");
  std::string w = ColourWindow("h1", Now() - 100, Now() - 10, "LOG_LEVEL_DEBUG");
  w.replace(w.find("https://"), 8, "http://");
  service->CueReply(kLogReportPath, Reply("\"logLevel\":[" + w + "]"));
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  Tick();
  EXPECT_TRUE(service->Uploads().empty());
  EXPECT_EQ(1, Count("log colour window h1 dropped: its upload URL is not https"));
  EXPECT_EQ("", ReadFile(kColourFile));
  EXPECT_TRUE(Exists("DIRUDE_20240131.log"));
}

// The service sends the same open window in every reply, once a second: it is kept once, whatever
// the number of replies, in the file's form.
TEST_F(LogColourTest, AWindowSentAgainIsStoredOnce) {
  const uint64_t start = Now() - 60, end = Now() + 1000 * 60;
  const std::string reply =
      Reply("\"interval\":1,\"logLevel\":[" + ColourWindow("again", start, end, "LOG_LEVEL_DEBUG") + "]");
  constexpr int kReplies = 1000;
  service->CueReply(kLogReportPath, reply);
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  const std::string once = ReadFile(kColourFile);
  for (int i = 1; i < kReplies; ++i) {
    service->CueReply(kLogReportPath, reply);
    Advance(30);
    Tick();
  }
  ASSERT_EQ(static_cast<size_t>(kReplies), service->ReportRequests().size()) << "one fetch per tick";
  EXPECT_EQ(once, ReadFile(kColourFile));
  EXPECT_EQ(
      "again " + std::to_string(start) + " " + std::to_string(end) + " LOG_LEVEL_DEBUG LOG_LEVEL_INFO 8\n",
      PythonView());
  EXPECT_EQ(LOG_LEVEL_DEBUG, FileLevel());
}

// A reply of 600 windows that have all ended: the file keeps the newest 64 (one line says so), and
// the tick that ends them reads the file twice (the check, then the removal) and rewrites it once.
TEST_F(LogColourTest, ManyWindowsAreCappedAndEndInOneRewrite) {
  constexpr int kWindows = 600;
  const uint64_t start = Now() - 100, end = Now() - 10;
  std::string windows;
  for (int i = 0; i < kWindows; ++i) {
    char seq[8];
    std::snprintf(seq, sizeof seq, "e%03d", i);
    if (i) windows += ",";
    windows += "{\"seq\":\"" + std::string(seq) + "\",\"host\":\"" + service->BaseUrl() +
               "\",\"authorization\":\"a\",\"path\":\"/x\",\"logStartTime\":" + std::to_string(start) +
               ",\"logEndTime\":" + std::to_string(end) + ",\"logLevel\":\"LOG_LEVEL_DEBUG\"}";
  }
  const std::string reply = Reply("\"logLevel\":[" + windows + "]");
  ASSERT_LT(reply.size(), 102400u) << "within the reply limit";
  service->CueReply(kLogReportPath, reply);
  reporter_->ReportLog();
  ASSERT_TRUE(WaitIdle(reporter_.get()));
  const std::string view = PythonView();
  EXPECT_EQ(64, std::count(view.begin(), view.end(), '\n')) << view;
  EXPECT_EQ(0u, view.find("e536 ")) << "the oldest went";
  EXPECT_NE(std::string::npos, view.find("e599 "));
  EXPECT_EQ(1, Count("log colour windows: 536 oldest of 600 dropped, 64 kept"));
  EXPECT_LT(ReadFile(kColourFile).size(), 64u * 200u);

  FileOpens opens(LogDir(), kColourFile);
  ASSERT_TRUE(opens.Ok()) << errno;
  Tick();
  const std::pair<int, int> work = opens.ReadsAndWrites();
  EXPECT_EQ(2, work.first) << "reads of the tick";
  EXPECT_EQ(1, work.second) << "rewrites of the tick";
  EXPECT_EQ(64, Count("onUploadLogColourFile :sucess")) << "no logs in their span: each counts as sent";
  EXPECT_EQ("", ReadFile(kColourFile));
  EXPECT_TRUE(service->Uploads().empty());
}

}  // namespace
