#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "transport/http/data_reader.h"
#include "transport/http/data_writer.h"
#include "transport/http/http_speed_calc.h"

using nskyz::av::CDataReader;
using nskyz::av::CDataWriter;
using nskyz::av::CHttpSpeedCalc;
using nskyz::av::IXPStreamReader;
using nskyz::av::TickSource;

namespace {

struct ManualClock {
  uint64_t now = 1000;
  static uint64_t Read(void* self) { return static_cast<ManualClock*>(self)->now; }
  TickSource Source() { return TickSource{&ManualClock::Read, this}; }
};

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kyz_http_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 131) ^ (i >> 8));
  return v;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  unsigned char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// Drains a reader piece by piece, consuming `step` bytes of each piece at a time.
std::vector<unsigned char> Drain(CDataReader& r, unsigned int step,
                                 std::vector<unsigned int>* pieces = nullptr) {
  std::vector<unsigned char> out;
  const unsigned char* p = nullptr;
  unsigned int len = 0;
  while (r.GetBuf(p, len)) {
    if (pieces) pieces->push_back(len);
    const unsigned int take = len < step ? len : step;
    out.insert(out.end(), p, p + take);
    EXPECT_EQ(1, r.MoveSendPos(take));
  }
  return out;
}

class VectorStream : public IXPStreamReader {
 public:
  explicit VectorStream(std::vector<unsigned char> bytes, bool* closed)
      : bytes_(std::move(bytes)), closed_(closed) {}
  bool Seek(int64_t position, int origin) override {
    if (origin != 0 || position < 0 || static_cast<size_t>(position) > bytes_.size()) return false;
    pos_ = static_cast<size_t>(position);
    return true;
  }
  void Close() override { *closed_ = true; }
  int64_t GetTotalSize() override { return static_cast<int64_t>(bytes_.size()); }
  int Read(unsigned char* buffer, unsigned int size) override {
    size_t n = bytes_.size() - pos_;
    if (n > size) n = size;
    // A stream hands out less than asked for; the reader must cope.
    if (n > 1000) n = 1000;
    std::copy(bytes_.begin() + pos_, bytes_.begin() + pos_ + n, buffer);
    pos_ += n;
    return static_cast<int>(n);
  }

 private:
  std::vector<unsigned char> bytes_;
  size_t pos_ = 0;
  bool* closed_;
};

}  // namespace

TEST(HttpBodySource, MemoryBodyIsServedInPiecesOf64KiB) {
  const auto body = Pattern(200000);
  CDataReader r(7);
  ASSERT_EQ(1, r.SetBuffer(body.data(), static_cast<unsigned int>(body.size())));
  std::vector<unsigned int> pieces;
  EXPECT_EQ(body, Drain(r, 0xFFFFFFFF, &pieces));
  EXPECT_EQ((std::vector<unsigned int>{65536, 65536, 65536, 3392}), pieces);
  EXPECT_TRUE(r.IsAllSent());
  EXPECT_EQ(200000u, r.GetSentLen());
}

TEST(HttpBodySource, MovePastTheEndIsRefusedAndKeepsThePosition) {
  const auto body = Pattern(100);
  CDataReader r(1);
  ASSERT_EQ(1, r.SetBuffer(body.data(), 100));
  ASSERT_EQ(1, r.MoveSendPos(60));
  EXPECT_EQ(0, r.MoveSendPos(41));
  EXPECT_EQ(60u, r.GetSentLen());
  EXPECT_EQ(1, r.MoveSendPos(40));
  const unsigned char* p;
  unsigned int len;
  EXPECT_EQ(0, r.GetBuf(p, len));
  EXPECT_EQ(1, r.Reset());
  EXPECT_EQ(body, Drain(r, 7));
}

TEST(HttpBodySource, RefusesEmptyInput) {
  CDataReader r(1);
  unsigned char b = 0;
  EXPECT_EQ(0, r.SetBuffer(nullptr, 10));
  EXPECT_EQ(0, r.SetBuffer(&b, 0));
  TempDir dir;
  EXPECT_EQ(0, r.SetFileName(dir.File("missing").c_str()));
  FILE* f = std::fopen(dir.File("empty").c_str(), "wb");
  std::fclose(f);
  EXPECT_EQ(0, r.SetFileName(dir.File("empty").c_str()));
  bool closed = false;
  EXPECT_EQ(0, r.SetFileName("stream", new VectorStream({}, &closed)));
  EXPECT_TRUE(closed);
}

TEST(HttpBodySource, FileAndStreamGiveTheWholeBodyInAnySteps) {
  TempDir dir;
  const auto body = Pattern(1200000);  // more than the largest read cache
  FILE* f = std::fopen(dir.File("body").c_str(), "wb");
  std::fwrite(body.data(), 1, body.size(), f);
  std::fclose(f);

  for (unsigned int step : {0xFFFFFFFFu, 100000u, 4099u}) {
    SCOPED_TRACE(step);
    CDataReader file(2);
    ASSERT_EQ(1, file.SetFileName(dir.File("body").c_str()));
    EXPECT_EQ(body.size(), file.GetLength());
    EXPECT_EQ(body, Drain(file, step));

    bool closed = false;
    CDataReader stream(3);
    ASSERT_EQ(1, stream.SetFileName("stream", new VectorStream(body, &closed)));
    EXPECT_EQ(body, Drain(stream, step));
    stream.CloseFile();
    EXPECT_TRUE(closed);
  }
}

