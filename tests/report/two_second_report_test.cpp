// The two-second report writer on a folder of its own: one base64 line with "\r\n" per record in
// the file of the record's kind, the level and buffer gates, the buffer that grows for a large
// record, and the folder change that starts the four files afresh.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hash/base64.h"

#include "foundation/obj/av_scope_ptr.h"
#include "report/two_second_report.h"
#include "support/disk_faults.h"

namespace {

using nskyz::av::TwoSecondReport;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

const char* const kNames[] = {"DIRUDE2SReq.dat", "DIRUDE2SRes.dat", "DIRUDE2SAbility.dat",
                              "DIRUDE2SSpec.dat"};

class TwoSecondReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "kyz_two_second_" + std::to_string(getpid()) + "/";
    mkdir(dir_.c_str(), 0700);
    TwoSecondReport* raw = nullptr;
    ASSERT_TRUE(TwoSecondReport::CreateInstance(&raw));
    writer_.Attach(raw);
    writer_->SetDir(dir_);
  }
  void TearDown() override {
    writer_ = nullptr;
    for (const char* name : kNames) std::remove((dir_ + name).c_str());
    rmdir(dir_.c_str());
  }
  // The writer as the product leaves it armed: debug level and a buffer.
  void Arm() {
    writer_->SetReportLevel(2);
    writer_->SetSelfTinyID(0x1234);
  }
  bool Write(int kind, const std::string& bytes) {
    return writer_->WritePBDate("test", kind, bytes.data(), static_cast<int>(bytes.size()));
  }

  std::string dir_;
  AVScopePtr<TwoSecondReport> writer_;
};

TEST_F(TwoSecondReportTest, EachRecordIsOneBase64LineOfItsKindsFile) {
  Arm();
  // The test vectors of RFC 4648, one line each in the order written.
  const struct {
    const char* in;
    const char* out;
  } vectors[] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  std::string expected;
  for (const auto& v : vectors) {
    EXPECT_TRUE(Write(1, v.in)) << v.in;
    expected += std::string(v.out) + "\r\n";
  }
  EXPECT_EQ(Read(dir_ + "DIRUDE2SReq.dat"), expected);
  // Bytes a serialised message may hold, zeros and high bytes included.
  const std::string message("\x08\x00\x12\x03\xff\xfe\x80", 7);
  for (int kind = 2; kind <= 4; ++kind) EXPECT_TRUE(Write(kind, message)) << kind;
  for (int kind = 2; kind <= 4; ++kind) EXPECT_EQ(Read(dir_ + kNames[kind - 1]), "CAASA//+gA==\r\n") << kind;
}

// A record that does not fit (a full disk) is refused and taken back whole: the file keeps one
// whole line per record written, and the next record after the disk has room is appended.
TEST_F(TwoSecondReportTest, ARecordThatDoesNotFitIsRefusedAndLeavesNoPartLine) {
  Arm();
  EXPECT_TRUE(Write(1, "foo"));
  {
    kyz_test::ScopedWriteFault full(dir_ + kNames[0], 3);
    EXPECT_FALSE(Write(1, "foobar"));
    EXPECT_FALSE(Write(1, "fooba"));
  }
  EXPECT_EQ(Read(dir_ + "DIRUDE2SReq.dat"), "Zm9v\r\n");
  EXPECT_TRUE(Write(1, "f"));
  EXPECT_EQ(Read(dir_ + "DIRUDE2SReq.dat"), "Zm9v\r\nZg==\r\n");
}

// A FIFO at a kind's file is refused at once.
TEST_F(TwoSecondReportTest, AFifoAtTheFileIsRefusedWithoutBlocking) {
  Arm();
  const std::string fifo = dir_ + kNames[1];
  ASSERT_TRUE(kyz_test::MakeFifo(fifo));
  bool written = true;
  EXPECT_TRUE(kyz_test::ReturnsWithin([&] { written = Write(2, "foo"); }, fifo));
  EXPECT_FALSE(written);
}

TEST_F(TwoSecondReportTest, NothingIsWrittenBelowLevelTwoWithoutABufferOrForABadRecord) {
  writer_->SetSelfTinyID(1);
  EXPECT_FALSE(Write(1, "abc")) << "level 1, the release level";
  EXPECT_FALSE(Exists(dir_ + "DIRUDE2SReq.dat"));

  TwoSecondReport* raw = nullptr;
  ASSERT_TRUE(TwoSecondReport::CreateInstance(&raw));
  AVScopePtr<TwoSecondReport> fresh;
  fresh.Attach(raw);
  fresh->SetDir(dir_);
  fresh->SetReportLevel(2);
  EXPECT_FALSE(fresh->WritePBDate("test", 1, "abc", 3)) << "no buffer until a tiny id or AllocResource";
  fresh->AllocResource();
  EXPECT_TRUE(fresh->WritePBDate("test", 1, "abc", 3));

  Arm();
  EXPECT_FALSE(Write(0, "abc"));
  EXPECT_FALSE(Write(5, "abc"));
  EXPECT_FALSE(Write(1, ""));
  EXPECT_FALSE(writer_->WritePBDate("test", 1, nullptr, 3));
  EXPECT_EQ(Read(dir_ + "DIRUDE2SReq.dat"), "YWJj\r\n") << "only the fresh writer's line";
}