TEST(HttpBodySink, MemoryWritesAppend) {
  CDataWriter w(4);
  ASSERT_EQ(1, w.SetDest(CDataWriter::kDestMemory));
  const auto a = Pattern(10), b = Pattern(50);
  ASSERT_EQ(1, w.Write(a.data(), 10));
  ASSERT_EQ(1, w.Write(b.data(), 50));
  const unsigned char* p = nullptr;
  unsigned int len = 0;
  ASSERT_EQ(1, w.GetBuffer(&p, &len));
  ASSERT_EQ(60u, len);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), p));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), p + 10));
  EXPECT_EQ(0, w.GetBuffer(nullptr, &len));
  EXPECT_EQ(0, w.Write(nullptr, 1));

  // Writes of every growth path: small ones through the 100 KiB step, one larger than it.
  std::vector<unsigned char> expect(p, p + len);
  for (size_t n : {102399u, 3u, 102400u, 70000u, 70000u}) {
    const auto more = Pattern(n);
    ASSERT_EQ(1, w.Write(more.data(), static_cast<unsigned int>(n)));
    expect.insert(expect.end(), more.begin(), more.end());
  }
  ASSERT_EQ(1, w.GetBuffer(&p, &len));
  EXPECT_EQ(expect, std::vector<unsigned char>(p, p + len));

  EXPECT_EQ(1, w.SetLength0());
  EXPECT_EQ(0u, w.GetLength());
  EXPECT_EQ(0, w.GetBuffer(&p, &len));
}

TEST(HttpBodySink, MemoryBodyOverTheLimitIsRefusedWhole) {
  CDataWriter w(5);
  ASSERT_EQ(1, w.SetDest(CDataWriter::kDestMemory));
  std::vector<unsigned char> big(CDataWriter::kMaxMemoryBodyBytes + 1);
  EXPECT_EQ(0, w.Write(big.data(), static_cast<unsigned int>(big.size())));
  ASSERT_EQ(1, w.Write(big.data(), CDataWriter::kMaxMemoryBodyBytes - 5));
  EXPECT_EQ(0, w.Write(big.data(), 6));
  EXPECT_EQ(1, w.Write(big.data(), 5));
  EXPECT_EQ(CDataWriter::kMaxMemoryBodyBytes, w.GetLength());
}

TEST(HttpBodySink, FileCacheHoldsSmallWritesAndCountsThem) {
  TempDir dir;
  const std::string path = dir.File("out");
  const auto body = Pattern(800000);
  {
    CDataWriter w(6);
    ASSERT_EQ(1, w.SetDest(CDataWriter::kDestFile, path.c_str()));
    size_t off = 0;
    // 500000 bytes fit the 512000-byte cache: nothing reaches the file yet.
    for (; off < 500000; off += 50000) ASSERT_EQ(1, w.Write(body.data() + off, 50000));
    EXPECT_EQ(0u, ReadFile(path).size());
    EXPECT_EQ(500000u, w.GetLength());
    // The next one overflows the cache: the cache and the new bytes go to the file.
    ASSERT_EQ(1, w.Write(body.data() + off, 50000));
    off += 50000;
    EXPECT_EQ(550000u, w.GetLength());
    for (; off < body.size(); off += 50000) ASSERT_EQ(1, w.Write(body.data() + off, 50000));
    EXPECT_EQ(body.size(), w.GetLength());
    EXPECT_EQ(body.size(), w.GetWritenLen());
    EXPECT_EQ(1, w.Flush());
    EXPECT_EQ(body, ReadFile(path));
  }
  {
    // A writer dropped with bytes still cached keeps them in the file.
    CDataWriter w(7);
    ASSERT_EQ(1, w.SetDest(CDataWriter::kDestFile, path.c_str()));
    ASSERT_EQ(1, w.SetLength0());
    ASSERT_EQ(1, w.Write(body.data(), 1000));
  }
  EXPECT_EQ(std::vector<unsigned char>(body.begin(), body.begin() + 1000), ReadFile(path));

  CDataWriter bad(8);
  EXPECT_EQ(0, bad.SetDest(CDataWriter::kDestFile, dir.File("no/such/dir").c_str()));
  EXPECT_EQ(0, bad.Write(body.data(), 10));
}

TEST(HttpSpeed, AverageSinceTheFirstByteAndBytesSinceTheLastQuery) {
  ManualClock clock;
  CHttpSpeedCalc calc;
  calc.SetTickSource(clock.Source());
  uint64_t since = 99;
  EXPECT_EQ(0u, calc.GetTransferSpeed(2000, since));
  EXPECT_EQ(0u, since);
  calc.AddTransferLen(1000);
  clock.now = 1500;
  calc.AddTransferLen(1000);
  EXPECT_EQ(0u, calc.GetTransferSpeed(1000, since));  // not later than the start
  EXPECT_EQ(2000u, since);
  EXPECT_EQ(4000u, calc.GetTransferSpeed(1500, since));  // 2000 bytes in 500 ms
  EXPECT_EQ(0u, since);

  CDataWriter w(9);
  w.SetTickSource(clock.Source());
  ASSERT_EQ(1, w.SetDest(CDataWriter::kDestMemory));
  unsigned char b[100] = {};
  ASSERT_EQ(1, w.Write(b, 100));
  EXPECT_EQ(0u, w.GetSpeed(since));  // no time has passed since the first write
  clock.now += 100;
  EXPECT_EQ(1000u, w.GetSpeed(since));
  EXPECT_EQ(100u, since);

  CDataReader r(10);
  r.SetTickSource(clock.Source());
  ASSERT_EQ(1, r.SetBuffer(b, 100));
  ASSERT_EQ(1, r.MoveSendPos(50));
  clock.now += 50;
  EXPECT_EQ(1000u, r.GetSpeed(since));
  EXPECT_EQ(50u, since);
}