TEST_F(TwoSecondReportTest, ALargeRecordDoublesTheBufferUntilItsLineFits) {
  Arm();
  EXPECT_EQ(writer_->Capacity(), 65536);
  const std::string half(32768, 'a');
  ASSERT_TRUE(Write(2, half));
  EXPECT_EQ(writer_->Capacity(), 65536) << "half the capacity still fits";
  const std::string over(32769, 'b');
  ASSERT_TRUE(Write(2, over));
  EXPECT_EQ(writer_->Capacity(), 131072);
  const std::string big(300000, 'c');
  ASSERT_TRUE(Write(2, big));
  EXPECT_EQ(writer_->Capacity(), 1048576);
  ASSERT_TRUE(Write(2, "x"));
  EXPECT_EQ(writer_->Capacity(), 1048576) << "never shrunk";
  const std::string text = Read(dir_ + "DIRUDE2SRes.dat");
  // Each line is complete: 4 characters per 3 bytes, rounded up, then "\r\n".
  const size_t lines[] = {(32768 + 2) / 3 * 4, (32769 + 2) / 3 * 4, (300000 + 2) / 3 * 4, 4};
  size_t at = 0;
  for (size_t n : lines) {
    ASSERT_LE(at + n + 2, text.size());
    EXPECT_EQ(text.substr(at + n, 2), "\r\n");
    EXPECT_EQ(text.substr(at, n).find('\n'), std::string::npos);
    at += n + 2;
  }
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(text.substr(at - 6), "eA==\r\n");
  writer_->SetSelfTinyID(2);
  EXPECT_EQ(writer_->Capacity(), 65536) << "a new tiny id brings a fresh buffer";
}

TEST_F(TwoSecondReportTest, SetDirDeletesTheFourFilesAndAnEmptyFolderRefusesEveryRecord) {
  Arm();
  for (int kind = 1; kind <= 4; ++kind) ASSERT_TRUE(Write(kind, "abc"));
  std::ofstream(dir_ + "other.dat") << "kept";
  writer_->SetReportLevel(1);
  writer_->SetDir(dir_.substr(0, dir_.size() - 1));  // the same folder without its final slash
  for (const char* name : kNames) EXPECT_FALSE(Exists(dir_ + name)) << name;
  EXPECT_EQ(Read(dir_ + "other.dat"), "kept");
  std::remove((dir_ + "other.dat").c_str());
  EXPECT_EQ(writer_->PathOf(3), dir_ + "DIRUDE2SAbility.dat");

  writer_->SetReportLevel(2);
  writer_->SetDir("");
  for (int kind = 1; kind <= 4; ++kind) {
    EXPECT_EQ(writer_->PathOf(kind), "");
    EXPECT_FALSE(Write(kind, "abc"));
  }
  EXPECT_EQ(TwoSecondReport::GenLogFilePath("/a/", 9, ""), "/a/DIRUDE2SReq.dat");
  EXPECT_EQ(TwoSecondReport::GenLogFilePath("/a", 2, "n.dat"), "/a/n.dat");
}

TEST_F(TwoSecondReportTest, RecordsOfSeveralThreadsNeverShareALine) {
  Arm();
  constexpr int kThreads = 4;
  constexpr int kRecords = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      // Sizes around the buffer's half make some records grow it while others write.
      const std::string record(t % 2 ? 40000 : 30, static_cast<char>('a' + t));
      for (int i = 0; i < kRecords; ++i) EXPECT_TRUE(Write(1, record));
    });
  }
  for (std::thread& t : threads) t.join();
  std::istringstream lines(Read(dir_ + "DIRUDE2SReq.dat"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    std::vector<unsigned char> bytes(line.size() + 1);
    int capacity = static_cast<int>(bytes.size());
    ASSERT_EQ(YB_base64_decode(line.data(), static_cast<int>(line.size()), bytes.data(), &capacity), 0);
    ASSERT_TRUE(capacity == 30 || capacity == 40000) << capacity;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + capacity),
              std::string(capacity, static_cast<char>(bytes[0])));
    ++count;
  }
  EXPECT_EQ(count, kThreads * kRecords);
}

}  // namespace
